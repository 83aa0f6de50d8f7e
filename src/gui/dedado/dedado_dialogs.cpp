/*
 * Builds the service tool's login, table initialization and about dialogs. The login dialog hands
 * the typed name and password to the service tool and closes after one attempt, accepted only when
 * the tool reports success. The initialization dialog makes one check box per entry of the table
 * below: the private group gets the entries flagged private, the shared group the others. On
 * "Spustit" it collects the checked tables in that table's order and passes each progress line of
 * the run to its list. The about dialog is static text with an "OK" that accepts.
 */
#include "gui/dedado/dedado_dialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/operators/dialog_util.h"
#include "platform/messages.h"
#include "service/initialization.h"
#include "service/service_tool.h"
#include "text/cz.h"

namespace vrx::gui {

ServiceLoginDialog::ServiceLoginDialog(HelpFn help, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("login"));
    setModal(true);
    setWindowTitle(fromCp("Přihlášení do systému"_cz));
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("name"));
    // Name and password are each capped at 20 characters before they reach the login check.
    limitField(name_, 20);
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("password"));
    password_->setEchoMode(QLineEdit::Password);
    limitField(password_, 20);
    auto* yes = makeButton("Ano", "yes", this);
    auto* back = makeButton("Zpět"_cz, "back", this);
    auto* helpButton = makeButton("Nápověda"_cz, "help", this);
    // As the default button, "Ano" is also what Enter in either field presses, so Enter submits
    // the login.
    yes->setDefault(true);
    connect(yes, &QPushButton::clicked, this, &ServiceLoginDialog::confirm);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    // The help callback may be empty; then the button does nothing. Context 1 is the login page.
    connect(helpButton, &QPushButton::clicked, this, [help] {
        if (help) help(1);
    });
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(fromCp("Jméno :"_cz), this), 0, 0);
    grid->addWidget(name_, 0, 1);
    grid->addWidget(new QLabel(fromCp("Heslo :"), this), 1, 0);
    grid->addWidget(password_, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(yes);
    buttons->addWidget(back);
    buttons->addWidget(helpButton);
    grid->addLayout(buttons, 2, 0, 1, 2);
    name_->setMinimumWidth(180);
}

void ServiceLoginDialog::confirm() {
    // Both fields are converted back to the code page before the check; a failed login shows the
    // message and then rejects, so the caller gets a closed dialog either way.
    if (service::serviceTool().login(toCp(name_->text()), toCp(password_->text()))) {
        accept();
        return;
    }
    platform::messages().show("Informace", "Nejste oprávněn vstoupit do programu."_cz, platform::Icon::Error);
    reject();
}

namespace {
// One table the initialization can create anew: the check box caption, the object name its box is
// found by, the table passed on, and whether it belongs in the private group.
struct Choice {
    const char* caption;
    const char* objectName;
    service::InitTable table;
    bool priv;
};
// The order here sets both the order of the boxes on screen and the order of the tables in the
// list handed to the initialization.
const Choice kChoices[] = {
    {"Filtry", "filtry", service::InitTable::Filtry, true},      {"Audit", "audit", service::InitTable::Audit, false},
    {"Čtečky", "ctecky", service::InitTable::Ctecky, false},     {"Hesla", "hesla", service::InitTable::Hesla, false},
    {"Historie", "historie", service::InitTable::Histor, false}, {"Kódy", "kody", service::InitTable::Kody, false},
};
}  // namespace

InitializationDialog::InitializationDialog(HelpFn help, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("initialization"));
    setModal(true);
    setWindowTitle(fromCp("Inicializace databází"_cz));
    auto* privateGroup = new QGroupBox(fromCp("Privátní tabulky"_cz), this);
    auto* sharedGroup = new QGroupBox(fromCp("Společné tabulky"_cz), this);
    auto* privateBox = new QVBoxLayout(privateGroup);
    auto* sharedBox = new QVBoxLayout(sharedGroup);
    for (const Choice& c : kChoices) {
        // The captions are UTF-8 here: they go straight to the widget.
        auto* box = new QCheckBox(QString::fromUtf8(c.caption), c.priv ? privateGroup : sharedGroup);
        box->setObjectName(QString::fromLatin1(c.objectName));
        (c.priv ? privateBox : sharedBox)->addWidget(box);
    }
    // The stretch keeps the private box at the top of its group, which is shorter than the shared
    // one.
    privateBox->addStretch();
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("list"));
    list_->setFont(listFont());
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    // Wide enough for 30 'M' characters in the list font, and at least 150 pixels high.
    list_->setMinimumSize(QFontMetrics(list_->font()).horizontalAdvance(QString(30, QLatin1Char('M'))), 150);
    run_ = makeButton("Spustit", "run", this);
    auto* back = makeButton("Zpět"_cz, "back", this);
    auto* helpButton = makeButton("Nápověda"_cz, "help", this);
    connect(run_, &QPushButton::clicked, this, &InitializationDialog::start);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    connect(helpButton, &QPushButton::clicked, this, [help] {
        if (help) help(15);
    });
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(run_);
    buttons->addWidget(back);
    buttons->addWidget(helpButton);
    buttons->addStretch();
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(fromCp("Zaškrtněte tabulky, které se mají inicializovat."_cz), this), 0, 0, 1, 3);
    grid->addWidget(privateGroup, 1, 0);
    grid->addWidget(sharedGroup, 1, 1);
    // The button column spans rows 1 to 3, beside the groups, the "Průběh" label and the list.
    grid->addLayout(buttons, 1, 2, 3, 1);
    grid->addWidget(new QLabel(fromCp("Průběh"_cz), this), 2, 0, 1, 2);
    grid->addWidget(list_, 3, 0, 1, 2);
}

QCheckBox* InitializationDialog::box(const char* objectName) const {
    // Returns null for an unknown name. Every name in the table has a box made in the constructor,
    // so start always finds one.
    return findChild<QCheckBox*>(QString::fromLatin1(objectName));
}

void InitializationDialog::start() {
    // Each run starts with an empty progress list; when no box is checked, the empty selection is
    // still passed on.
    list_->clear();
    std::vector<service::InitTable> chosen;
    for (const Choice& c : kChoices) {
        if (box(c.objectName)->isChecked()) chosen.push_back(c.table);
    }
    (void)service::initializeTables(chosen, [this](const std::string& line) { list_->addItem(fromCp(line)); });
}

ServiceAboutDialog::ServiceAboutDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("about"));
    setModal(true);
    setWindowTitle(fromCp("O programu"));
    auto* box = new QVBoxLayout(this);
    auto* title = new QLabel(fromCp("VORAX - servisní nástroje"_cz), this);
    QFont f = title->font();
    f.setBold(true);
    // The title is bold and 1.3 times the label's usual point size.
    f.setPointSizeF(f.pointSizeF() * 1.3);
    title->setFont(f);
    box->addWidget(title);
    box->addWidget(
        new QLabel(fromCp("Nastavení adresářů, zálohy, obnova, indexování\na inicializace tabulek."_cz), this));
    auto* ok = makeButton("OK", "ok", this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    box->addLayout(row);
}

}  // namespace vrx::gui
