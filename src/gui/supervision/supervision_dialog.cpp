/*
 * Edits the supervision rules stored in the DOZOR table, with a list of rules above a form of
 * fields. refill reloads rules_ and the list from the table. A rule reaches the fields through
 * showRule, which records its number in current_. readFields turns the fields back into a rule
 * under that number, so save and remove act on whichever rule was shown last. The kind of rule
 * decides which fields are enabled and which are read back. Without the filters' write right the
 * form can be viewed, but the buttons that change the table stay disabled.
 */
#include "gui/supervision/supervision_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/station_services.h"
#include "operators/rights.h"
#include "platform/messages.h"
#include "text/cz.h"

namespace vrx::gui {

namespace {

using supervision::Rule;
using supervision::RuleKind;

constexpr int kRightFilters = 10;  // 20111: rules are edited by who may edit the filters

// The entry order is the match type stored in a rule: index 0 is plain text, 1 a mask with * and
// ?, 2 a regular expression. typeA and typeB hold the combo's index directly.
QComboBox* maskTypes(const char* number, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(number));
    c->addItem(fromCp("Text"));
    c->addItem(fromCp("Maska s * a ?"));
    c->addItem(fromCp("Regulární výraz"_cz));
    return c;
}

// Makes a line edit capped at maxChars characters, named by the given number so it can be found by
// object name.
QLineEdit* field(const char* number, int maxChars, QWidget* parent) {
    auto* f = new QLineEdit(parent);
    f->setObjectName(QString::fromLatin1(number));
    limitField(f, maxChars);
    return f;
}

}  // namespace

DLGDOZOR::DLGDOZOR(app::StationServices& services, QWidget* parent) : StationDialog(services, 70, parent) {
    setObjectName(QStringLiteral("490"));
    setWindowTitle(fromCp("Pravidla dozoru"));
    writable_ = services.rightValue(kRightFilters) == operators::kRightWrite;

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("49001"));
    list_->setFont(listFont());

    kind_ = new QComboBox(this);
    kind_->setObjectName(QStringLiteral("49002"));
    // Each entry carries its RuleKind as item data, so showRule finds entries by value through
    // findData rather than by position.
    for (RuleKind k : {RuleKind::LineSilence, RuleKind::FilterSilence, RuleKind::MissingRestore})
        kind_->addItem(fromCp(supervision::kindName(k)), static_cast<int>(k));
    name_ = field("49003", static_cast<int>(supervision::kNameSize), this);
    station_ = field("49004", static_cast<int>(supervision::kStationSize), this);
    station_->setPlaceholderText(fromCp("každá sbírající stanice"_cz));
    minutes_ = field("49005", 12, this);
    maskA_ = field("49006", static_cast<int>(supervision::kMaskSize), this);
    typeA_ = maskTypes("49007", this);
    maskB_ = field("49008", static_cast<int>(supervision::kMaskSize), this);
    typeB_ = maskTypes("49009", this);
    filter_ = new QComboBox(this);
    filter_->setObjectName(QStringLiteral("49010"));
    // The action filter can be picked from the filter masks or typed freely, up to the mask
    // length.
    filter_->setEditable(true);
    if (filter_->lineEdit()) limitField(filter_->lineEdit(), static_cast<int>(supervision::kMaskSize));
    active_ = new QCheckBox(fromCp("Pravidlo platí"_cz), this);
    active_->setObjectName(QStringLiteral("49011"));

    auto* form = new QFormLayout;
    form->addRow(fromCp("Druh"), kind_);
    form->addRow(fromCp("Název"_cz), name_);
    form->addRow(fromCp("Stanice"), station_);
    form->addRow(fromCp("Doba (minuty)"), minutes_);
    auto* rowA = new QHBoxLayout;
    rowA->addWidget(maskA_, 1);
    rowA->addWidget(typeA_);
    form->addRow(fromCp("Maska A"), rowA);
    auto* rowB = new QHBoxLayout;
    rowB->addWidget(maskB_, 1);
    rowB->addWidget(typeB_);
    form->addRow(fromCp("Maska B (obnova)"), rowB);
    form->addRow(fromCp("Akce filtru"), filter_);
    form->addRow(QString(), active_);

    auto* newButton = makeButton("Nové"_cz, "49012", this);
    auto* saveButton = makeButton("Uložit"_cz, "49013", this);
    auto* removeButton = makeButton("Smazat", "49014", this);
    auto* back = makeButton("Zpět"_cz, "40103", this);
    helpButton()->setObjectName(QStringLiteral("40104"));
    // Read-only operators keep the list, the form, back and help; only the three buttons that
    // change the table are disabled.
    if (!writable_) {
        for (QPushButton* b : {newButton, saveButton, removeButton}) b->setEnabled(false);
    }
    connect(newButton, &QPushButton::clicked, this, &DLGDOZOR::newRule);
    connect(saveButton, &QPushButton::clicked, this, &DLGDOZOR::save);
    connect(removeButton, &QPushButton::clicked, this, &DLGDOZOR::remove);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    connect(list_, &QListWidget::currentRowChanged, this, &DLGDOZOR::select);
    connect(kind_, &QComboBox::currentIndexChanged, this, &DLGDOZOR::kindChanged);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {newButton, saveButton, removeButton, back, helpButton()}) buttons->addWidget(b);
    buttons->addStretch(1);
    auto* left = new QVBoxLayout;
    left->addWidget(list_, 1);
    left->addLayout(form);
    auto* all = new QHBoxLayout(this);
    all->addLayout(left, 1);
    all->addLayout(buttons);
    resize(760, 520);

    std::string error;
    std::vector<std::string> masks;
    // If the filter masks cannot be read, the choice list is just left empty; that error text is
    // not shown.
    if (supervision::filterMasks(masks, error)) {
        for (const auto& m : masks) filter_->addItem(fromCp(m));
    }
    std::vector<Rule> rules;
    // This first load only checks that the table can be read. The loaded rules are discarded,
    // because refill loads again into rules_.
    opened_ = supervision::loadRules(rules, error);
    // On failure the dialog is left half set up; runSupervisionCommand sees tableOpen false and
    // never shows it.
    if (!opened_) {
        platform::error("Nelze otevřít tabulku DOZOR"_cz + std::string("\n") + error);
        return;
    }
    refill(0);
    // An empty table starts with a blank new rule in the fields rather than disabled-looking empty
    // ones.
    if (rules_.empty()) newRule();
}

void DLGDOZOR::refill(int selectedNumber) {
    std::string error;
    if (!supervision::loadRules(rules_, error)) {
        platform::error("Nelze číst tabulku DOZOR"_cz + std::string("\n") + error);
        return;
    }
    std::vector<std::string> lines;
    int selected = -1;
    for (size_t i = 0; i < rules_.size(); ++i) {
        lines.push_back(supervision::ruleLine(rules_[i]));
        // The selection is found by rule number, not by row, because the rows follow whatever
        // order loadRules returns.
        if (rules_[i].number == selectedNumber) selected = static_cast<int>(i);
    }
    // Blocking signals keeps fillList from firing currentRowChanged into select. The selected rule
    // is shown explicitly below, and when no rule has the number, the fields keep what they held.
    QSignalBlocker quiet(list_);
    fillList(list_, lines, selected);
    if (selected >= 0) showRule(rules_[static_cast<size_t>(selected)]);
}

void DLGDOZOR::select(int row) {
    // Rows outside rules_, including -1 when the selection is cleared, leave the fields untouched.
    if (row < 0 || static_cast<size_t>(row) >= rules_.size()) return;
    showRule(rules_[static_cast<size_t>(row)]);
}

void DLGDOZOR::showRule(const Rule& rule) {
    current_ = rule.number;
    kind_->setCurrentIndex(kind_->findData(static_cast<int>(rule.kind)));
    name_->setText(fromCp(rule.name));
    station_->setText(fromCp(rule.station));
    minutes_->setText(fromCp(supervision::minutesText(rule.limitSeconds)));
    maskA_->setText(fromCp(rule.maskA));
    typeA_->setCurrentIndex(rule.typeA);
    maskB_->setText(fromCp(rule.maskB));
    typeB_->setCurrentIndex(rule.typeB);
    filter_->setEditText(fromCp(rule.actionFilter));
    active_->setChecked(rule.active);
    // Called directly because currentIndexChanged is emitted only when the index really changes.
    // Without this call, showing a rule of the same kind as the previous one would skip the
    // enabling.
    kindChanged();
}

void DLGDOZOR::kindChanged() {
    const auto kind = static_cast<RuleKind>(kind_->currentData().toInt());
    // LineSilence uses the station and neither mask, FilterSilence uses mask A, and MissingRestore
    // uses masks A and B.
    station_->setEnabled(kind == RuleKind::LineSilence);
    maskA_->setEnabled(kind != RuleKind::LineSilence);
    typeA_->setEnabled(kind != RuleKind::LineSilence);
    maskB_->setEnabled(kind == RuleKind::MissingRestore);
    typeB_->setEnabled(kind == RuleKind::MissingRestore);
}

void DLGDOZOR::newRule() {
    Rule r;
    // Number 0 marks a rule not yet stored; remove refuses to delete it.
    r.number = 0;
    showRule(r);
    list_->clearSelection();
    name_->setFocus();
}

bool DLGDOZOR::readFields(Rule& rule) {
    // Starting from a default rule means fields disabled for the kind are stored empty, whatever
    // text they still show.
    rule = Rule{};
    rule.number = current_;
    rule.kind = static_cast<RuleKind>(kind_->currentData().toInt());
    rule.name = toCp(name_->text().trimmed());
    if (rule.kind == RuleKind::LineSilence) rule.station = toCp(station_->text().trimmed());
    // The minutes text becomes limitSeconds; text that parseMinutes rejects stops the save with
    // the hint.
    if (!supervision::parseMinutes(toCp(minutes_->text()), rule.limitSeconds)) {
        platform::information("Doba musí být počet minut (např. 5 nebo 0,5)."_cz);
        return false;
    }
    if (rule.kind != RuleKind::LineSilence) {
        rule.maskA = toCp(maskA_->text());
        rule.typeA = typeA_->currentIndex();
    }
    if (rule.kind == RuleKind::MissingRestore) {
        rule.maskB = toCp(maskB_->text());
        rule.typeB = typeB_->currentIndex();
    }
    rule.actionFilter = toCp(filter_->currentText());
    rule.active = active_->isChecked();
    // After the field-level checks, ruleProblem judges the rule as a whole; any non-empty reason
    // is shown and the rule is refused.
    if (const std::string why = supervision::ruleProblem(rule); !why.empty()) {
        platform::information(why);
        return false;
    }
    return true;
}

void DLGDOZOR::save() {
    Rule rule;
    if (!readFields(rule)) return;
    std::string error;
    if (!supervision::storeRule(rule, error)) {
        platform::error("Pravidlo nelze uložit"_cz + std::string("\n") + error);
        return;
    }
    // refill selects by rule.number; if no loaded rule has that number, nothing is selected and
    // the fields keep the values just saved.
    refill(rule.number);
}

void DLGDOZOR::remove() {
    // A rule that was never stored has nothing to delete.
    if (current_ == 0) {
        platform::messages().beep();
        return;
    }
    if (!confirmRemoval()) return;
    std::string error;
    if (!supervision::deleteRule(current_, error))
        platform::error("Pravidlo nelze smazat"_cz + std::string("\n") + error);
    // The list is reloaded even after a failed deletion, so it shows what the table holds.
    refill(0);
    // The fields must not keep the deleted rule. An empty table gets a blank rule; otherwise row 0
    // is made current so that select shows the first rule.
    if (rules_.empty())
        newRule();
    else
        list_->setCurrentRow(0);
}

void runSupervisionCommand(QWidget* parent, app::StationServices& services) {
    DLGDOZOR dialog(services, parent);
    // The constructor has already reported a table that cannot be opened, so the command just
    // ends.
    if (!dialog.tableOpen()) return;
    dialog.exec();
}

}  // namespace vrx::gui
