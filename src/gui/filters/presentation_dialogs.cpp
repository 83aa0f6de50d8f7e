/*
 * Builds the search, full-log deletion, tools and media settings dialogs on StationDialog.
 * DLGHLEDANI shows one radio button for each entry of its SearchTargets, enabled only where a log
 * window is open, and passes the text, direction and case option to the chosen LOGOKNO. DLGSMAZUPD
 * prefills its date range from the history table's first and last records and hands the deletion
 * to filters::runFullLogDeletion. DLGNASTROJE edits three program buttons and DLGNASTZVUKADR the
 * media directory and picture size. Each writes through the filters settings functions and closes
 * only after the write succeeded.
 */
#include "gui/filters/presentation_dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>

#include "app/station_services.h"
#include "db/tables.h"
#include "filters/log_deletion.h"
#include "filters/presentation.h"
#include "gui/logs/logokno.h"
#include "platform/messages.h"
#include "settings/inisoubor.h"
#include "text/charset.h"
#include "text/cz.h"
#include "text/dates.h"

namespace vrx::gui {
namespace {

// Same row as in the filter dialogs: the given buttons, then Zpět, which rejects, then help.
QHBoxLayout* buttonRow(QDialog* dialog, std::initializer_list<QPushButton*> buttons, QPushButton* help) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* b : buttons) row->addWidget(b);
    auto* back = makeButton("Zpět"_cz, "40103", dialog);
    QObject::connect(back, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(back);
    help->setObjectName(QStringLiteral("40104"));
    row->addWidget(help);
    return row;
}

// A name typed up to `maxChars` characters (Windows-1250 only). A longer name the program shows
// (one stored before) stays whole and may be shortened, but typing never makes a name longer than
// `maxChars` or than it was. The field has no length of its own, which would cut a longer name.
class TypedNameValidator : public QValidator {
  public:
    TypedNameValidator(int maxChars, QObject* parent) : QValidator(parent), max_(maxChars), allowed_(maxChars) {}
    // Any character that has no Windows-1250 byte, or maps to byte 0, refuses the whole input.
    State validate(QString& input, int&) const override {
        for (char32_t cp : input.toStdU32String()) {
            unsigned char b;
            if (!text::unicodeToCp1250(cp, b) || b == 0) return Invalid;
        }
        // The length check follows the encoding check.
        if (input.size() > allowed_) return Invalid;
        // allowed_ only falls toward max_. With max 12 and a stored name of 15 shown, deleting
        // down to 13 sets allowed_ to 13, so typing a fourteenth character is refused.
        allowed_ = std::max<qsizetype>(max_, input.size());
        return Acceptable;
    }
    // Shows `text` whole in `field`, whose validator this is.
    void show(QLineEdit* field, const QString& text) {
        // Raised before the text goes in, so a stored name longer than maxChars counts as
        // acceptable.
        allowed_ = std::max<qsizetype>(max_, text.size());
        field->setText(text);
    }

  private:
    qsizetype max_;
    // Mutable because validate() is const but must remember the shortest length reached so far.
    mutable qsizetype allowed_;
};

QRadioButton* radio(const char* caption, const char* number, QWidget* parent) {
    auto* r = new QRadioButton(fromCp(caption), parent);
    r->setObjectName(QString::fromLatin1(number));
    return r;
}

}  // namespace

// ---- "Hledání" ----

DLGHLEDANI::DLGHLEDANI(app::StationServices& services, const SearchTargets& targets, QWidget* parent)
    : StationDialog(services, 60, parent), targets_(targets) {
    setObjectName(QStringLiteral("426"));
    setWindowTitle(fromCp("Hledání"_cz));
    text_ = new QLineEdit(this);
    text_->setObjectName(QStringLiteral("42603"));
    // The query may be up to 199 characters.
    limitField(text_, 199);
    backward_ = radio("K začátku"_cz, "42601", this);
    forward_ = radio("Ke konci", "42602", this);
    const char* captions[] = {"UPD", "EPD", "Audit", "Archiv UPD", "Archiv auditu"};
    const char* numbers[] = {"42605", "42606", "42607", "42608", "42609"};
    auto* windowGroup = new QButtonGroup(this);
    auto* windowsBox = new QGroupBox(fromCp("Prohledávat"_cz), this);
    auto* windowsLayout = new QVBoxLayout(windowsBox);
    bool checked = false;
    for (size_t i = 0; i < windows_.size(); ++i) {
        windows_[i] = radio(captions[i], numbers[i], windowsBox);
        windowGroup->addButton(windows_[i]);
        windowsLayout->addWidget(windows_[i]);
        // A null target marks a log window that is not open; its button stays disabled.
        const bool open = targets_[i] != nullptr;
        windows_[i]->setEnabled(open);
        // The first open window is checked, so the dialog starts with a usable target whenever any
        // window is open.
        if (open && !checked) {
            windows_[i]->setChecked(true);
            checked = true;
        }
    }
    auto* directionGroup = new QButtonGroup(this);
    directionGroup->addButton(backward_);
    directionGroup->addButton(forward_);
    // The search defaults to running forward and case-sensitive.
    forward_->setChecked(true);
    caseSensitive_ = new QCheckBox(fromCp("Rozlišovat velikost písmen"_cz), this);
    caseSensitive_->setObjectName(QStringLiteral("42604"));
    caseSensitive_->setChecked(true);
    auto* searchButton = makeButton("Hledat", "42101", this);
    // As the default button, Hledat runs when Enter is pressed in the text field.
    searchButton->setDefault(true);
    connect(searchButton, &QPushButton::clicked, this, &DLGHLEDANI::search);

    auto* directionBox = new QGroupBox(fromCp("Směr hledání:"_cz), this);
    auto* directionLayout = new QVBoxLayout(directionBox);
    directionLayout->addWidget(backward_);
    directionLayout->addWidget(forward_);
    auto* options = new QVBoxLayout;
    options->addWidget(directionBox);
    options->addWidget(caseSensitive_);
    options->addStretch();
    auto* boxes = new QHBoxLayout;
    boxes->addLayout(options);
    boxes->addWidget(windowsBox);
    auto* textRow = new QHBoxLayout;
    textRow->addWidget(new QLabel(fromCp("Hledat:"), this));
    textRow->addWidget(text_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(textRow);
    layout->addLayout(boxes);
    layout->addLayout(buttonRow(this, {searchButton}, helpButton()));
    resize(460, 260);
}

LOGOKNO* DLGHLEDANI::target() const {
    for (size_t i = 0; i < windows_.size(); ++i) {
        // The buttons share an exclusive group, so the first checked one is the only one.
        if (windows_[i]->isChecked()) return targets_[i];
    }
    return nullptr;
}

void DLGHLEDANI::search() {
    if (text_->text().isEmpty()) {
        // An empty query only beeps and asks for text; no window is searched.
        platform::messages().beep();
        platform::messages().show("Instrukce", "Zadejte hledaný řetězec."_cz, platform::Icon::Question);
        return;
    }
    // With no window open nothing is checked and the search goes nowhere.
    if (LOGOKNO* w = target()) w->search(text_->text(), forward_->isChecked(), caseSensitive_->isChecked());
}

// ---- "Smazání úplného provozního deníku" ----

DLGSMAZUPD::DLGSMAZUPD(app::StationServices& services, QWidget* parent) : StationDialog(services, 91, parent) {
    setObjectName(QStringLiteral("438"));
    setWindowTitle(fromCp("Smazání úplného provozního deníku"_cz));
    from_ = new QLineEdit(this);
    from_->setObjectName(QStringLiteral("41902"));
    to_ = new QLineEdit(this);
    to_->setObjectName(QStringLiteral("41901"));
    // Ten characters hold one date in the date-field format.
    for (QLineEdit* e : {from_, to_}) limitField(e, 10);
    all_ = new QCheckBox(fromCp("Smazat celý deník"_cz), this);
    all_->setObjectName(QStringLiteral("43801"));
    auto* okButton = makeButton("OK", "42101", this);
    connect(okButton, &QPushButton::clicked, this, &DLGSMAZUPD::ok);
    // Deleting the whole log makes the range irrelevant, so the range fields are disabled.
    connect(all_, &QCheckBox::toggled, this, [this](bool on) {
        from_->setEnabled(!on);
        to_->setEnabled(!on);
    });

    TABHISTOR histor;
    // If the history table cannot open or is empty, both fields stay blank.
    if (histor.open(0, 0, 0) && histor.recordCount() > 0) {
        if (histor.first()) from_->setText(fromCp(text::formatDateField(histor.rec.Datum)));
        if (histor.last()) to_->setText(fromCp(text::formatDateField(histor.rec.Datum)));
    }

    auto* form = new QFormLayout;
    form->addRow(fromCp("Počáteční den"_cz), from_);
    form->addRow(fromCp("Konečný den"_cz), to_);
    form->addRow(all_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttonRow(this, {okButton}, helpButton()));
    resize(380, 170);
}

void DLGSMAZUPD::ok() {
    const bool everything = all_->isChecked();
    long fromDay = 0, toDay = 0;
    // For a range, deletionRangeProblem checks the two texts and parses them into fromDay and
    // toDay. Any problem text is shown and stops the deletion.
    if (!everything) {
        const std::string problem =
            filters::deletionRangeProblem(toCp(from_->text()), toCp(to_->text()), fromDay, toDay);
        if (!problem.empty()) {
            platform::error(problem);
            return;
        }
    }
    platform::messages().beep();
    // For the whole log both days stay 0 when the question is built.
    if (!platform::messages().ask("Dotaz", filters::deletionQuestion(everything, fromDay, toDay))) return;
    // Wait cursor during the deletion; it is restored before the outcome is looked at.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const filters::DeletionOutcome out =
        filters::runFullLogDeletion(services_, everything, toCp(from_->text()), toCp(to_->text()));
    QApplication::restoreOverrideCursor();
    // A failed deletion leaves the dialog open.
    if (out.ok) accept();
}

// ---- "Nastavení nástrojů" ----

DLGNASTROJE::DLGNASTROJE(app::StationServices& services, QWidget* parent) : StationDialog(services, 89, parent) {
    setObjectName(QStringLiteral("436"));
    setWindowTitle(fromCp("Nastavení nástrojů"_cz));
    chooseProgram = [this] {
        return QFileDialog::getOpenFileName(
            this, fromCp("Výběr programu"_cz), QString(),
            fromCp("Soubory (*.exe;*.com;*.bat;*.js;) (*.exe *.com *.bat *.js);;Všechny soubory (*)"_cz));
    };
    auto* layout = new QVBoxLayout(this);
    // Object names follow from n. For n = 2 they are 43602 for the name, 43605 for the program,
    // 43608 for the parameters and 43611 for the Vybrat button.
    for (int n = 1; n <= 3; ++n) {
        const size_t i = static_cast<size_t>(n - 1);
        auto* group = new QGroupBox(fromCp("Program " + std::to_string(n)), this);
        names_[i] = new QLineEdit(group);
        names_[i]->setObjectName(QString::number(43600 + n));
        // Tool names are limited to 12 characters by the validator. It is owned by its field, so
        // it lives as long as the field does.
        auto* nameValidator = new TypedNameValidator(12, names_[i]);
        names_[i]->setValidator(nameValidator);
        programs_[i] = new QLineEdit(group);
        programs_[i]->setObjectName(QString::number(43603 + n));
        limitField(programs_[i], 259);
        params_[i] = new QLineEdit(group);
        params_[i]->setObjectName(QString::number(43606 + n));
        limitField(params_[i], 259);
        auto* choose = makeButton("Vybrat", std::to_string(43609 + n).c_str(), group);
        connect(choose, &QPushButton::clicked, this, [this, i] {
            const QString path = chooseProgram();
            // Cancelling keeps the program; a path is cut to the field's 259 characters.
            if (!path.isEmpty()) programs_[i]->setText(path.left(259));
        });
        auto* grid = new QGridLayout(group);
        grid->addWidget(new QLabel(fromCp("Název"_cz), group), 0, 0);
        grid->addWidget(names_[i], 0, 1);
        grid->addWidget(new QLabel(fromCp("Program"), group), 1, 0);
        grid->addWidget(programs_[i], 1, 1);
        grid->addWidget(choose, 1, 2);
        grid->addWidget(new QLabel(fromCp("Parametry"), group), 2, 0);
        grid->addWidget(params_[i], 2, 1, 1, 2);
        layout->addWidget(group);

        const filters::ProgramButton b = filters::readProgramButton(n);
        // The stored name goes in through the validator, so a name longer than 12 is shown whole.
        nameValidator->show(names_[i], fromCp(b.name));
        programs_[i]->setText(fromCp(b.program));
        params_[i]->setText(fromCp(b.param));
    }
    auto* writeButton = makeButton("Zapsat", "40303", this);
    connect(writeButton, &QPushButton::clicked, this, &DLGNASTROJE::write);
    layout->addLayout(buttonRow(this, {writeButton}, helpButton()));
    resize(520, 420);
}

void DLGNASTROJE::write() {
    std::array<filters::ProgramButton, 3> buttons;
    for (size_t i = 0; i < 3; ++i) {
        buttons[i] = {toCp(names_[i]->text()), toCp(programs_[i]->text()), toCp(params_[i]->text())};
    }
    // All three buttons are written together. On failure the dialog stays open and the captions
    // keep their old names.
    if (!filters::writeProgramButtons(buttons)) {
        platform::error("Nastavení nástrojů nelze zapsat do souboru VORAX.INI."_cz);
        return;
    }
    // Captions are numbered 1 to 3, the array from 0.
    for (int n = 1; n <= 3; ++n) services_.setProgramButtonCaption(n, buttons[static_cast<size_t>(n - 1)].name);
    accept();
}

// ---- "Nastavení zvuků a obrázků" ----

DLGNASTZVUKADR::DLGNASTZVUKADR(app::StationServices& services, QWidget* parent) : StationDialog(services, 22, parent) {
    setObjectName(QStringLiteral("435"));
    setWindowTitle(fromCp("Nastavení zvuků a obrázků"_cz));
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("40401"));
    limitField(name_, 254);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("40406"));
    normal_ = radio("Normální"_cz, "40404", this);
    small_ = radio("Malá"_cz, "40405", this);
    large_ = radio("Velká"_cz, "40403", this);
    auto* sizes = new QGroupBox(fromCp("Velikost bitmap"), this);
    auto* sizesLayout = new QVBoxLayout(sizes);
    for (QRadioButton* r : {normal_, small_, large_}) sizesLayout->addWidget(r);
    auto* writeButton = makeButton("Zapsat", "40303", this);
    connect(writeButton, &QPushButton::clicked, this, &DLGNASTZVUKADR::write);
    connect(list_, &QListWidget::itemDoubleClicked, this, &DLGNASTZVUKADR::enter);

    auto* form = new QFormLayout;
    form->addRow(fromCp("Jméno adresáře"_cz), name_);
    auto* middle = new QHBoxLayout;
    middle->addWidget(list_, 1);
    middle->addWidget(sizes);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(middle, 1);
    layout->addLayout(buttonRow(this, {writeButton}, helpButton()));
    resize(520, 380);

    const filters::MediaSettings m = filters::readMediaSettings();
    std::string directory = m.directory;
    // An empty name, or one that lists nothing, becomes the current directory.
    if (!filters::isDirectory(directory)) directory = currentDirectory();
    name_->setText(fromCp(directory));
    // The first listing uses the ".DB" suffix, and each later one after entering an entry uses an
    // empty suffix.
    fill(".DB");
    (m.pictureSize == 1 ? small_ : m.pictureSize == 2 ? large_ : normal_)->setChecked(true);
}

void DLGNASTZVUKADR::fill(const std::string& suffix) {
    fillList(list_, filters::directoryEntries(toCp(name_->text()), suffix), -1);
}

void DLGNASTZVUKADR::enter() {
    QListWidgetItem* item = list_->currentItem();
    if (!item) return;
    std::string directory = toCp(name_->text());
    // enterEntry may change directory; when it refuses, the field and the list stay as they were.
    if (!filters::enterEntry(directory, toCp(item->text()))) return;
    name_->setText(fromCp(directory));
    fill({});
}

void DLGNASTZVUKADR::write() {
    filters::MediaSettings m;
    m.directory = toCp(name_->text());
    m.pictureSize = small_->isChecked() ? 1 : large_->isChecked() ? 2 : 0;
    // On failure the dialog stays open with the entries as typed.
    if (!filters::writeMediaSettings(m, services_.application())) {
        platform::error("Nastavení zvuků a obrázků nelze zapsat do souboru VORAX.INI."_cz);
        return;
    }
    accept();
}

}  // namespace vrx::gui
