/*
 * Dialogs that read and erase the hardware buffer unit through a CONNECTED_LINE_READER, reporting
 * each step on a status line, in the full operating log (through addRecord) and, for most steps,
 * in the audit. Reading starts from "Pokračovat ve čtení" or "Zahájit čtení od začátku paměti",
 * which start the reader and the dialog's timer. Each tick runs one intake pass until the reader
 * reports its buffer empty; "Zastavit čtení" ends the reading early. While reading, readingButtons
 * leaves only the stop button enabled, reject refuses to close, and the destructor stops a reading
 * still under way. Erasing is one blocking call to the reader.
 */
#include "gui/settings/hw_buffer_dialogs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/station_services.h"
#include "operators/audit.h"
#include "serial/hw_buffer.h"
#include "text/cz.h"
#include "text/dates.h"
#include "text/strutil.h"

namespace vrx::gui {
namespace {

// Makes the sunken panel label named "status" that both dialogs use for their one-line progress
// text, converting the cp1250 text with fromCp.
QLabel* statusLine(const char* cp1250Text, QWidget* parent) {
    auto* l = new QLabel(fromCp(cp1250Text), parent);
    l->setObjectName(QStringLiteral("status"));
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    return l;
}

// Dates the log record with the connected device's current date when a device is set, else with
// today's date. The record's own text carries the wall-clock stamp from hwBufferRecord, so the two
// can differ when the device's clock does.
void addRecord(app::StationServices& services, const char* what) {
    app::APLIKACE& a = services.application();
    const long date = a.device ? a.device->currentDate() : text::today();
    services.operation().addRecord(date, hwBufferRecord(what), false);
}

void setStatus(QLabel* status, const char* cp1250Text) {
    status->setText(fromCp(cp1250Text));
    // Forces an immediate redraw because readFromStart and erase go straight into a blocking
    // reader call. Without it, the "started" text would not show until that call returned.
    status->repaint();
}

}  // namespace

// Builds the record from the time of the call, e.g. what "X" gives ">>>>> <formatted now> - X
// <<<<<".
std::string hwBufferRecord(const char* what) {
    return text::format(">>>>> %s - %s <<<<<", text::formatStamp(text::nowStamp()).c_str(), what);
}

// ---- read ----

HwBufferReadDialog::HwBufferReadDialog(app::StationServices& services, CONNECTED_LINE_READER& reader, QWidget* parent)
    : StationDialog(services, 82, parent), reader_(reader) {
    setObjectName(QStringLiteral("hwBufferRead"));
    setWindowTitle(fromCp("Čtení HW-bufferu"_cz));
    continue_ = makeButton("Pokračovat ve čtení"_cz, "continue", this);
    fromStart_ = makeButton("Zahájit čtení od začátku paměti"_cz, "fromStart", this);
    stop_ = makeButton("Zastavit čtení"_cz, "stop", this);
    back_ = makeButton("Zpět"_cz, "back", this);
    status_ = statusLine("Čekám na povel"_cz, this);
    // Nothing is being read when the dialog opens, so only the start buttons and "Zpět" are
    // usable.
    stop_->setEnabled(false);
    connect(continue_, &QPushButton::clicked, this, &HwBufferReadDialog::continueReading);
    connect(fromStart_, &QPushButton::clicked, this, &HwBufferReadDialog::readFromStart);
    connect(stop_, &QPushButton::clicked, this, &HwBufferReadDialog::stopReading);
    connect(back_, &QPushButton::clicked, this, &QDialog::reject);
    // Each tick both takes in data and checks whether the unit is empty, so this interval sets how
    // often that happens.
    timer_.setInterval(200);
    connect(&timer_, &QTimer::timeout, this, &HwBufferReadDialog::tick);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {continue_, fromStart_, stop_}) buttons->addWidget(b);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(back_);
    row->addWidget(helpButton());
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(status_);
    layout->addLayout(row);

    // In collection mode the main window's intake is stopped so that the dialog's ticks are the
    // only intake. Nothing in this file restarts it when the dialog closes.
    if (services.application().runMode == app::RunMode::Collection) services.stopIntake();
}

HwBufferReadDialog::~HwBufferReadDialog() {
    // The timer is active only during a reading, so this stops the reader only when the dialog
    // goes away mid-read.
    if (timer_.isActive()) reader_.stopReading();
}

void HwBufferReadDialog::reject() {
    // While reading, readingButtons has disabled "Zpět", so Esc and the window's close button are
    // ignored as well. The operator must stop the reading first.
    if (!back_->isEnabled()) return;
    QDialog::reject();
}

// With reading true, only "Zastavit čtení" is enabled; with false, every button except it is
// enabled.
void HwBufferReadDialog::readingButtons(bool reading) {
    continue_->setEnabled(!reading);
    fromStart_->setEnabled(!reading);
    back_->setEnabled(!reading);
    stop_->setEnabled(reading);
}

void HwBufferReadDialog::record(const char* what) {
    addRecord(services_, what);
}

// The log record and audit entry are written before the reader is started, and the timer starts
// right after, so the first intake pass comes 200 ms later.
void HwBufferReadDialog::continueReading() {
    readingButtons(true);
    setStatus(status_, "Zahájena komunikace s HW-bufferem"_cz);
    record("Zahájeno čtení HW-bufferu"_cz);
    writeAudit("%s", "Čtení HW-bufferu"_cz);
    reader_.startContinuousReading();
    timer_.start();
}

void HwBufferReadDialog::readFromStart() {
    readingButtons(true);
    setStatus(status_, "Zahájena komunikace s HW-bufferem"_cz);
    // Each step waits up to two seconds for the unit.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A failure here leaves the buttons in the reading state with no timer running. "Zastavit
    // čtení" then runs stopReading, which writes the "interrupted" records and re-enables the
    // other buttons.
    const bool ok = reader_.startFromBeginning();
    QApplication::restoreOverrideCursor();
    if (!ok) {
        // Only "Zastavit čtení" stays usable.
        setStatus(status_, "Komunikace s HW-bufferem selhala"_cz);
        record("Čtení HW-bufferu od začátku paměti selhalo"_cz);
        return;
    }
    // Unlike continueReading, the start is logged and audited only once the unit has confirmed the
    // move to the first record.
    record("Zahájeno čtení HW-bufferu od začátku paměti"_cz);
    setStatus(status_, "Ukazatel paměti bufferu byl nastaven na první záznam"_cz);
    writeAudit("%s", "Čtení HW-bufferu od začátku"_cz);
    timer_.start();
}

void HwBufferReadDialog::tick() {
    // Takes in what arrived since the last tick before checking for emptiness, so data from the
    // last interval is processed before the reading ends.
    services_.operation().intake(false);
    // While the reader still reports data, the reading goes on and nothing else changes.
    if (!reader_.bufferEmpty()) return;
    reader_.stopReading();
    timer_.stop();
    setStatus(status_, "HW-buffer byl úspěšně přečten"_cz);
    record("HW-buffer byl úspěšně přečten"_cz);
    writeAudit("%s", "HW-buffer byl úspěšně přečten"_cz);
    readingButtons(false);
}

void HwBufferReadDialog::stopReading() {
    // Stops the reader before the timer, so no further tick runs an intake pass against a reader
    // that is still running.
    reader_.stopReading();
    timer_.stop();
    setStatus(status_, "Čtení HW-bufferu bylo přerušeno uživatelem"_cz);
    record("Čtení HW-bufferu bylo přerušeno uživatelem"_cz);
    readingButtons(false);
    writeAudit("%s", "Čtení HW-bufferu bylo přerušeno uživatelem"_cz);
}

// ---- erase ----

HwBufferEraseDialog::HwBufferEraseDialog(app::StationServices& services, CONNECTED_LINE_READER& reader, QWidget* parent)
    : StationDialog(services, 83, parent), reader_(reader) {
    setObjectName(QStringLiteral("hwBufferErase"));
    setWindowTitle(fromCp("Mazání HW-bufferu"_cz));
    auto* warning =
        new QLabel(fromCp("Provedením mazání nenávratně zrušíte všechny informace obsažené v HW- bufferu."_cz), this);
    warning->setWordWrap(true);
    // Starts empty: no status is shown until "Smazat buffer" is pressed.
    status_ = statusLine("", this);
    erase_ = makeButton("Smazat buffer", "erase", this);
    auto* back = makeButton("Zpět"_cz, "back", this);
    connect(erase_, &QPushButton::clicked, this, &HwBufferEraseDialog::erase);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);

    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* b : {erase_, back, helpButton()}) row->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(warning);
    layout->addWidget(status_);
    layout->addLayout(row);

    if (services.application().runMode == app::RunMode::Collection) services.stopIntake();
}

void HwBufferEraseDialog::erase() {
    // The button stays disabled after success or failure alike, so each opening of the dialog
    // allows one erase attempt.
    erase_->setEnabled(false);
    setStatus(status_, "Zahájeno mazání HW-bufferu"_cz);
    // The wait cursor covers the blocking erase call and is restored before any result is
    // reported.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = reader_.erase();
    QApplication::restoreOverrideCursor();
    if (ok) {
        addRecord(services_, "HW-Buffer byl úspěšně smazán"_cz);
        setStatus(status_, "HW-Buffer byl úspěšně smazán"_cz);
        writeAudit("%s", "Mazání HW-bufferu"_cz);
    } else {
        addRecord(services_, "Mazání HW-bufferu selhalo"_cz);
        setStatus(status_, "Komunikace s HW-bufferem selhala"_cz);
    }
}

}  // namespace vrx::gui
