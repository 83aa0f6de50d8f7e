/*
 * Builds the attendance dialogs: the codes and readers tables with their detail editors, the
 * presence list with its correction dialog, the export settings and the batch export. Each dialog
 * opens its model object in the constructor and records in opened_ whether that worked. The table
 * dialogs share one set of list controls and reload their list through refill or fill after every
 * add, edit or remove. Detail dialogs are started through a stored callable and run modally, and
 * the table is re-read when they close. The operator's write right decides which buttons are
 * enabled, and settings go to and from the ini file through settings().
 */
#include "gui/attendance/attendance_dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include "app/station_services.h"
#include "app/strings.h"
#include "attendance/batch.h"
#include "attendance/exporter.h"
#include "devices/device.h"
#include "operators/audit.h"
#include "operators/list_search.h"
#include "operators/rights.h"
#include "platform/messages.h"
#include "settings/inisoubor.h"
#include "text/charset.h"
#include "text/cz.h"
#include "text/dates.h"
#include "text/strutil.h"

namespace vrx::gui {
namespace {

// True only when the operator's right for the command's menu number equals the write right; any
// other value leaves the dialog for viewing only.
bool mayWrite(app::StationServices& services, int command) {
    return services.rightValue(operators::rightIndex(command)) == operators::kRightWrite;
}

// Beeps, then shows the text in a warning box; used here for refused saves, removals and presence
// changes.
void refuse(const std::string& text) {
    platform::messages().beep();
    platform::messages().show("Chyba", text, platform::Icon::Warning);
}

// Limits the field to maxDigits characters and, through the validator, to decimal digits; an empty
// text is still accepted.
void digitsOnly(QLineEdit* field, int maxDigits) {
    field->setMaxLength(maxDigits);
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field));
}

// The length limit comes from limitField; the widget belongs to the parent.
QLineEdit* makeField(const char* objectName, int maxChars, QWidget* parent) {
    auto* f = new QLineEdit(parent);
    f->setObjectName(QString::fromLatin1(objectName));
    limitField(f, maxChars);
    return f;
}

QRadioButton* makeRadio(const char* caption, const char* objectName, QWidget* parent) {
    auto* r = new QRadioButton(fromCp(caption), parent);
    r->setObjectName(QString::fromLatin1(objectName));
    return r;
}

QCheckBox* makeCheck(const char* caption, const char* objectName, QWidget* parent) {
    auto* c = new QCheckBox(fromCp(caption), parent);
    c->setObjectName(QString::fromLatin1(objectName));
    return c;
}

// The list widgets of the table dialogs, each with the numbers of its controls.
struct ListControls {
    QComboBox* order;
    QListWidget* list;
    QLabel* count;
    QLineEdit* searchText;
    QPushButton* search;
};

// Creates the ordering combo, list, count label, search field and search button with fixed object
// names; the caller adds the order entries and places the controls, mostly through
// layoutListDialog.
ListControls makeListControls(QWidget* parent) {
    ListControls c{};
    c.order = new QComboBox(parent);
    c.order->setObjectName(QStringLiteral("41501"));
    c.list = new QListWidget(parent);
    c.list->setObjectName(QStringLiteral("41503"));
    c.list->setFont(listFont());
    c.count = new QLabel(parent);
    c.count->setObjectName(QStringLiteral("41505"));
    c.searchText = makeField("41504", 20, parent);
    c.search = makeButton("H", "41502", parent);
    return c;
}

// Reads the list's current texts back in the code-page encoding, so a search sees exactly what is
// shown.
std::vector<std::string> listLines(QListWidget* list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list->count(); ++i) lines.push_back(toCp(list->item(i)->text()));
    return lines;
}

std::string exportDirectory() {
    std::string dir = settings().readString("ADRESARE", "Export", "", 259);
    for (auto& c : dir) {
        if (c == '\\') c = '/';
    }
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

// A list whose order cannot be chosen is shown in the order it has.
void orderFailed(bool selected) {
    // Takes selectOrder's result: false beeps and warns, and the caller then refills the list
    // anyway.
    if (!selected) refuse("Nelze změnit řazení seznamu."_cz);
}

// Shows the wait cursor for the lifetime of the object, so the cursor is restored even when the
// guarded call throws.
class WaitCursor {
  public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// ---- "Kódy" ----

DLGKODY::DLGKODY(app::StationServices& services, QWidget* parent) : StationDialog(services, 14, parent) {
    setObjectName(QStringLiteral("417"));
    setWindowTitle(fromCp("Kódy"_cz));
    // While this is false, refill leaves the list empty.
    opened_ = list_.open();
    // The panel's code capacity; add refuses a new code once the count equals it.
    maximum_ = services.application().panels.chosenCapacity();

    ListControls c = makeListControls(this);
    order_ = c.order;
    lines_ = c.list;
    count_ = c.count;
    searchText_ = c.searchText;
    // The index of the chosen entry is what selectOrder receives, so these entries must stay in
    // this order.
    for (const char* entry : {"Kód"_cz, "Jméno"_cz, "Příjmení"_cz, "Karta"}) order_->addItem(fromCp(entry));
    insertNames_ = makeCheck("Provádět vkládání jmen do deníků"_cz, "40901", this);
    // The check box starts from the application's flag; only back() writes a changed value back.
    insertNames_->setChecked(services.application().insertNamesFlag);

    auto* addButton = makeButton("Přidat"_cz, "41202", this);
    auto* editButton = makeButton("Opravit", "41201", this);
    auto* removeButton = makeButton("Smazat", "41203", this);
    auto* exportButton = makeButton("Export", "41701", this);
    auto* backButton = makeButton("Zpět"_cz, "40103", this);
    helpButton()->setObjectName(QStringLiteral("40104"));
    // Without the write right, adding and removing are disabled and the edit button is renamed
    // Zobrazit; the detail dialog itself disables its write button.
    if (!mayWrite(services, 20106)) {
        addButton->setEnabled(false);
        removeButton->setEnabled(false);
        editButton->setText(fromCp("Zobrazit"));
    }
    connect(addButton, &QPushButton::clicked, this, &DLGKODY::add);
    connect(editButton, &QPushButton::clicked, this, &DLGKODY::edit);
    connect(lines_, &QListWidget::itemDoubleClicked, this, &DLGKODY::edit);
    connect(removeButton, &QPushButton::clicked, this, &DLGKODY::remove);
    connect(c.search, &QPushButton::clicked, this, &DLGKODY::search);
    connect(exportButton, &QPushButton::clicked, this, &DLGKODY::exportPersons);
    connect(backButton, &QPushButton::clicked, this, &DLGKODY::back);
    // A new order is chosen, then the list is refilled from its first line, even when the choice
    // failed.
    connect(order_, &QComboBox::currentIndexChanged, this, [this](int entry) {
        orderFailed(list_.selectOrder(entry));
        refill(0);
    });

    // Opens the detail at a 1-based position in the current order: add passes mode 1 and position
    // 0, edit passes mode 3. If the detail's table does not open, string-table text 6 is shown
    // instead.
    openDetail = [this](int mode, long position) {
        DLGKODDETAIL detail(services_, mode, position, list_.order(), this);
        if (detail.tableOpen())
            detail.exec();
        else
            platform::error(app::stringTable(6));
    };

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(fromCp("Řazení"_cz), this));
    top->addWidget(order_, 1);
    layoutListDialog(this, searchText_, c.search, lines_, count_,
                     {addButton, editButton, removeButton, exportButton, backButton, helpButton()});
    // layoutListDialog gives the dialog a grid layout; rows 3 and 4 take the order row and the
    // check box.
    auto* grid = static_cast<QGridLayout*>(layout());
    grid->addLayout(top, 3, 0);
    grid->addWidget(insertNames_, 4, 0);
    resize(720, 420);
    refill(0);
}

void DLGKODY::refill(int selected) {
    if (!opened_) return;
    fillList(lines_, list_.lines(), selected);
    count_->setText(QString::number(list_.count()));
}

void DLGKODY::add() {
    // The count is compared for equality with the capacity, e.g. 500 codes with a capacity of 500
    // refuse the add.
    if (list_.count() == maximum_) {
        platform::messages().beep();
        platform::messages().show("Informace", "Tabulka kódů je již plná."_cz, platform::Icon::Error);
        return;
    }
    openDetail(1, 0);
    // After the detail closes, the order is selected again so the table is re-sorted with the new
    // or changed code.
    orderFailed(list_.selectOrder(order_->currentIndex()));
    refill(0);
}

void DLGKODY::edit() {
    const int row = selectedLineOrBeep(lines_);
    if (row < 0) return;
    // List rows are 0-based and table positions 1-based: row 2, the third line, is position 3.
    openDetail(3, row + 1);
    orderFailed(list_.selectOrder(order_->currentIndex()));
    // The same row index is selected afterwards, even if the re-sort moved the edited code
    // elsewhere.
    refill(row);
}

void DLGKODY::remove() {
    const int row = selectedLineOrBeep(lines_);
    if (row < 0) return;
    if (!confirmRemoval()) return;
    // A failed removal is reported but the list is refilled either way; lineAfterRemoval picks the
    // row to select from the old row and the new count.
    if (!list_.remove(row + 1)) refuse("Kód nelze smazat."_cz);
    refill(lineAfterRemoval(row, static_cast<int>(list_.count())));
}

void DLGKODY::search() {
    // searchList receives the shown lines, the current row and the search text; the list is
    // refilled with the found line selected only for a non-negative result.
    const int found = searchList(listLines(lines_), lines_->currentRow(), toCp(searchText_->text()));
    if (found >= 0) refill(found);
}

void DLGKODY::exportPersons() {
    // The wait cursor lasts for the whole export into the export directory.
    WaitCursor wait;
    list_.exportPersons(exportDirectory());
}

void DLGKODY::back() {
    // The check box is applied to the application, then to the decoders, then to the ini file. A
    // failed write is reported, but the dialog still closes with the new value in effect.
    const bool on = insertNames_->isChecked();
    services_.application().insertNamesFlag = on;
    setInsertNames(on);  // the decoders' flag
    if (!settings().writeNumber("SYSTEM", "VkladaniJmen", on ? 1 : 0))
        platform::error("Nastavení nelze zapsat do souboru VORAX.INI."_cz);
    accept();
}

// ---- "Definice kódu" ----

DLGKODDETAIL::DLGKODDETAIL(app::StationServices& services, int mode, long position, int order, QWidget* parent)
    : StationDialog(services, 15, parent) {
    setObjectName(QStringLiteral("418"));
    setWindowTitle(fromCp("Definice kódu"_cz));
    // The editor opens with mode, position, order and the panel's capacity. The widgets are built
    // either way and are filled only when it opened.
    opened_ = editor_.open(mode, position, order, services.application().panels.chosenCapacity());

    code_ = new QComboBox(this);
    code_->setObjectName(QStringLiteral("41808"));
    person_ = makeRadio("Kód osoby"_cz, "41806", this);
    eventCode_ = makeRadio("Kód docházkové události"_cz, "41807", this);
    arrival_ = makeRadio("Příchod"_cz, "41805", this);
    departure_ = makeRadio("Odchod", "41804", this);
    // Two separate button groups keep the kind (person or event code) and the direction exclusive
    // independently of each other.
    auto* kind = new QButtonGroup(this);
    kind->addButton(person_);
    kind->addButton(eventCode_);
    auto* direction = new QButtonGroup(this);
    direction->addButton(arrival_);
    direction->addButton(departure_);
    firstName_ = makeField("40101", 30, this);
    surname_ = makeField("41802", 30, this);
    card_ = makeField("41803", 30, this);
    personNumber_ = makeField("41810", 10, this);
    description_ = makeField("43301", 30, this);
    eventNumber_ = makeField("41809", 4, this);
    digitsOnly(eventNumber_, 4);

    auto* writeButton = makeButton("Zapsat", "40303", this);
    auto* backButton = makeButton("Zpět"_cz, "40103", this);
    helpButton()->setObjectName(QStringLiteral("40104"));
    // Saving is possible only with the write right; without it the dialog only shows the record.
    writeButton->setEnabled(mayWrite(services, 20106));
    connect(writeButton, &QPushButton::clicked, this, &DLGKODDETAIL::write);
    connect(backButton, &QPushButton::clicked, this, &QDialog::reject);
    // Only person_'s toggle is connected: the kind group has two exclusive buttons, so any change
    // of kind toggles person_.
    connect(person_, &QRadioButton::toggled, this, &DLGKODDETAIL::kindChanged);

    auto* personBox = new QGroupBox(this);
    auto* personForm = new QFormLayout(personBox);
    personForm->addRow(person_);
    personForm->addRow(fromCp("Jméno:"_cz), firstName_);
    personForm->addRow(fromCp("Příjmení"_cz), surname_);
    personForm->addRow(fromCp("Karta"), card_);
    personForm->addRow(fromCp("Unikátní číslo osoby"_cz), personNumber_);
    auto* eventBox = new QGroupBox(this);
    auto* eventForm = new QFormLayout(eventBox);
    eventForm->addRow(eventCode_);
    eventForm->addRow(fromCp("Popis události"_cz), description_);
    eventForm->addRow(fromCp("Unikátní číslo události"_cz), eventNumber_);
    auto* directionRow = new QHBoxLayout;
    directionRow->addWidget(arrival_);
    directionRow->addWidget(departure_);
    directionRow->addStretch();
    eventForm->addRow(directionRow);
    auto* codeRow = new QFormLayout;
    codeRow->addRow(fromCp("Kód"_cz), code_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {writeButton, backButton, helpButton()}) buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(codeRow);
    layout->addWidget(personBox);
    layout->addWidget(eventBox);
    layout->addLayout(buttons);

    // Without an open editor the form stays empty and no kind is checked.
    if (!opened_) return;
    // The code combo lists the editor's free codes and starts at the first; write reads the chosen
    // code back from its text.
    for (int k : editor_.freeCodes()) code_->addItem(QString::number(k));
    code_->setCurrentIndex(0);
    const attendance::CodeInput& in = editor_.loaded();
    // Only when editing (mode 3) a record that is not a person are the event fields filled; the
    // other cases, adding included, fill the person fields.
    if (mode == 3 && !in.person) {
        description_->setText(fromCp(in.description));
        eventNumber_->setText(fromCp(in.eventNumber));
        eventCode_->setChecked(true);
        (in.arrival ? arrival_ : departure_)->setChecked(true);
    } else {
        firstName_->setText(fromCp(in.firstName));
        surname_->setText(fromCp(in.surname));
        card_->setText(fromCp(in.card));
        personNumber_->setText(fromCp(in.personNumber));
        person_->setChecked(true);
    }
    // Checking eventCode_ does not toggle person_ when person_ was never checked, so the enabled
    // states are set here directly.
    kindChanged();
}

void DLGKODDETAIL::kindChanged() {
    const bool person = person_->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{firstName_, surname_, card_, personNumber_})
        w->setEnabled(person);
    for (QWidget* w : std::initializer_list<QWidget*>{description_, eventNumber_, arrival_, departure_})
        w->setEnabled(!person);
    // Only a toggle coming from person_ presets Odchod when switching to an event code; the direct
    // call in the constructor has no sender and keeps the loaded direction.
    if (!person && sender() == person_) departure_->setChecked(true);
}

void DLGKODDETAIL::write() {
    attendance::CodeInput in;
    // Only the first four characters of the combo text are read as the code number.
    in.code = static_cast<int>(text::readLong(toCp(code_->currentText()).substr(0, 4)));
    in.person = person_->isChecked();
    in.firstName = toCp(firstName_->text());
    in.surname = toCp(surname_->text());
    in.card = toCp(card_->text());
    in.personNumber = toCp(personNumber_->text());
    in.description = toCp(description_->text());
    in.eventNumber = toCp(eventNumber_->text());
    in.arrival = arrival_->isChecked();
    // save returns an empty text on success, or else the reason to show; on a refusal the dialog
    // stays open so the input can be corrected.
    const std::string message = editor_.save(in);
    if (!message.empty()) {
        refuse(message);
        return;
    }
    accept();
}

// ---- "Čtečky" ----

DLGCTECKY::DLGCTECKY(app::StationServices& services, QWidget* parent) : StationDialog(services, 87, parent) {
    setObjectName(QStringLiteral("432"));
    setWindowTitle(fromCp("Čtečky"_cz));
    opened_ = list_.open();
    ListControls c = makeListControls(this);
    lines_ = c.list;
    count_ = c.count;
    searchText_ = c.searchText;
    // Readers have a single order entry; the combo is not connected and only shows it.
    c.order->addItem(fromCp("Čtečka"_cz));

    auto* addButton = makeButton("Přidat"_cz, "41202", this);
    auto* editButton = makeButton("Opravit", "41201", this);
    auto* removeButton = makeButton("Smazat", "41203", this);
    auto* backButton = makeButton("Zpět"_cz, "40103", this);
    helpButton()->setObjectName(QStringLiteral("40104"));
    if (!mayWrite(services, 20107)) {
        addButton->setEnabled(false);
        removeButton->setEnabled(false);
        editButton->setText(fromCp("Zobrazit"));
    }
    // Adding opens the detail at position 0 and refills from the first line; unlike the codes
    // dialog, no capacity is checked here.
    connect(addButton, &QPushButton::clicked, this, [this] {
        openDetail(0);
        refill(0);
    });
    connect(editButton, &QPushButton::clicked, this, &DLGCTECKY::edit);
    connect(lines_, &QListWidget::itemDoubleClicked, this, &DLGCTECKY::edit);
    connect(removeButton, &QPushButton::clicked, this, &DLGCTECKY::remove);
    connect(c.search, &QPushButton::clicked, this, &DLGCTECKY::search);
    // Closing writes no settings.
    connect(backButton, &QPushButton::clicked, this, &QDialog::accept);
    // If the detail's table does not open, string-table text 28 is shown instead.
    openDetail = [this](long position) {
        DLGCTECKADETAIL detail(services_, position, this);
        if (detail.tableOpen())
            detail.exec();
        else
            platform::error(app::stringTable(28));
    };
    layoutListDialog(this, searchText_, c.search, lines_, count_,
                     {addButton, editButton, removeButton, backButton, helpButton()});
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(fromCp("Řazení"_cz), this));
    top->addWidget(c.order, 1);
    static_cast<QGridLayout*>(layout())->addLayout(top, 3, 0);
    resize(560, 380);
    refill(0);
}

void DLGCTECKY::refill(int selected) {
    if (!opened_) return;
    fillList(lines_, list_.lines(), selected);
    count_->setText(QString::number(list_.count()));
}

void DLGCTECKY::edit() {
    const int row = selectedLineOrBeep(lines_);
    if (row < 0) return;
    // The 0-based row becomes a 1-based position, and the same row index is selected after the
    // refill.
    openDetail(row + 1);
    refill(row);
}

void DLGCTECKY::remove() {
    const int row = selectedLineOrBeep(lines_);
    if (row < 0) return;
    if (!confirmRemoval()) return;
    if (!list_.remove(row + 1)) refuse("Čtečku nelze smazat."_cz);
    refill(lineAfterRemoval(row, static_cast<int>(list_.count())));
}

void DLGCTECKY::search() {
    const int found = searchList(listLines(lines_), lines_->currentRow(), toCp(searchText_->text()));
    if (found >= 0) refill(found);
}

// ---- "Definice čtečky" ----

DLGCTECKADETAIL::DLGCTECKADETAIL(app::StationServices& services, long position, QWidget* parent)
    : StationDialog(services, 88, parent) {
    setObjectName(QStringLiteral("433"));
    setWindowTitle(fromCp("Definice čtečky"_cz));
    // The editor opens with the position and the panel type; the fields below are filled from
    // loaded() whether or not it opened.
    opened_ = editor_.open(position, services.application().panels.chosenType());
    number_ = makeField("43303", 4, this);
    digitsOnly(number_, 4);
    description_ = makeField("43301", 20, this);
    attendance_ = makeCheck("Docházková čtečka"_cz, "43305", this);
    auto* arrival = makeRadio("Příchod"_cz, "41805", this);
    auto* departure = makeRadio("Odchod", "41804", this);
    purpose_ = new QButtonGroup(this);
    // Ids 1 and 2 are the purpose values of ReaderInput; write turns the -1 of no checked button
    // into 0.
    purpose_->addButton(arrival, 1);
    purpose_->addButton(departure, 2);
    auto* writeButton = makeButton("Zapsat", "40303", this);
    auto* backButton = makeButton("Zpět"_cz, "40103", this);
    helpButton()->setObjectName(QStringLiteral("40104"));
    writeButton->setEnabled(mayWrite(services, 20107));
    connect(writeButton, &QPushButton::clicked, this, &DLGCTECKADETAIL::write);
    connect(backButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(fromCp("Číslo čtečky"_cz), number_);
    form->addRow(fromCp("Popis"), description_);
    form->addRow(attendance_);
    auto* purposeRow = new QHBoxLayout;
    purposeRow->addWidget(arrival);
    purposeRow->addWidget(departure);
    purposeRow->addStretch();
    form->addRow(purposeRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {writeButton, backButton, helpButton()}) buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    const attendance::ReaderInput& in = editor_.loaded();
    number_->setText(fromCp(in.number));
    description_->setText(fromCp(in.description));
    attendance_->setChecked(in.attendance);
    // A purpose other than 1 or 2 leaves both buttons unchecked.
    if (in.purpose == 1) arrival->setChecked(true);
    if (in.purpose == 2) departure->setChecked(true);
}

void DLGCTECKADETAIL::write() {
    attendance::ReaderInput in;
    in.number = toCp(number_->text());
    in.description = toCp(description_->text());
    in.attendance = attendance_->isChecked();
    in.purpose = purpose_->checkedId() > 0 ? purpose_->checkedId() : 0;
    const std::string message = editor_.save(in);
    if (!message.empty()) {
        refuse(message);
        return;
    }
    accept();
}

// ---- "Evidence přítomnosti" ----

DLGEVID::DLGEVID(app::StationServices& services, QWidget* parent) : StationDialog(services, 85, parent) {
    setObjectName(QStringLiteral("422"));
    setWindowTitle(fromCp("Evidence přítomnosti"_cz));
    opened_ = list_.open();
    ListControls c = makeListControls(this);
    order_ = c.order;
    list_widget_ = c.list;
    persons_ = c.count;
    searchText_ = c.searchText;
    present_ = new QLabel(this);
    present_->setObjectName(QStringLiteral("42202"));
    for (const char* entry : {"Jméno"_cz, "Příjmení"_cz, "Kód"_cz, "Ctečka"_cz, "Důvod odchodu"_cz})
        order_->addItem(fromCp(entry));
    // The initial order is set before currentIndexChanged is connected, so it triggers no fill of
    // its own.
    order_->setCurrentIndex(attendance::kPresenceInitialOrder);
    auto_ = makeCheck("Automaticky aktualizovat přítomnost"_cz, "42204", this);
    // Automatic refresh is off unless the ini file holds a non-zero value.
    auto_->setChecked(settings().readNumber("EXPORT", "AutoAktualizace", 0) != 0);
    interval_ = new QLineEdit(this);
    interval_->setObjectName(QStringLiteral("42203"));
    digitsOnly(interval_, 3);
    // The stored default (10000) is more than the three-digit field holds: shown as seconds of it.
    long stored = settings().readLong("EXPORT", "Interval", 10000);
    // e.g. 10000 is shown as 10, while a stored 45 stays 45; back() writes the field's seconds
    // back.
    if (stored > 999) stored /= 1000;
    interval_->setText(QString::number(stored));

    auto* refreshButton = makeButton("Aktualizovat", "42201", this);
    auto* editButton = makeButton("Opravit", "41201", this);
    auto* backButton = makeButton("Zpět"_cz, "40103", this);
    helpButton()->setObjectName(QStringLiteral("40104"));
    if (!mayWrite(services, 20108)) editButton->setText(fromCp("Zobrazit"));

    // Handlers that change or reload the list stop the timer first and restart it afterwards, so
    // no tick lands while a search runs or a correction dialog is open.
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("7"));
    connect(timer_, &QTimer::timeout, this, &DLGEVID::timerTick);
    // The button refreshes the lines in place even when automatic refresh is off.
    connect(refreshButton, &QPushButton::clicked, this, [this] {
        timer_->stop();
        refreshInPlace();
        restartTimer();
    });
    connect(editButton, &QPushButton::clicked, this, &DLGEVID::edit);
    connect(list_widget_, &QListWidget::itemDoubleClicked, this, &DLGEVID::edit);
    connect(c.search, &QPushButton::clicked, this, &DLGEVID::search);
    connect(backButton, &QPushButton::clicked, this, &DLGEVID::back);
    connect(order_, &QComboBox::currentIndexChanged, this, &DLGEVID::orderChanged);
    // failedTable() picks the string-table text for whichever table the correction dialog could
    // not open.
    openCorrection = [this](int orderIndex, long position) {
        DLGEVIDETAIL detail(services_, orderIndex, position, this);
        if (detail.tableOpen())
            detail.exec();
        else
            platform::error(app::stringTable(detail.failedTable()));
    };

    layoutListDialog(this, searchText_, c.search, list_widget_, persons_,
                     {refreshButton, editButton, backButton, helpButton()});
    auto* grid = static_cast<QGridLayout*>(layout());
    auto* presentRow = new QHBoxLayout;
    presentRow->addWidget(new QLabel(fromCp("Počet přítomných osob :"_cz), this));
    presentRow->addWidget(present_, 1);
    grid->addLayout(presentRow, 3, 0);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(fromCp("Řazení"_cz), this));
    top->addWidget(order_, 1);
    grid->addLayout(top, 4, 0);
    auto* autoRow = new QHBoxLayout;
    autoRow->addWidget(auto_);
    autoRow->addWidget(new QLabel(fromCp("Interval [s]"), this));
    autoRow->addWidget(interval_);
    autoRow->addStretch();
    grid->addLayout(autoRow, 5, 0);
    // The persons' count label reads "Počet všech osob :" here.
    if (auto* countLabel = grid->itemAtPosition(2, 0)) {
        if (auto* row = countLabel->layout()) {
            if (auto* label = qobject_cast<QLabel*>(row->itemAt(0)->widget()))
                label->setText(fromCp("Počet všech osob :"_cz));
        }
    }
    resize(860, 460);
    // The list is filled before the timer first starts.
    fill(0);
    restartTimer();
}

int DLGEVID::intervalSeconds() const {
    // toInt gives 0 for an empty or non-numeric text, which the callers treat as no interval.
    return interval_->text().toInt();
}

// e.g. 30 starts a 30000 ms period. A 0 while the timer is stopped starts the last period, or
// 10000 ms when none was ever set, so ticks keep coming.
void DLGEVID::restartTimer() {
    const int seconds = intervalSeconds();
    // A field without a number keeps the timer's period; the tick then does nothing.
    if (seconds > 0)
        timer_->start(seconds * 1000);
    else if (!timer_->isActive())
        timer_->start(timer_->interval() > 0 ? timer_->interval() : 10000);
}

void DLGEVID::fill(int selected) {
    long persons = 0, present = 0;
    // fill reloads all lines in the current order together with the two counts; a failed fill
    // leaves the list as shown.
    if (!opened_ || !list_.fill(lines_, persons, present)) return;
    fillList(list_widget_, lines_, selected);
    persons_->setText(QString::number(persons));
    present_->setText(QString::number(present));
}

// Updates the texts of the shown lines without reloading or re-sorting, keeping the selection and
// the first visible row.
void DLGEVID::refreshInPlace() {
    if (!opened_) return;
    std::vector<std::string> lines = listLines(list_widget_);
    long present = 0;
    if (!list_.refreshInPlace(lines, present)) return;
    const int selected = list_widget_->currentRow();
    // The row under the point (1, 1) is the first visible one; scrolling back to it after the
    // texts change keeps the view still.
    const int top = list_widget_->indexAt(QPoint(1, 1)).row();
    // Only as many lines are rewritten as both the widget and the refreshed lines have.
    for (int i = 0; i < list_widget_->count() && i < static_cast<int>(lines.size()); ++i)
        list_widget_->item(i)->setText(fromCp(lines[static_cast<size_t>(i)]));
    if (selected >= 0) list_widget_->setCurrentRow(selected);
    if (top >= 0) list_widget_->scrollToItem(list_widget_->item(top), QAbstractItemView::PositionAtTop);
    // Here the persons count is the number of rows shown, not a count from the table.
    persons_->setText(QString::number(list_widget_->count()));
    present_->setText(QString::number(present));
}

// Returns when automatic refresh is off or the field has no number, while the timer keeps running
// at its old period. Otherwise the timer restarts at the field's current seconds, so a changed
// interval takes effect from this tick.
void DLGEVID::timerTick() {
    const int seconds = intervalSeconds();
    if (!auto_->isChecked() || seconds == 0) return;
    timer_->stop();
    refreshInPlace();
    timer_->start(seconds * 1000);
}

void DLGEVID::orderChanged(int entry) {
    timer_->stop();
    orderFailed(list_.selectOrder(entry));
    fill(0);
    restartTimer();
}

void DLGEVID::search() {
    timer_->stop();
    const std::vector<std::string> lines = listLines(list_widget_);
    // Case-insensitive in code page 1250 and limited to 38 characters of the search text. The
    // search starts after the selected row and does not wrap, e.g. with row 4 selected it tests
    // rows 5 onward.
    const std::string wanted = text::upperCp1250(toCp(searchText_->text()).substr(0, 38));
    int found = -1;
    for (int i = list_widget_->currentRow() + 1; i < static_cast<int>(lines.size()); ++i) {
        if (text::upperCp1250(lines[static_cast<size_t>(i)]).find(wanted) != std::string::npos) {
            found = i;
            break;
        }
    }
    if (found >= 0) {
        fill(found);
    } else {
        platform::messages().beep();
        // An empty list only beeps; a list without a match also shows Nenalezeno.
        if (!lines.empty()) platform::messages().show("Informace", "Nenalezeno", platform::Icon::Information);
    }
    restartTimer();
}

void DLGEVID::edit() {
    timer_->stop();
    const int row = list_widget_->currentRow();
    // The number at the start of the selected line is turned into a table position; no selection,
    // or a position of 0, only beeps.
    const long position = row < 0 ? 0 : list_.personPosition(std::atoi(toCp(list_widget_->item(row)->text()).c_str()));
    if (position == 0) {
        platform::messages().beep();
    } else {
        // The correction gets the list's current order index; afterwards the order is selected
        // again and the list refilled at the same row.
        openCorrection(list_.orderIndex(), position);
        orderFailed(list_.selectOrder(order_->currentIndex()));
        fill(row);
    }
    restartTimer();
}

void DLGEVID::back() {
    // && stops at the first failed write, so a failed AutoAktualizace write skips the interval;
    // either failure is reported and the dialog still closes.
    const bool ok = settings().writeNumber("EXPORT", "AutoAktualizace", auto_->isChecked() ? 1 : 0) &&
                    settings().writeLong("EXPORT", "Interval", intervalSeconds());
    if (!ok) platform::error("Nastavení nelze zapsat do souboru VORAX.INI."_cz);
    timer_->stop();
    accept();
}

// ---- "Úprava evidence přítomnosti" ----

DLGEVIDETAIL::DLGEVIDETAIL(app::StationServices& services, int orderIndex, long position, QWidget* parent)
    : StationDialog(services, 86, parent) {
    setObjectName(QStringLiteral("431"));
    setWindowTitle(fromCp("Úprava evidence přítomnosti"_cz));
    std::string failed;
    opened_ = correction_.open(orderIndex, position, failed);
    // Only a failure on the CTECKY table gives string-table text 28; any other result gives 6.
    failedTable_ = failed == "CTECKY" ? 28 : 6;

    reason_ = new QComboBox(this);
    reason_->setObjectName(QStringLiteral("43104"));
    reader_ = new QComboBox(this);
    reader_->setObjectName(QStringLiteral("43102"));
    auto* first = makeField("40101", 30, this);
    auto* surname = makeField("41802", 30, this);
    // Name and surname are only shown here; the form saves presence, reason and reader.
    first->setReadOnly(true);
    surname->setReadOnly(true);
    present_ = makeCheck("Přítomen"_cz, "43103", this);
    auto* writeButton = makeButton("Zapsat", "40303", this);
    auto* backButton = makeButton("Zpět"_cz, "40103", this);
    helpButton()->setObjectName(QStringLiteral("40104"));
    writeButton->setEnabled(mayWrite(services, 20108));
    connect(writeButton, &QPushButton::clicked, this, &DLGEVIDETAIL::write);
    connect(backButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(fromCp("Jméno"_cz), first);
    form->addRow(fromCp("Příjmení"_cz), surname);
    form->addRow(present_);
    form->addRow(fromCp("Důvod odchodu"_cz), reason_);
    form->addRow(fromCp("Čtečka"_cz), reader_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {writeButton, backButton, helpButton()}) buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(420, 240);
    if (!opened_) return;

    const auto& p = correction_.person();
    first->setText(fromCp(p.Jmeno));
    surname->setText(fromCp(p.Prijmeni));
    present_->setChecked(p.Pritomen);
    auto offer = [](QComboBox* box, const std::vector<std::string>& entries, const std::string& current) {
        for (const auto& e : entries) box->addItem(fromCp(e));
        // A text that is not among the entries (a reader number of an undefined reader) shows no
        // selection.
        box->setCurrentIndex(-1);
        // The last entry equal to the current text wins; with no match the index stays -1.
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i] == current) box->setCurrentIndex(static_cast<int>(i));
        }
    };
    offer(reason_, correction_.reasons(), p.DuvodOdchodu);
    offer(reader_, correction_.readers(), p.Ctecka);
}

void DLGEVIDETAIL::write() {
    // The reason and reader are saved as their combo texts, which are empty when nothing is
    // selected.
    if (!correction_.save(present_->isChecked(), toCp(reason_->currentText()), toCp(reader_->currentText()))) {
        refuse("Nelze změnit přítomnost."_cz);
        return;
    }
    accept();
}

// ---- "Nastavení exportu" ----

DLGNASTEXPORT::DLGNASTEXPORT(app::StationServices& services, QWidget* parent) : StationDialog(services, 7, parent) {
    setObjectName(QStringLiteral("404"));
    setWindowTitle(fromCp("Nastavení exportu"_cz));
    online_ = makeCheck("Online export", "43401", this);
    scramble_ = makeCheck("Šifrovat"_cz, "40414", this);
    buffer_ = makeCheck("Použít vyrovnávací soubor"_cz, "40311", this);
    resort_ = makeRadio("Resort", "40413", this);
    powerkey_ = makeRadio("Powerkey", "40412", this);
    ansi_ = makeRadio("&ANSI", "40410", this);
    latin2_ = makeRadio("&Latin2", "40411", this);
    oneReader_ = makeRadio("Docházkový terminál"_cz, "40416", this);
    twoReaders_ = makeRadio("Dvě čtečky"_cz, "40415", this);
    byDays_ = makeRadio("Po dnech", "41903", this);
    byMonths_ = makeRadio("Po měsících"_cz, "41904", this);
    directory_ = makeField("40401", 255, this);
    picker_ = new QListWidget(this);
    picker_->setObjectName(QStringLiteral("40406"));
    auto* writeButton = makeButton("Zapsat", "40303", this);
    auto* backButton = makeButton("Zpět"_cz, "40103", this);
    helpButton()->setObjectName(QStringLiteral("40104"));
    connect(writeButton, &QPushButton::clicked, this, &DLGNASTEXPORT::write);
    connect(backButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(picker_, &QListWidget::itemDoubleClicked, this, &DLGNASTEXPORT::pick);

    // Puts the widgets into a titled box. Radio buttons are reparented into it first, which makes
    // each pair exclusive within its own box instead of across the whole dialog.
    auto group = [this](const char* title, std::initializer_list<QWidget*> widgets) {
        auto* box = new QGroupBox(fromCp(title), this);
        auto* l = new QVBoxLayout(box);
        for (QWidget* w : widgets) {
            if (auto* r = qobject_cast<QRadioButton*>(w)) r->setParent(box);
            l->addWidget(w);
        }
        return box;
    };
    auto* left = new QVBoxLayout;
    left->addWidget(online_);
    left->addWidget(scramble_);
    left->addWidget(buffer_);
    left->addWidget(group("Formát"_cz, {resort_, powerkey_}));
    left->addWidget(group("Kódování"_cz, {ansi_, latin2_}));
    left->addWidget(group("Detekce (GALAXY)", {oneReader_, twoReaders_}));
    left->addWidget(group("Soubory", {byDays_, byMonths_}));
    left->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(fromCp("Adresář pro export"_cz), this));
    right->addWidget(directory_);
    right->addWidget(picker_, 1);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {writeButton, backButton, helpButton()}) buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(buttons);
    resize(640, 460);

    // Each pair of radio buttons shows one boolean of the stored form, and false checks the other
    // button, e.g. resort false checks Powerkey.
    const attendance::ExportForm f = attendance::ExportForm::read();
    online_->setChecked(f.online);
    scramble_->setChecked(f.scramble);
    buffer_->setChecked(f.buffer);
    (f.resort ? resort_ : powerkey_)->setChecked(true);
    (f.ansi ? ansi_ : latin2_)->setChecked(true);
    (f.oneReader ? oneReader_ : twoReaders_)->setChecked(true);
    (f.byMonths ? byMonths_ : byDays_)->setChecked(true);
    directory_->setText(fromCp(f.directory));
    showDirectory(f.directory);
}

void DLGNASTEXPORT::showDirectory(const std::string& path) {
    std::string shown;
    // directoryListing receives the path and the extension .DB, and returns in `shown` the path it
    // actually lists; pick() steps from that path.
    const auto entries = attendance::directoryListing(path, ".DB", shown);
    pickerPath_ = shown;
    picker_->clear();
    // Entries are converted from code page 1250 to UTF-8 for display; pick() converts them back
    // before stepping.
    for (const auto& e : entries) picker_->addItem(QString::fromStdString(text::cp1250ToUtf8(e)));
}

void DLGNASTEXPORT::pick() {
    auto* item = picker_->currentItem();
    if (!item) return;
    const std::string entry = text::utf8ToCp1250(item->text().toStdString());
    const std::string next = attendance::pickerStep(pickerPath_, entry);
    // A step that stays at the same path changes nothing; otherwise the field and the list follow
    // the new path.
    if (next == pickerPath_) return;
    directory_->setText(fromCp(next));
    showDirectory(next);
}

void DLGNASTEXPORT::write() {
    attendance::ExportForm f;
    f.online = online_->isChecked();
    f.scramble = scramble_->isChecked();
    f.buffer = buffer_->isChecked();
    f.resort = resort_->isChecked();
    f.ansi = ansi_->isChecked();
    f.oneReader = oneReader_->isChecked();
    f.byMonths = byMonths_->isChecked();
    f.directory = toCp(directory_->text());
    // Settings are written before the exporter is touched, so a failed write leaves the running
    // exporter as it was.
    if (!f.write()) {
        platform::error("Nastavení nelze zapsat do souboru VORAX.INI."_cz);
        return;
    }
    app::APLIKACE& a = services_.application();
    // A running exporter is dropped in both branches. With online export on, a new one is created
    // from the settings just written; if that fails, the application is left without an exporter
    // and no audit entry is written.
    if (!f.online) {
        a.exporter.reset();
    } else {
        a.exporter.reset();
        bool failed = false;
        std::string cause;
        auto e = attendance::createExporter(a.panels.chosenType(), attendance::ExportSettings::read(), failed, cause);
        if (failed) {
            platform::error("Nelze inicializovat export docházkových údajů."_cz + (cause.empty() ? "" : "\n" + cause));
            return;
        }
        a.exporter = std::move(e);
    }
    // The audit entry is written only after the settings and the exporter have both succeeded.
    writeAudit("%s", "Změna nastavení exportu"_cz);
    accept();
}

// ---- "Provedení exportu" ----

DLGEXPORT::DLGEXPORT(app::StationServices& services, QWidget* parent) : StationDialog(services, 5, parent) {
    setObjectName(QStringLiteral("419"));
    setWindowTitle(fromCp("Export pro vyhodnocení docházky"_cz));
    // The operating log is opened here, and the date fields are prefilled with its first and last
    // day when that range can be read.
    opened_ = history_.open(0, 1, 0);
    start_ = makeField("41902", 10, this);
    end_ = makeField("41901", 10, this);
    auto* okButton = makeButton("OK", "1", this);
    auto* backButton = makeButton("Zpět"_cz, "40103", this);
    helpButton()->setObjectName(QStringLiteral("40104"));
    connect(okButton, &QPushButton::clicked, this, &DLGEXPORT::run);
    connect(backButton, &QPushButton::clicked, this, &QDialog::reject);
    auto* form = new QFormLayout;
    form->addRow(fromCp("Počáteční den"_cz), start_);
    form->addRow(fromCp("Konečný den"_cz), end_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {okButton, backButton, helpButton()}) buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(380, 150);
    long first = 0, last = 0;
    if (opened_ && attendance::historyDayRange(history_, first, last)) {
        start_->setText(fromCp(text::formatDateField(first)));
        end_->setText(fromCp(text::formatDateField(last)));
    }
}

void DLGEXPORT::run() {
    // Both dates are parsed from the fields before the batch runs under the wait cursor; the inner
    // block restores the cursor before any message box.
    const long start = text::parseDateField(toCp(start_->text()));
    const long end = text::parseDateField(toCp(end_->text()));
    attendance::BatchResult r;
    {
        WaitCursor wait;
        r = attendance::batchExport(history_, services_.application().panels.chosenType(), start, end);
    }
    // A failure to start the export is reported with its cause, if any, and the dialog stays open.
    if (r.failed) {
        platform::error("Nelze inicializovat export docházkových údajů."_cz + (r.cause.empty() ? "" : "\n" + r.cause));
        return;
    }
    if (r.stopped) {
        // Not done: no audit entry; the files of the range are written anew when it is repeated.
        platform::error(std::string("Export docházkových údajů nebyl dokončen."_cz) + "\n" + r.cause);
        return;
    }
    // The audit entry is written, and the dialog closes, only for a finished export.
    writeAudit("Export proveden");
    accept();
}

}  // namespace vrx::gui
