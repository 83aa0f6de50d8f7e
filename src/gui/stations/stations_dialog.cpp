/*
 * Shows the stations connected to the shared login table and lets an operator with the write right
 * disconnect one. The constructor opens the station list once, marks the caller's own station and
 * builds the widgets. Disconnecting and searching both end in refill, which redraws the lines and
 * their count from the list. refill does nothing when the table did not open. runStationsCommand
 * turns a failed open into an AppError instead of showing an empty dialog.
 */
#include "gui/stations/stations_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/station_services.h"
#include "operators/list_search.h"
#include "platform/app_error.h"
#include "platform/messages.h"
#include "text/cz.h"

namespace vrx::gui {
namespace {
constexpr int kErrorRegistry = 26;  // "Nelze otevřít tabulku LOGIN"
constexpr size_t kSearchChars = 38;
}  // namespace

StationsDialog::StationsDialog(app::StationServices& services, QWidget* parent) : StationDialog(services, 79, parent) {
    setObjectName(QStringLiteral("stations"));
    setWindowTitle(fromCp("Správa připojených stanic"_cz));
    opened_ = list_.open();
    list_.setOwnStation(services.application().computerName, services.application().hostName);

    lines_ = new QListWidget(this);
    lines_->setObjectName(QStringLiteral("list"));
    lines_->setFont(listFont());
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("count"));
    searchText_ = new QLineEdit(this);
    searchText_->setObjectName(QStringLiteral("searchText"));
    limitField(searchText_, 20);
    auto* searchButton = makeButton("H", "search", this);
    disconnect_ = makeButton("Odpojit", "disconnect", this);
    auto* back = makeButton("Zpět"_cz, "back", this);
    // Only the write right for stations enables the button. The double-click handler checks the
    // same button, so a read-only operator cannot disconnect either way.
    disconnect_->setEnabled(services.rightValue(operators::kRightStations) == operators::kRightWrite);

    connect(disconnect_, &QPushButton::clicked, this, &StationsDialog::disconnectStation);
    connect(lines_, &QListWidget::itemDoubleClicked, this, [this] {
        if (disconnect_->isEnabled()) disconnectStation();
    });
    connect(searchButton, &QPushButton::clicked, this, &StationsDialog::search);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);

    layoutListDialog(this, searchText_, searchButton, lines_, count_, {disconnect_, back, helpButton()});
    resize(520, 320);

    refill(0);
}

void StationsDialog::refill(int selected) {
    // Without an open table, the lines and the count keep whatever they showed before.
    if (!opened_) return;
    fillList(lines_, list_.lines(), selected);
    count_->setText(QString::number(list_.count()));
}

void StationsDialog::disconnectStation() {
    // A negative row means no line is selected, so there is nothing to ask about or disconnect.
    const int row = selectedLineOrBeep(lines_);
    if (row < 0) return;
    platform::messages().beep();
    if (!platform::messages().ask("Dotaz", "Odpojit uživatele ?"_cz)) return;
    // The station and operator of the line go, wherever other stations' logins and logouts have
    // moved their record meanwhile. A failing deletion leaves the record; the list is filled anew
    // in any case.
    const stations::StationList::Disconnect result = list_.disconnect(row);
    // lineAfterRemoval chooses the new selection from the removed row and the count left after the
    // disconnect.
    refill(lineAfterRemoval(row, static_cast<int>(list_.count())));
    if (result == stations::StationList::Disconnect::Gone)
        platform::information("Vybraná stanice již není připojena. Seznam stanic je obnoven."_cz);
}

void StationsDialog::search() {
    std::vector<std::string> lines;
    // The search runs over the lines exactly as shown, converted back from Qt strings with toCp.
    for (int i = 0; i < lines_->count(); ++i) lines.push_back(toCp(lines_->item(i)->text()));
    std::string wanted = toCp(searchText_->text());
    // Only the first kSearchChars (38) bytes of the wanted text take part in the search.
    if (wanted.size() > kSearchChars) wanted.resize(kSearchChars);
    // The search starts from the current row, so repeated searches can move on from the last
    // match.
    const int found = searchList(lines, lines_->currentRow(), wanted);
    // With no match, the list and its selection stay untouched.
    if (found >= 0) refill(found);
}

void runStationsCommand(QWidget* parent, app::StationServices& services) {
    if (refusedInViewingMode(services)) return;
    StationsDialog dialog(services, parent);
    // A dialog whose table failed to open is never shown; the command fails with the LOGIN error
    // number instead.
    if (!dialog.tableOpen()) throw AppError{kErrorRegistry};
    dialog.exec();
}

}  // namespace vrx::gui
