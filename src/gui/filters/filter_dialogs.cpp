/*
 * Builds three filter dialogs on StationDialog. DLGFILTRY lists the filters of a FilterList and
 * opens DLGFILTRDETAIL through its openDetail hook to add or change one, then refills the list.
 * DLGFILTRDETAIL loads one filter through a FilterEditor, edits its mask, colours, picture, sound,
 * program and flags, and saves it. DLGNASTFILTRY moves filter names between an available and a
 * selected vector and writes the selection; for the extract it also writes the time-window
 * options. All three take the caller's LogChanges by reference: DLGFILTRY clears it, and the
 * writes of all three set its flags.
 */
#include "gui/filters/filter_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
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
#include <algorithm>
#include <memory>

#include "app/station_services.h"
#include "app/strings.h"
#include "gui/alarms/alarms.h"
#include "gui/alarms/picture_preview.h"
#include "gui/frame/qtext.h"
#include "logs/deniky.h"
#include "logs/filtermgr.h"
#include "operators/audit.h"
#include "operators/list_search.h"
#include "operators/rights.h"
#include "platform/app_error.h"
#include "platform/messages.h"
#include "settings/inisoubor.h"
#include "text/cz.h"
#include "text/dates.h"

namespace vrx::gui {
namespace {

// The right index checked by mayWriteFilters; only the value operators::kRightWrite allows
// changes.
constexpr int kRightFilters = 10;  // 20111 "Tabulka filtrů provozních deníků"
// Caption of the first entry of the picture and sound boxes. chosen() turns it into an empty name,
// so a filter saved with it has no picture or sound.
const char* const kNone = "ŽÁDNÝ"_cz;

QPushButton* numbered(const char* caption, const char* number, QWidget* parent) {
    return makeButton(caption, number, parent);
}

// A colour sample. autoFillBackground makes the label paint its palette's Window colour, which
// showSwatches sets; the frame keeps a white sample visible against the dialog.
QLabel* swatch(QWidget* parent, const char* number) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(number));
    l->setFixedSize(48, 20);
    l->setAutoFillBackground(true);
    l->setFrameShape(QFrame::Box);
    return l;
}

// "Zpět" and "Nápověda" with their numbers, to the right of the given buttons.
QHBoxLayout* buttonRow(QDialog* dialog, std::initializer_list<QPushButton*> buttons, QPushButton* help) {
    auto* row = new QHBoxLayout;
    // The stretch pushes the given buttons, Zpět and help to the right edge.
    row->addStretch();
    for (QPushButton* b : buttons) row->addWidget(b);
    auto* back = numbered("Zpět"_cz, "40103", dialog);
    // Zpět rejects the dialog, so entries not yet written with the dialog's own button are
    // dropped.
    QObject::connect(back, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(back);
    // The help button belongs to the caller's dialog; here it only gets the shared number and its
    // place in the row.
    help->setObjectName(QStringLiteral("40104"));
    row->addWidget(help);
    return row;
}

QString programFilter() {
    // Two filters separated by ";;": program file types first, then all files. The first one is
    // the one offered when the chooser opens.
    return fromCp("Soubory (*.exe;*.com;*.bat;*.js;) (*.exe *.com *.bat *.js);;Všechny soubory (*)"_cz);
}

}  // namespace

bool mayWriteFilters(app::StationServices& services) {
    // Any other value, a read-only right included, makes the dialogs read-only: DLGFILTRY disables
    // adding and removing, and DLGFILTRDETAIL disables Zapsat.
    return services.rightValue(kRightFilters) == operators::kRightWrite;
}

// ---- "Filtry" ----

DLGFILTRY::DLGFILTRY(app::StationServices& services, filters::LogChanges& changes, QWidget* parent)
    : StationDialog(services, 12, parent), changes_(changes) {
    setObjectName(QStringLiteral("412"));
    setWindowTitle(fromCp("Filtry"));
    // If the table fails to open, refill does nothing, so the list stays empty and the count
    // blank.
    opened_ = list_.open();
    // Clears the caller's flags before anything is written, so after the dialog they tell only
    // what this session changed.
    changes_ = {};

    lines_ = new QListWidget(this);
    lines_->setObjectName(QStringLiteral("41503"));
    lines_->setFont(screenFont());
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("41505"));
    searchText_ = new QLineEdit(this);
    searchText_->setObjectName(QStringLiteral("41504"));
    limitField(searchText_, 20);

    auto* addButton = numbered("Přidat"_cz, "41202", this);
    auto* editButton = numbered("Opravit", "41201", this);
    auto* removeButton = numbered("Smazat", "41203", this);
    auto* searchButton = numbered("H", "41502", this);
    auto* back = numbered("Zpět"_cz, "40103", this);
    helpButton()->setObjectName(QStringLiteral("40104"));
    // Without the write right a filter can still be opened, but only to view it; the detail's
    // Zapsat is disabled there.
    if (!mayWriteFilters(services)) {
        addButton->setEnabled(false);
        removeButton->setEnabled(false);
        editButton->setText(fromCp("Zobrazit"));
    }
    connect(addButton, &QPushButton::clicked, this, &DLGFILTRY::add);
    connect(editButton, &QPushButton::clicked, this, &DLGFILTRY::edit);
    connect(lines_, &QListWidget::itemDoubleClicked, this, &DLGFILTRY::edit);
    connect(removeButton, &QPushButton::clicked, this, &DLGFILTRY::remove);
    connect(searchButton, &QPushButton::clicked, this, &DLGFILTRY::search);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);

    // The default detail is a modal dialog on the stack that shares this dialog's services, change
    // flags and sound player. If its editor could not open the table, the station's string 7 is
    // shown instead of the dialog.
    openDetail = [this](int mode, long position) {
        DLGFILTRDETAIL detail(services_, changes_, mode, position, this);
        detail.sound = sound;
        if (detail.tableOpen())
            detail.exec();
        else
            platform::error(app::stringTable(7));
    };

    // Headings of the list's columns.
    auto* headings =
        new QLabel(fromCp(std::string("Použít v  Jméno"_cz) + std::string(28, ' ') + "Obrázek/Zvuk/Alarm"_cz), this);
    // The 28 spaces place the second heading above its column; it lines up only because headings
    // and list use the same screen font.
    headings->setFont(screenFont());
    headings->setIndent(4);  // where the list draws its lines
    layoutListDialog(this, searchText_, searchButton, lines_, count_,
                     {addButton, editButton, removeButton, back, helpButton()});
    // layoutListDialog installs its own layout. When it is a grid, the list is taken out and put
    // back in a zero-spacing column below the headings at row 1, column 0, so the headings sit
    // directly on top of it.
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        // The headings go above the list.
        grid->removeWidget(lines_);
        auto* column = new QVBoxLayout;
        column->setSpacing(0);
        column->addWidget(headings);
        column->addWidget(lines_, 1);
        grid->addLayout(column, 1, 0);
    }
    resize(720, 400);
    // Fills the list and selects the first line once all widgets exist.
    refill(0);
}

void DLGFILTRY::refill(int selected) {
    if (!opened_) return;
    fillList(lines_, list_.lines(), selected);
    count_->setText(QString::number(list_.count()));
}

void DLGFILTRY::add() {
    // New filters open at position 0 in mode kNew. The new line's row is not known here, so the
    // first line is selected afterwards.
    openDetail(filters::FilterEditor::kNew, 0);
    refill(0);
}

void DLGFILTRY::edit() {
    // selectedLineOrBeep beeps and gives a negative row when nothing is selected.
    const int row = selectedLineOrBeep(lines_);
    if (row < 0) return;
    // List rows are 0-based and editor positions 1-based, so row 2 (the third line) opens position
    // 3. refill(row) then selects the same row again.
    openDetail(filters::FilterEditor::kChange, row + 1);
    refill(row);
}

void DLGFILTRY::remove() {
    const int row = selectedLineOrBeep(lines_);
    if (row < 0) return;
    // A refused confirmation or a failed removal leaves the list and the flags as they were.
    if (!confirmRemoval()) return;
    if (!list_.remove(row, changes_)) return;
    // lineAfterRemoval chooses the row to select from the removed row and the new count.
    refill(lineAfterRemoval(row, static_cast<int>(list_.count())));
}

void DLGFILTRY::search() {
    std::vector<std::string> lines;
    // The search runs over the texts as shown, converted back to the code page, and starts from
    // the current row.
    for (int i = 0; i < lines_->count(); ++i) lines.push_back(toCp(lines_->item(i)->text()));
    // The query is cut to its first 39 bytes in the code page, so a longer query searches only for
    // its beginning.
    const int found = searchList(lines, lines_->currentRow(), toCp(searchText_->text()).substr(0, 39));
    // A miss leaves the list and its selection untouched.
    if (found >= 0) refill(found);
}

// ---- "Filtr" ----

DLGFILTRDETAIL::DLGFILTRDETAIL(app::StationServices& services, filters::LogChanges& changes, int mode, long position,
                               QWidget* parent)
    : StationDialog(services, 13, parent), changes_(changes) {
    setObjectName(QStringLiteral("413"));
    setWindowTitle(fromCp("Filtr"));
    // mode and position come from DLGFILTRY. A failed open is only recorded here and the dialog is
    // still built; the caller checks tableOpen before exec.
    opened_ = editor_.open(mode, position);
    const filters::FilterFields& f = editor_.loaded();
    // The colours live in members rather than widgets, so the swatches, the chooser and write()
    // all use the same two values.
    foreground_ = f.foreground;
    background_ = f.background;

    mask_ = new QLineEdit(this);
    mask_->setObjectName(QStringLiteral("41301"));
    limitField(mask_, 120);
    foregroundSwatch_ = swatch(this, "41303");
    backgroundSwatch_ = swatch(this, "41302");
    auto* changeForeground = numbered("Změnit"_cz, "41305", this);
    auto* changeBackground = numbered("Změnit"_cz, "41304", this);
    picture_ = new QComboBox(this);
    picture_->setObjectName(QStringLiteral("41307"));
    soundList_ = new QComboBox(this);
    soundList_->setObjectName(QStringLiteral("41308"));
    auto* showPictureButton = numbered("Ukázat obrázek"_cz, "41402", this);
    auto* playButton = numbered("Přehrát zvuk"_cz, "41309", this);
    program_ = new QLineEdit(this);
    program_->setObjectName(QStringLiteral("41314"));
    limitField(program_, 259);
    auto* chooseButton = numbered("Vybrat", "41312", this);
    parameters_ = new QLineEdit(this);
    parameters_->setObjectName(QStringLiteral("41313"));
    limitField(parameters_, 254);
    repeat_ = new QCheckBox(fromCp("Zvuk cyklicky opakovat"), this);
    repeat_->setObjectName(QStringLiteral("41103"));
    alarm_ = new QCheckBox(fromCp("Vynést program na popředí"_cz), this);
    alarm_->setObjectName(QStringLiteral("41306"));
    upd_ = new QCheckBox(fromCp("Úplný provoz. deník"_cz), this);
    upd_->setObjectName(QStringLiteral("41311"));
    epd_ = new QCheckBox(fromCp("Extrakt provoz. deníku"_cz), this);
    epd_->setObjectName(QStringLiteral("41310"));
    type_ = new QButtonGroup(this);
    auto* plain = new QRadioButton(fromCp("Prostý text"_cz), this);
    plain->setObjectName(QStringLiteral("41317"));
    auto* wildcard = new QRadioButton(fromCp("Zástupné znaky (?, *)"_cz), this);
    wildcard->setObjectName(QStringLiteral("41316"));
    auto* regex = new QRadioButton(fromCp("Regulární výraz"_cz), this);
    regex->setObjectName(QStringLiteral("41315"));
    type_->addButton(plain, kMaskPlain);
    type_->addButton(wildcard, kMaskWildcard);
    type_->addButton(regex, kMaskRegex);
    auto* writeButton = numbered("Zapsat", "40303", this);
    // Without the write right the filter is shown but cannot be saved.
    writeButton->setEnabled(mayWriteFilters(services));

    // Packs the chosen colour as 0x00BBGGRR: red 255, green 128, blue 0 gives 0x0080FF. A
    // cancelled chooser returns an invalid colour, and colour stays as it was.
    chooseColour = [this](int& colour) {
        const QColor c = QColorDialog::getColor(winColor(colour), this);
        if (!c.isValid()) return false;
        colour = c.red() | c.green() << 8 | c.blue() << 16;
        return true;
    };
    chooseProgram = [this] {
        return QFileDialog::getOpenFileName(this, fromCp("Výběr programu"_cz), QString(), programFilter());
    };
    previewPicture = [this](const std::string& name) {
        DLGOBRAZEK preview(services_.application().soundDirectory_, name, this);
        preview.exec();
    };

    connect(changeForeground, &QPushButton::clicked, this, [this] { changeColour(true); });
    connect(changeBackground, &QPushButton::clicked, this, [this] { changeColour(false); });
    connect(showPictureButton, &QPushButton::clicked, this, &DLGFILTRDETAIL::showPicture);
    connect(playButton, &QPushButton::clicked, this, &DLGFILTRDETAIL::playSound);
    connect(chooseButton, &QPushButton::clicked, this, [this] {
        const QString path = chooseProgram();
        // A cancelled choice leaves the field unchanged. A longer path is cut to 259 characters,
        // the field's own limit.
        if (!path.isEmpty()) program_->setText(path.left(259));
    });
    connect(writeButton, &QPushButton::clicked, this, &DLGFILTRDETAIL::write);

    // Nine rows: mask, the two colours, picture, sound, program, parameters and the two check
    // boxes. The last widget in each row advances the row counter.
    auto* form = new QGridLayout;
    int row = 0;
    form->addWidget(new QLabel(fromCp("Maska"), this), row, 0);
    form->addWidget(mask_, row++, 1, 1, 3);
    form->addWidget(new QLabel(fromCp("Barva popředí"_cz), this), row, 0);
    form->addWidget(foregroundSwatch_, row, 1);
    form->addWidget(changeForeground, row++, 2);
    form->addWidget(new QLabel(fromCp("Barva pozadí"_cz), this), row, 0);
    form->addWidget(backgroundSwatch_, row, 1);
    form->addWidget(changeBackground, row++, 2);
    form->addWidget(new QLabel(fromCp("Bitmapa"), this), row, 0);
    form->addWidget(picture_, row, 1, 1, 2);
    form->addWidget(showPictureButton, row++, 3);
    form->addWidget(new QLabel(fromCp("Zvuk"), this), row, 0);
    form->addWidget(soundList_, row, 1, 1, 2);
    form->addWidget(playButton, row++, 3);
    form->addWidget(new QLabel(fromCp("Program"), this), row, 0);
    form->addWidget(program_, row, 1, 1, 2);
    form->addWidget(chooseButton, row++, 3);
    form->addWidget(new QLabel(fromCp("Parametry"), this), row, 0);
    form->addWidget(parameters_, row++, 1, 1, 3);
    form->addWidget(repeat_, row++, 1, 1, 3);
    form->addWidget(alarm_, row++, 1, 1, 3);

    auto* apply = new QGroupBox(fromCp("Aplikovat na:"), this);
    auto* applyLayout = new QVBoxLayout(apply);
    applyLayout->addWidget(upd_);
    applyLayout->addWidget(epd_);
    auto* typeBox = new QGroupBox(fromCp("Typ filtru"), this);
    auto* typeLayout = new QVBoxLayout(typeBox);
    for (QAbstractButton* b : type_->buttons()) typeLayout->addWidget(b);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(apply);
    boxes->addWidget(typeBox);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(boxes);
    layout->addLayout(buttonRow(this, {writeButton}, helpButton()));
    resize(560, 460);

    // The fields are filled after the layout and before the name checks below. This way each check
    // starts from the loaded picture and sound.
    mask_->setText(fromCp(f.mask));
    const std::string directory = services.application().soundDirectory_;
    fillMedia(picture_, filters::pictureFiles(directory), f.picture);
    fillMedia(soundList_, filters::soundFiles(directory), f.sound);
    program_->setText(fromCp(f.program));
    parameters_->setText(fromCp(f.parameters));
    repeat_->setChecked(f.repeat);
    alarm_->setChecked(f.alarm);
    upd_->setChecked(f.upd);
    epd_->setChecked(f.epd);
    // A stored type that matches none of the three ids leaves no button checked; write() then
    // saves kMaskPlain.
    if (QAbstractButton* b = type_->button(f.type)) b->setChecked(true);
    // A file whose name the table cannot hold is refused when chosen; the choice before stays.
    using NameProblem = std::string (*)(const std::string&);
    // The same check loop serves both boxes, each with its own name rule.
    for (const auto& [list, check] : {std::pair<QComboBox*, NameProblem>{picture_, &filters::pictureNameProblem},
                                      std::pair<QComboBox*, NameProblem>{soundList_, &filters::soundNameProblem}}) {
        QComboBox* const box = list;
        const NameProblem problem = check;
        // The last accepted index of this box, held in a shared_ptr so that the const lambda can
        // update it between calls. It starts at the entry fillMedia selected.
        auto before = std::make_shared<int>(box->currentIndex());
        // activated fires only on the user's choice, so setting the index back below does not run
        // the check again.
        connect(box, &QComboBox::activated, this, [this, box, problem, before](int index) {
            // The none entry gives an empty name, which the check also receives.
            const std::string refusal = problem(chosen(box));
            if (refusal.empty()) {
                *before = index;
                return;
            }
            platform::error(refusal);
            box->setCurrentIndex(*before);
        });
    }
    // Paints both samples with the loaded colours.
    showSwatches();
}

void DLGFILTRDETAIL::fillMedia(QComboBox* box, const std::vector<std::string>& files, const std::string& current) {
    // Rebuilt from scratch: the none entry first, then the directory's files in the given order.
    box->clear();
    box->addItem(fromCp(kNone));
    for (const std::string& name : files) box->addItem(fromCp(name));
    if (current.empty()) {
        box->setCurrentIndex(0);
        return;
    }
    // The entry that begins with the stored name; a file no longer in the directory stays chosen.
    for (int i = 1; i < box->count(); ++i) {
        // rfind(current, 0) == 0 tests for a prefix. A stored "ALARM" selects the first entry that
        // begins with it, such as "ALARM.WAV".
        if (toCp(box->itemText(i)).rfind(current, 0) == 0) {
            box->setCurrentIndex(i);
            return;
        }
    }
    // The stored name is appended as its own entry, so writing the filter unchanged keeps it.
    box->addItem(fromCp(current));
    box->setCurrentIndex(box->count() - 1);
}

std::string DLGFILTRDETAIL::chosen(QComboBox* box) const {
    const std::string name = toCp(box->currentText());
    // Index 0 (the none entry), -1 (an empty box) and an entry whose text equals kNone all give an
    // empty name.
    return box->currentIndex() <= 0 || name == kNone ? std::string() : name;
}

void DLGFILTRDETAIL::showSwatches() {
    for (auto [label, colour] :
         {std::pair{foregroundSwatch_, foreground_}, std::pair{backgroundSwatch_, background_}}) {
        QPalette pal = label->palette();
        // The Window role is the colour that autoFillBackground paints.
        pal.setColor(QPalette::Window, winColor(colour));
        label->setPalette(pal);
        label->update();
    }
}

void DLGFILTRDETAIL::changeColour(bool foreground) {
    // Works on a copy, so a cancelled chooser leaves the member untouched.
    int colour = foreground ? foreground_ : background_;
    if (!chooseColour(colour)) return;
    (foreground ? foreground_ : background_) = colour;
    showSwatches();
}

void DLGFILTRDETAIL::playSound() {
    const std::string name = chosen(soundList_);
    // Nothing chosen: an error, and nothing is played.
    if (name.empty()) {
        platform::error("Není vybrán soubor se zvukem."_cz);
        return;
    }
    // Without a player the button only beeps.
    if (!sound) {
        platform::messages().beep();
        return;
    }
    // The file is looked up in the application's sound directory.
    sound->play(multimediaPath(services_.application().soundDirectory_, name), false);
}

void DLGFILTRDETAIL::showPicture() {
    const std::string name = chosen(picture_);
    // Nothing chosen: an error, and no preview.
    if (name.empty()) {
        platform::error("Není vybrán soubor s obrázkem."_cz);
        return;
    }
    previewPicture(name);
}

void DLGFILTRDETAIL::write() {
    // Each field is read back from the widgets. Picture and sound go in as empty names when the
    // none entry is chosen.
    filters::FilterFields f;
    f.mask = toCp(mask_->text());
    f.foreground = foreground_;
    f.background = background_;
    f.picture = chosen(picture_);
    f.sound = chosen(soundList_);
    f.program = toCp(program_->text());
    f.parameters = toCp(parameters_->text());
    f.repeat = repeat_->isChecked();
    f.alarm = alarm_->isChecked();
    f.upd = upd_->isChecked();
    f.epd = epd_->isChecked();
    f.type = type_->checkedId() < 0 ? kMaskPlain : type_->checkedId();
    // Only SaveResult::Saved closes the dialog; any other result keeps it open with the entries as
    // typed. changes_ goes along so that the save can set the flags.
    if (editor_.save(f, changes_) == filters::FilterEditor::SaveResult::Saved) accept();
}

// ---- "Nastavení úplného provozního deníku" and "Nastavení extraktu provozního deníku" ----

DLGNASTFILTRY::DLGNASTFILTRY(app::StationServices& services, int scope, filters::LogChanges& changes, QUIETLOG* epdLog,
                             QWidget* parent)
    : StationDialog(services, scope == kScopeUpd ? 8 : 9, parent),
      scope_(scope),
      selection_(scope),
      changes_(changes),
      epdLog_(epdLog) {
    const bool extract = scope == kScopeEpd;
    // Thrown before any widget is built, so the caller never receives a half-built dialog.
    if (!selection_.open()) throw AppError{7};
    if (!extract && selection_.count() == 0) throw AppError{24};
    filters::EpdOptions options;
    // For the full log, options stays default-constructed and is never read.
    if (extract) {
        TABHISTOR histor;
        if (!histor.open(0, 0, 0)) throw AppError{8};
        options = filters::readEpdOptions(settings(), histor);
    }
    // One class serves both dialogs: the scope picks the number, the title, the dialog id passed
    // to StationDialog and the extract-only controls.
    setObjectName(QString::number(extract ? 410 : 409));
    setWindowTitle(
        fromCp(extract ? "Nastavení extraktu provozního deníku"_cz : "Nastavení úplného provozního deníku"_cz));

    availableList_ = new QListWidget(this);
    availableList_->setObjectName(QStringLiteral("41001"));
    selectedList_ = new QListWidget(this);
    selectedList_->setObjectName(QStringLiteral("41002"));
    for (QListWidget* l : {availableList_, selectedList_}) l->setFont(screenFont());
    auto* one = numbered(">", "41202", this);
    auto* all = numbered(">>", "41003", this);
    auto* back = numbered("<", "41203", this);
    auto* allBack = numbered("<<", "41004", this);
    auto* writeButton = numbered("Zapsat", "40303", this);
    // The single moves act on the current row of their source list; the double arrows move
    // everything.
    connect(one, &QPushButton::clicked, this, [this] { move(true, false); });
    connect(all, &QPushButton::clicked, this, [this] { move(true, true); });
    connect(back, &QPushButton::clicked, this, [this] { move(false, false); });
    connect(allBack, &QPushButton::clicked, this, [this] { move(false, true); });
    connect(availableList_, &QListWidget::itemDoubleClicked, this, [this] { move(true, false); });
    connect(selectedList_, &QListWidget::itemDoubleClicked, this, [this] { move(false, false); });
    connect(writeButton, &QPushButton::clicked, this, &DLGNASTFILTRY::write);

    auto* moves = new QVBoxLayout;
    moves->addStretch();
    for (QPushButton* b : {one, all, back, allBack}) moves->addWidget(b);
    moves->addStretch();
    auto* lists = new QGridLayout;
    lists->addWidget(new QLabel(fromCp("Dostupné filtry"_cz), this), 0, 0);
    lists->addWidget(new QLabel(fromCp("Vybrané filtry"_cz), this), 0, 2);
    lists->addWidget(availableList_, 1, 0);
    lists->addLayout(moves, 1, 1);
    lists->addWidget(selectedList_, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);

    // Only the extract gets the time window. For the full log the four pointers stay null, and
    // write() returns before it reads them.
    if (extract) {
        useWindow_ = new QCheckBox(fromCp("Použít časové okno "_cz), this);
        useWindow_->setObjectName(QStringLiteral("41005"));
        onlyMatching_ = new QCheckBox(fromCp("Zobrazit pouze záznamy vyhovující filtrům"_cz), this);
        onlyMatching_->setObjectName(QStringLiteral("41008"));
        from_ = new QLineEdit(this);
        from_->setObjectName(QStringLiteral("41006"));
        to_ = new QLineEdit(this);
        to_->setObjectName(QStringLiteral("41007"));
        // Ten characters hold a dd/mm/rrrr date.
        for (QLineEdit* e : {from_, to_}) limitField(e, 10);
        auto* window = new QFormLayout;
        window->addRow(useWindow_);
        window->addRow(fromCp("Od data ( dd/mm/rrrr )"), from_);
        window->addRow(fromCp("Do data ( dd/mm/rrrr )"), to_);
        window->addRow(onlyMatching_);
        layout->addLayout(window);
        useWindow_->setChecked(options.useWindow);
        onlyMatching_->setChecked(options.onlyMatching);
        from_->setText(fromCp(text::formatDateField(options.fromDay)));
        to_->setText(fromCp(text::formatDateField(options.toDay)));
    }
    layout->addLayout(buttonRow(this, {writeButton}, helpButton()));
    resize(620, extract ? 480 : 380);

    // Fills both vectors from the stored selection of this scope.
    selection_.load(available_, selected_);
    (extract ? changes_.epd : changes_.upd) = false;
    refill(0, 0);
}

void DLGNASTFILTRY::refill(int availableRow, int selectedRow) {
    fillList(availableList_, available_, availableRow);
    fillList(selectedList_, selected_, selectedRow);
}

void DLGNASTFILTRY::move(bool toSelected, bool all) {
    auto& from = toSelected ? available_ : selected_;
    auto& to = toSelected ? selected_ : available_;
    QListWidget* source = toSelected ? availableList_ : selectedList_;
    QListWidget* target = toSelected ? selectedList_ : availableList_;
    int sourceRow = source->currentRow();
    if (all) {
        // With everything moved, sourceRow -1 leaves the emptied source list without a selection.
        filters::moveAll(from, to);
        sourceRow = -1;
    } else {
        // A single move needs a current row in the source.
        if (sourceRow < 0) return;
        // moveEntry returns the row to select in the source after the entry has left it.
        sourceRow = filters::moveEntry(from, to, sourceRow);
    }
    // The target keeps its current row, or selects its first row when it had none.
    const int targetRow = std::max(target->currentRow(), 0);
    // refill takes the available row first, so the arguments swap with the direction. When moving
    // back, the selected list is the source and its row goes second.
    if (toSelected)
        refill(sourceRow, targetRow);
    else
        refill(targetRow, sourceRow);
}

void DLGNASTFILTRY::write() {
    // The filter selection is written first. If that fails, the dialog stays open and no flag is
    // set.
    if (!selection_.write(selected_)) {
        platform::error("Nastavení filtrů nelze zapsat do tabulky FILTRY."_cz);
        return;
    }
    if (scope_ == kScopeUpd) {
        // The full log needs only its filters, so the dialog closes here.
        changes_.upd = true;
        (void)writeAudit("%s", "Změna nastavení ÚPD"_cz);
        accept();
        return;
    }
    filters::EpdOptions o;
    o.useWindow = useWindow_->isChecked();
    o.onlyMatching = onlyMatching_->isChecked();
    o.fromDay = text::parseDateField(toCp(from_->text()));
    o.toDay = text::parseDateField(toCp(to_->text()));
    // If the options fail, the flag is still set because the filters were already written. The
    // extract is then rebuilt with the old options, and the dialog stays open.
    if (!filters::writeEpdOptions(settings(), o)) {
        // The filters are chosen; the options could not be kept: the extract is rebuilt with the
        // filters and its options as they were.
        changes_.epd = true;
        platform::error("Nastavení extraktu nelze zapsat do souboru VORAX.INI."_cz);
        return;
    }
    // The open extract log, when given, takes the options at once; the days are narrowed to int
    // for SetOptions.
    if (epdLog_)
        epdLog_->SetOptions(o.onlyMatching, o.useWindow, static_cast<int>(o.fromDay), static_cast<int>(o.toDay));
    changes_.epd = true;
    (void)writeAudit("%s", "Změna nastavení EPD"_cz);
    accept();
}

}  // namespace vrx::gui
