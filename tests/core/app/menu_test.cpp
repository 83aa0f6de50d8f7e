// The menu rights table and the command table: value sets, what applying a value changes, the
// refusals of the dispatcher.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/commands.h"
#include "app/menu.h"
#include "app/strings.h"
#include "text/charset.h"
#include "text/cz.h"

using namespace vrx;
using namespace vrx::app;

namespace {

// Each override stores only the last value pushed for a command or button, so a key is present
// once the MENU has touched it. The window flags start as resizable, not maximized and not on top,
// so a test that sees other values knows they were pushed.
struct RecordingTarget : MenuTarget {
    std::map<int, bool> menuItems, toolbar, programs;
    bool resizable = true, maximized = false, onTop = false;
    void enableMenuItem(int c, bool on) override { menuItems[c] = on; }
    void enableToolbarButton(int c, bool on) override { toolbar[c] = on; }
    void enableProgramButton(int b, bool on) override { programs[b] = on; }
    void allowResize(bool allowed, bool forceMaximized) override {
        resizable = allowed;
        maximized = forceMaximized;
    }
    void keepOnTop(bool on) override { onTop = on; }
};

// The 17 toolbar buttons.
const std::set<int> kToolbar = {20101, 20106, 20111, 20107, 20104, 20125, 20113, 20128, 20122,
                                20109, 20108, 20117, 20116, 20143, 20141, 20142, 20147};

}  // namespace

// For a sample of commands this checks the group reported by groupOf and the value that
// applyDefaults and then applyService leave in the table.
TEST(Menu, GroupsAndValueSets) {
    struct Case {
        int command, group, defaults, service;
    };
    // Each row is command, group, default value, service value. Group 1 keeps 3 in both sets,
    // group 2 goes from 5 to 4, and group 3 goes from 0 to 2.
    const Case cases[] = {
        {20101, 1, 3, 3}, {20102, 1, 3, 3}, {20105, 1, 3, 3}, {20146, 1, 3, 3}, {20147, 1, 3, 3}, {20103, 2, 5, 4},
        {20109, 2, 5, 4}, {20127, 2, 5, 4}, {20145, 2, 5, 4}, {20152, 2, 5, 4}, {20104, 3, 0, 2}, {20106, 3, 0, 2},
        {20107, 3, 0, 2}, {20108, 3, 0, 2}, {20111, 3, 0, 2}, {20144, 3, 0, 2},
    };
    MENU m;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(MENU::groupOf(c.command), c.group);
        m.applyDefaults();
        EXPECT_EQ(m.value(c.command), c.defaults);
        m.applyService();
        EXPECT_EQ(m.value(c.command), c.service);
    }
    // The count is indexed by item(i).group, so groups run from 0 to 3. The expected counts 5 + 41
    // + 6 make 52, which is kRightsCount, so no item is left in group 0.
    int groups[4] = {};
    for (int i = 0; i < kRightsCount; ++i) ++groups[m.item(i).group];
    EXPECT_EQ(groups[1], 5);
    EXPECT_EQ(groups[3], 6);
    EXPECT_EQ(groups[2], 41);

    // The buffer is longer than the 52 rights and filled with the sentinel 0xEE. A write past the
    // last right would change rights[52].
    unsigned char rights[100];
    std::fill(std::begin(rights), std::end(rights), 0xEE);
    MENU::writeDefaults(rights);
    // writeDefaults fills byte i with operators::lowestRight(i), one byte per right.
    for (int i = 0; i < kRightsCount; ++i) EXPECT_EQ(rights[i], operators::lowestRight(i));
    EXPECT_EQ(rights[52], 0xEE);  // the bytes after the rights are not touched
}

// Applying a value set also pushes the enable state of every menu item, the mirrored toolbar
// buttons, the three program buttons and the window flags.
TEST(Menu, DefaultsGreyGroupsTwoAndThreeAndTheirToolbarButtons) {
    MENU m;
    RecordingTarget t;
    m.setTarget(&t);
    m.applyDefaults();
    // The 47 commands of the command table plus the acknowledgement list, which takes its state
    // from the audit right.
    EXPECT_EQ(t.menuItems.size(), 47u + 1u);  // and the acknowledgement list under the audit's right
    for (auto [command, on] : t.menuItems) {
        SCOPED_TRACE(command);
        // The defaults enable only group 1 items. Groups 2 and 3 are greyed.
        EXPECT_EQ(on, MENU::groupOf(command) == 1);
    }
    // Only the mirrored items touch the toolbar, and login and help stay enabled there.
    for (auto [command, on] : t.toolbar) EXPECT_EQ(on, command == 20101 || command == 20147) << command;
    // All 17 toolbar buttons receive a call, even though only two of them stay enabled.
    for (int c : kToolbar) EXPECT_TRUE(t.toolbar.count(c)) << c;
    // Under the defaults the program buttons 1 to 3 are disabled and the window is fixed, forced
    // maximized and kept on top. The service set reverses each of these below.
    EXPECT_EQ(t.programs, (std::map<int, bool>{{1, false}, {2, false}, {3, false}}));
    EXPECT_FALSE(t.resizable);
    EXPECT_TRUE(t.maximized);
    EXPECT_TRUE(t.onTop);

    m.applyService();
    for (auto [command, on] : t.menuItems) EXPECT_TRUE(on) << command;
    for (auto [command, on] : t.toolbar) EXPECT_TRUE(on) << command;
    EXPECT_EQ(t.programs, (std::map<int, bool>{{1, true}, {2, true}, {3, true}}));
    EXPECT_TRUE(t.resizable);
    EXPECT_FALSE(t.maximized);
    EXPECT_FALSE(t.onTop);
}

// Operator rights are a byte array indexed by command minus 20101. For example 20104 is at index 3
// and 20152 at index 51, the last of the 52.
TEST(Menu, OperatorValues) {
    MENU m;
    RecordingTarget t;
    m.setTarget(&t);
    unsigned char rights[kRightsCount];
    MENU::writeDefaults(rights);
    rights[20104 - 20101] = kRightRead;    // operators: read → enabled
    rights[20106 - 20101] = kRightNone;    // card users: none → greyed
    rights[20128 - 20101] = kRightYes;     // extract window
    rights[20149 - 20101] = kRightYes;     // program button 2
    rights[20150 - 20101] = kRightAlways;  // only "Ano" enables a program button
    rights[20151 - 20101] = kRightYes;
    rights[20152 - 20101] = kRightYes;
    // applyAll pushes every byte. A read or yes value enables a command, none greys it, and button
    // 1 keeps the default state it was given.
    m.applyAll(rights);
    EXPECT_TRUE(t.menuItems[20104]);
    EXPECT_TRUE(t.toolbar[20104]);
    EXPECT_FALSE(t.menuItems[20106]);
    EXPECT_FALSE(t.toolbar[20106]);
    EXPECT_TRUE(t.menuItems[20128]);
    EXPECT_TRUE(t.toolbar[20128]);
    // 20127 keeps its default value and stays greyed, as group 2 does under the defaults.
    EXPECT_FALSE(t.menuItems[20127]);
    EXPECT_EQ(t.programs, (std::map<int, bool>{{1, false}, {2, true}, {3, false}}));
    // 20151 set to yes allows resizing. 20152 works the other way round: yes turns keep-on-top off
    // and no turns it on.
    EXPECT_TRUE(t.resizable);
    EXPECT_FALSE(t.onTop);
    // allows answers from the stored value, so it agrees with the enable state pushed to the
    // target.
    EXPECT_TRUE(m.allows(20104));
    EXPECT_FALSE(m.allows(20106));

    // 20151 with a value that is neither "Ano" nor "Ne": not resizable, not forced maximized.
    m.applyCommand(20151, kRightAlways);
    EXPECT_FALSE(t.resizable);
    EXPECT_FALSE(t.maximized);
    m.applyCommand(20152, kRightNo);
    EXPECT_TRUE(t.onTop);
}

// itemText gives each right's descriptive text. The loop requires a text for every command from
// kFirstCommand to kLastCommand.
TEST(Menu, ItemTextsAreTheStringTable) {
    EXPECT_EQ(MENU::itemText(20101), "Přihlášení operátora do programu"_cz);
    EXPECT_EQ(MENU::itemText(20152), "Povolení překrytí okna programu jiným oknem"_cz);
    for (int c = kFirstCommand; c <= kLastCommand; ++c) EXPECT_FALSE(MENU::itemText(c).empty()) << c;
}

// The command table holds 47 entries numbered consecutively from kFirstCommand. commandForKey maps
// accelerator keys 1 to 9, and 0 means no command, as for key 10.
TEST(Commands, TableAndAccelerators) {
    ASSERT_EQ(menuCommands().size(), 47u);
    int n = kFirstCommand;
    for (const auto& c : menuCommands()) EXPECT_EQ(c.number, n++);
    const std::map<int, int> keys = {{1, 20147}, {2, 20101}, {3, 20102}, {4, 20128}, {5, 20129},
                                     {6, 20116}, {7, 20143}, {8, 20109}, {9, 20117}};
    for (auto [key, command] : keys) EXPECT_EQ(commandForKey(key), command) << key;
    EXPECT_EQ(commandForKey(10), 0);
    // Labels mark their mnemonic with '&'. 20141 carries two of them, and only the first one
    // counts as the mnemonic.
    EXPECT_EQ(menuLabel(*commandInfo(20101)), "&Přihlášení ..."_cz);
    EXPECT_EQ(menuLabel(*commandInfo(20129)), "&Audit ..."_cz);
    EXPECT_EQ(menuLabel(*commandInfo(20141)), "&Zobrazení &alarmů"_cz);
    // 20148 has a right byte but no entry in the command table, so commandInfo returns null for
    // it.
    EXPECT_EQ(commandInfo(20148), nullptr);

    // Every menu command sits in exactly one menu.
    std::multiset<int> placed;
    // Zero entries in a menu's item list are skipped. The multiset catches a command placed twice,
    // and the count check below catches one placed nowhere.
    for (const auto& m : menus()) {
        for (int c : menuItems(m.group)) {
            if (c) {
                placed.insert(c);
                EXPECT_EQ(commandInfo(c)->menu, m.group) << c;
            }
        }
    }
    for (int c = kFirstCommand; c <= kLastMenuCommand; ++c) EXPECT_EQ(placed.count(c), 1u) << c;
    // 47 is the number of letters in the quoted text, so the tooltip holds one byte per letter,
    // accented ones included.
    EXPECT_EQ(commandTooltip(20106).size(), 47u);  // "Tabulka uživatelů karet a docházkových událostí"
    EXPECT_EQ(commandTooltip(20135), "Nastavení zálohování úplného provozního deníku"_cz);
}

// Within one menu no two items share the key of their underlined letter (the first "&").
TEST(Commands, MnemonicsAreUniqueWithinEachMenu) {
    // Each menu gets a fresh map because mnemonics only clash within one menu. The letter is
    // uppercased with upperCp1250, so 'a' and 'A' collide. A label with no '&', or with '&' as its
    // last character, is skipped.
    for (const auto& m : menus()) {
        std::map<std::string, int> taken;
        for (int c : menuItems(m.group)) {
            if (!c) continue;
            const std::string label = menuLabel(*commandInfo(c));
            const size_t amp = label.find('&');
            if (amp == std::string::npos || amp + 1 >= label.size()) continue;
            const std::string key = text::upperCp1250(label.substr(amp + 1, 1));
            EXPECT_FALSE(taken.count(key)) << c << " and " << taken[key] << " share " << key;
            taken[key] = c;
        }
    }
}

// The state ok passes every check. Each case changes one field of a copy and expects the kind of
// refusal, and for messages the exact text.
TEST(Commands, Refusals) {
    const std::string viewing = "Funkce není k dispozici\nv režimu prohlížeč"_cz;
    CommandState ok;
    ok.runConditions = true;
    ok.loggedIn = true;
    ok.panelType = 1;
    ok.hasDecoder = true;
    ok.hardwareBufferReader = true;
    ok.fullLogWindowOpen = true;
    // historyEmpty is a callable, so only the checks that need the log's emptiness invoke it.
    ok.historyEmpty = [] { return false; };

    struct Case {
        const char* what;
        int command;
        std::function<void(CommandState&)> change;
        Refusal::Kind kind;
        std::string text;
    };
    // The "paused beats viewing" case shows the pause check comes before the viewing check. The
    // run-conditions text differs by command (20111, 20118, 20127), so each case spells out its
    // own text.
    const Case cases[] = {
        {"allowed", 20109, [](CommandState&) {}, Refusal::None, ""},
        {"viewing", 20117, [](CommandState& s) { s.mode = RunMode::Viewing; }, Refusal::Message, viewing},
        {"viewing", 20144, [](CommandState& s) { s.mode = RunMode::Viewing; }, Refusal::Message, viewing},
        {"viewing allowed", 20120, [](CommandState& s) { s.mode = RunMode::Viewing; }, Refusal::None, ""},
        {"paused", 20128, [](CommandState& s) { s.paused = true; }, Refusal::Ignore, ""},
        {"paused", 20114, [](CommandState& s) { s.paused = true; }, Refusal::Ignore, ""},
        {"paused search", 20116, [](CommandState& s) { s.paused = true; }, Refusal::None, ""},
        {"paused beats viewing", 20127,
         [](CommandState& s) {
             s.paused = true;
             s.mode = RunMode::Viewing;
         },
         Refusal::Ignore, ""},
        {"run conditions, filter table", 20111, [](CommandState& s) { s.runConditions = false; }, Refusal::Message,
         "Nejsou splneny podmínky pro beh programu"_cz},
        {"run conditions, deletion", 20118, [](CommandState& s) { s.runConditions = false; }, Refusal::Message,
         "Nejsou splněny podmínky pro běh programu"_cz},
        {"empty log, deletion", 20118, [](CommandState& s) { s.historyEmpty = [] { return true; }; }, Refusal::Message,
         "Úplný provozní deník je prázdný"_cz},
        {"empty log, export", 20109, [](CommandState& s) { s.historyEmpty = [] { return true; }; }, Refusal::Message,
         "Tabulka historie je prázdná"_cz},
        {"online export", 20109, [](CommandState& s) { s.onlineExporter = true; }, Refusal::Message,
         "Nelze provádět dávkový export pokud probíhá online export.\nZastavte nejdříve online export."_cz},
        {"logout nobody", 20102, [](CommandState& s) { s.loggedIn = false; }, Refusal::Beep, ""},
        {"card users, panel 2", 20106, [](CommandState& s) { s.panelType = 2; }, Refusal::Beep, ""},
        {"readers, panel 9", 20107, [](CommandState& s) { s.panelType = 9; }, Refusal::None, ""},
        {"no decoder", 20125, [](CommandState& s) { s.hasDecoder = false; }, Refusal::Message,
         "Není nastavena ústředna. Nastavení se provádí v menu Nastavení/Ústředna"_cz},
        {"no hw buffer", 20126, [](CommandState& s) { s.hardwareBufferReader = false; }, Refusal::Message,
         "Není nastaven HW-buffer. Nastavení se provádí v menu Nastavení/Sériový port"_cz},
        {"continuous", 20125, [](CommandState& s) { s.continuousReading = true; }, Refusal::Message,
         "Vypněte průběžné čtení HW-bufferu v menu Nastavení/Sériový port"_cz},
        {"full log closed", 20127, [](CommandState& s) { s.fullLogWindowOpen = false; }, Refusal::Message,
         "Nejsou splněny podmínky pro běh programu."_cz},
    };
    // Every case starts from a fresh copy of ok, so no change carries over to the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.command));
        CommandState s = ok;
        c.change(s);
        Refusal r = checkCommand(c.command, s);
        EXPECT_EQ(r.kind, c.kind);
        if (c.kind == Refusal::Message) {
            // The text is compared only for Message refusals. For the other kinds it is not
            // checked.
            EXPECT_EQ(std::string(r.text), c.text);
        }
    }
}

// The list of alarm acknowledgements is a menu command beyond the 52 rights: it has no right byte
// of its own (operator records keep their 52 values) and follows the right of the audit (20129).
TEST(Commands, AcknowledgementListFollowsTheAuditRight) {
    // The acknowledgement list has no byte among the 52 rights. It appears once in the Alarms menu
    // and has a hint.
    const CommandInfo* c = commandInfo(kAcknowledgementsCommand);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->number, 20153);
    EXPECT_EQ(menuLabel(*c), "&Potvrzení alarmů ..."_cz);
    EXPECT_EQ(c->menu, MenuGroup::Alarms);
    const auto items = menuItems(MenuGroup::Alarms);
    EXPECT_EQ(std::count(items.begin(), items.end(), kAcknowledgementsCommand), 1);
    EXPECT_FALSE(commandHint(kAcknowledgementsCommand).empty());
    EXPECT_EQ(kRightsCount, 52);
    // rightCommand maps the acknowledgement list to 20129 and any other command, such as 20141, to
    // itself.
    EXPECT_EQ(rightCommand(kAcknowledgementsCommand), 20129);
    EXPECT_EQ(rightCommand(20141), 20141);

    struct Case {
        int value;
        bool enabled;
    };
    // No and none disable the list, while yes and read enable it, the same split as for the audit
    // itself.
    const Case cases[] = {{kRightNo, false}, {kRightYes, true}, {kRightNone, false}, {kRightRead, true}};
    MENU m;
    RecordingTarget t;
    m.setTarget(&t);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.value);
        // Applying a value to 20129 also updates the acknowledgement item's enable state and what
        // allows reports for it.
        m.applyCommand(20129, k.value);
        EXPECT_EQ(t.menuItems[kAcknowledgementsCommand], k.enabled);
        EXPECT_EQ(m.allows(kAcknowledgementsCommand), k.enabled);
    }
    // The value sets reach the list through the audit right: the defaults grey it and the service
    // set enables it.
    m.applyDefaults();
    EXPECT_FALSE(t.menuItems[kAcknowledgementsCommand]);
    m.applyService();
    EXPECT_TRUE(t.menuItems[kAcknowledgementsCommand]);
}
