/*
 * Holds one entry per right (its command, group, mirrored toolbar command and current value) and
 * pushes each value to a target that enables menu items, toolbar buttons and program buttons,
 * resizing and staying on top. Every apply variant ends in apply(); values are recorded even
 * without a target, so reapply() can push them once one is set. menu() hands out one
 * function-local instance.
 */
#include "app/menu.h"

#include <algorithm>
#include <span>

#include "app/strings.h"

namespace vrx::app {
namespace {

// Commands with a toolbar button of their own.
constexpr int kMirrored[] = {20101, 20104, 20106, 20107, 20108, 20109, 20111, 20113, 20116,
                             20117, 20122, 20125, 20126, 20128, 20141, 20142, 20143, 20147};
bool contains(std::span<const int> list, int command) {
    return std::find(list.begin(), list.end(), command) != list.end();
}

}  // namespace

int MENU::groupOf(int command) {
    return operators::rightKind(operators::rightIndex(rightCommand(command)));
}

// Entry i gets command kFirstCommand + i and starts at that right's lowest value.
MENU::MENU() {
    for (int i = 0; i < kRightsCount; ++i) {
        MENUPOL& it = items_[static_cast<size_t>(i)];
        it.command = kFirstCommand + i;
        it.group = groupOf(it.command);
        it.toolbarCommand = contains(kMirrored, it.command) ? it.command : kNoToolbarButton;
        it.value = operators::lowestRight(i);
    }
}

MENU& menu() {
    static MENU m;
    return m;
}

void MENU::apply(int index, int value) {
    // An index outside the table is ignored and changes nothing.
    if (index < 0 || index >= kRightsCount) return;
    MENUPOL& it = items_[static_cast<size_t>(index)];
    it.value = value;
    if (!target_) return;
    if (it.command <= kLastMenuCommand) {
        // A right counts as granted anywhere from kRightRead to kRightYes inclusive.
        const bool on = value >= kRightRead && value <= kRightYes;
        target_->enableMenuItem(it.command, on);
        if (it.toolbarCommand != kNoToolbarButton) target_->enableToolbarButton(it.toolbarCommand, on);
        // The menu commands that follow this command's right.
        if (rightCommand(kAcknowledgementsCommand) == it.command) target_->enableMenuItem(kAcknowledgementsCommand, on);
    } else if (it.command <= 20150) {
        // Program buttons are numbered from the command, e.g. 20149 gives button 2; only kRightYes
        // enables one.
        target_->enableProgramButton(it.command - 20147, value == kRightYes);
    } else if (it.command == 20151) {
        target_->allowResize(value == kRightYes, value == kRightNo);
    } else {
        // Commands past 20151 control staying on top, which holds unless the value is kRightYes.
        target_->keepOnTop(value != kRightYes);
    }
}

// `rights` must hold kRightsCount values, one per entry in order.
void MENU::applyAll(const unsigned char* rights) {
    for (int i = 0; i < kRightsCount; ++i) apply(i, rights[i]);
}

void MENU::applyDefaults() {
    for (int i = 0; i < kRightsCount; ++i) apply(i, operators::lowestRight(i));
}

void MENU::applyService() {
    for (int i = 0; i < kRightsCount; ++i) apply(i, operators::highestRight(i));
}

void MENU::reapply() {
    for (int i = 0; i < kRightsCount; ++i) apply(i, items_[static_cast<size_t>(i)].value);
}

int MENU::value(int command) const {
    const int i = rightCommand(command) - kFirstCommand;
    // Commands outside the table read as kRightNone, so allows() is false for them.
    return i >= 0 && i < kRightsCount ? items_[static_cast<size_t>(i)].value : kRightNone;
}

bool MENU::allows(int command) const {
    const int v = value(command);
    return v >= kRightRead && v <= kRightYes;
}

std::string MENU::itemText(int command) {
    return std::string(stringTable(command)).substr(0, 100);
}

void MENU::writeDefaults(unsigned char* rights) {
    for (int i = 0; i < kRightsCount; ++i) {
        rights[i] = operators::lowestRight(i);
    }
}

}  // namespace vrx::app
