/*
 * Two modal dialogs over the acknowledgement records. DLGPOTVRZENI reads every entry through
 * operators::readAcknowledgements and shows one line per entry with their count. It hands the
 * selected entry to a replaceable editor, by default DLGDUVOD, which writes the reason and the
 * false-alarm mark for that entry's number. After each edit the list is read again, and printing
 * fills the PROHL view table before the print dialog opens. runAcknowledgementsCommand shows the
 * list only when the first read succeeded.
 */
#include "gui/acknowledgements/acknowledgement_dialogs.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "db/tables.h"
#include "gui/printing/print_dialogs.h"
#include "platform/messages.h"
#include "printing/view_print.h"
#include "text/cz.h"
#include "text/strutil.h"

namespace vrx::gui {

constexpr int kHelpList = 92;
constexpr int kHelpReason = 93;

// ---- "Důvod potvrzení" (442) ----

DLGDUVOD::DLGDUVOD(app::StationServices& services, const TABPOTVRZ::Record& entry, QWidget* parent)
    : StationDialog(services, kHelpReason, parent), number_(entry.Cislo) {
    // The dialog and its widgets are named by numeric strings; the shared buttons reuse the same
    // names in both dialogs.
    setObjectName(QStringLiteral("442"));
    setWindowTitle(fromCp("Důvod potvrzení"_cz));
    auto* what = new QLabel(fromCp(text::format("Záznam %d, filtr %s, %s %s"_cz, entry.Zaznam, entry.Filtr.c_str(),
                                                operators::ackKindName(entry.Zpusob), entry.Operator.c_str())),
                            this);
    what->setObjectName(QStringLiteral("44201"));
    what->setWordWrap(true);
    reason_ = new QLineEdit(this);
    reason_->setObjectName(QStringLiteral("44202"));
    // The field accepts no more characters than the table's reason column holds.
    limitField(reason_, static_cast<int>(TABPOTVRZ::kReasonChars));
    reason_->setText(fromCp(entry.Duvod));
    falseAlarm_ = new QCheckBox(fromCp("Planý poplach"_cz), this);
    falseAlarm_->setObjectName(QStringLiteral("44203"));
    falseAlarm_->setChecked(entry.Plany);
    auto* write = makeButton("Zapsat", "40102", this);
    auto* back = makeButton("Zpět"_cz, "40103", this);
    helpButton()->setObjectName(QStringLiteral("40104"));
    connect(write, &QPushButton::clicked, this, &DLGDUVOD::write);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(what);
    layout->addWidget(new QLabel(fromCp("Důvod"_cz), this));
    layout->addWidget(reason_);
    layout->addWidget(falseAlarm_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {write, back, helpButton()}) buttons->addWidget(b);
    layout->addLayout(buttons);
    resize(460, sizeHint().height());
}

void DLGDUVOD::write() {
    std::string error;
    // Text goes back to Windows-1250 before it is stored. On failure the error is shown and the
    // dialog stays open with the operator's input, and only a successful write closes it.
    if (!operators::setAcknowledgementReason(number_, toCp(reason_->text()), falseAlarm_->isChecked(), error)) {
        platform::error(error);
        return;
    }
    accept();
}

// ---- "Potvrzení alarmů" (441) ----

DLGPOTVRZENI::DLGPOTVRZENI(app::StationServices& services, QWidget* parent)
    : StationDialog(services, kHelpList, parent) {
    setObjectName(QStringLiteral("441"));
    setWindowTitle(fromCp("Potvrzení alarmů"_cz));
    auto* heading = new QLabel(fromCp(operators::acknowledgementHeading()), this);
    heading->setObjectName(QStringLiteral("44104"));
    heading->setFont(listFont());
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("44101"));
    list_->setFont(listFont());
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("44102"));
    auto* reason = makeButton("Důvod"_cz, "44103", this);
    auto* print = makeButton("Tisknout", "42705", this);
    auto* back = makeButton("Zpět"_cz, "40103", this);
    helpButton()->setObjectName(QStringLiteral("40104"));
    connect(reason, &QPushButton::clicked, this, &DLGPOTVRZENI::editReason);
    connect(list_, &QListWidget::itemDoubleClicked, this, &DLGPOTVRZENI::editReason);
    connect(print, &QPushButton::clicked, this, &DLGPOTVRZENI::print);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    // Default editor: the modal reason dialog. setReasonEditor can replace it, and editReason
    // calls whichever one is set.
    editor_ = [this](const TABPOTVRZ::Record& entry) {
        DLGDUVOD d(services_, entry, this);
        d.exec();
    };

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(list_, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(fromCp("Počet záznamů"_cz), this));
    row->addWidget(count_);
    row->addStretch();
    for (QPushButton* b : {reason, print, back, helpButton()}) row->addWidget(b);
    layout->addLayout(row);
    resize(900, 420);

    std::string error;
    // When the table cannot be read the constructor stops here with an empty list; opened() then
    // reports false and runAcknowledgementsCommand does not show the dialog.
    opened_ = operators::readAcknowledgements(entries_, error);
    if (!opened_) {
        platform::error(error);
        return;
    }
    // Selects the newest entry, the last one read.
    refill(static_cast<int>(entries_.size()) - 1);
}

void DLGPOTVRZENI::refill(int selected) {
    std::vector<std::string> lines;
    for (const auto& e : entries_) lines.push_back(operators::acknowledgementLine(e));
    fillList(list_, lines, selected);
    count_->setText(QString::number(entries_.size()));
}

void DLGPOTVRZENI::editReason() {
    // With no line selected the helper returns a negative row and nothing opens.
    const int row = selectedLineOrBeep(list_);
    if (row < 0) return;
    editor_(entries_[static_cast<size_t>(row)]);
    std::string error;
    // The editor writes through operators and not into entries_, so the whole list is read again
    // whether the entry was saved or not. Reading it again also shows changes made elsewhere.
    if (!operators::readAcknowledgements(entries_, error)) {
        platform::error(error);
        return;
    }
    // Keeps the edited row selected after the list is rebuilt.
    refill(row);
}

void DLGPOTVRZENI::print() {
    TABPROHL prohl;
    if (!prohl.open(0, 1, 1)) {
        platform::error("Nelze otevřít tabulku PROHL"_cz);
        return;
    }
    const bool filled = printing::fillView(prohl, operators::acknowledgementPrintLines(entries_));
    // The view table is closed before the print dialog opens, and also when filling failed; the
    // print dialog opens only after a successful fill.
    prohl.close();
    if (!filled) return;
    DLGTISK output(services_, this);
    output.exec();
}

void runAcknowledgementsCommand(QWidget* parent, app::StationServices& services) {
    DLGPOTVRZENI d(services, parent);
    // A failed read was already reported by the constructor.
    if (d.opened()) d.exec();
}

}  // namespace vrx::gui
