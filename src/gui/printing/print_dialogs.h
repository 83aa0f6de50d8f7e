#pragma once
// The print dialogs: "Nastavení tisku" (408), "Tisk deníku" (425), "Tisk databází" (406) and
// "Volba výstupního zařízení" (423), the commands that open them, and the start of VoraxTisk.
#include <QString>
#include <array>
#include <functional>
#include <string>

#include "gui/operators/dialog_util.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace vrx::gui {

class LOGOKNO;

// Starts the report program "VoraxTisk" without arguments and without waiting: the one beside this
// program first, else the one on the PATH. Its environment names the main window that its preview
// opens in front of (platform::kReportOwnerWindow). False, with the reason in `error`, when it
// cannot start.
[[nodiscard]] bool startReportProgram(std::string& error);

// ---- "Nastavení tisku" (408) ----
class DLGNASTTISK : public StationDialog {
    Q_OBJECT
  public:
    DLGNASTTISK(app::StationServices& services, QWidget* parent = nullptr);

    // The save-file dialog of "Volba souboru" and the printer set-up of "Volba tiskárny"; tests set
    // their own. The printer chooser gives the printer's name and port, or false when cancelled.
    using FileChooser = std::function<QString(QWidget* parent, const QString& current)>;
    using PrinterChooser = std::function<bool(QWidget* parent, QString& name, QString& port)>;
    void setFileChooser(FileChooser f) { fileChooser_ = std::move(f); }
    void setPrinterChooser(PrinterChooser p) { printerChooser_ = std::move(p); }

  private:
    void chooseFile();
    void choosePrinter();
    void write();
    void showPrinter();

    QRadioButton *printer_, *disk_, *online_, *offline_, *lineMode_, *pageMode_;
    QLineEdit *file_, *printerField_, *linePrinter_, *lines_;
    std::string printerName_, port_;
    FileChooser fileChooser_;
    PrinterChooser printerChooser_;
};

// ---- "Volba výstupního zařízení" (423) ----
class DLGTISK : public StationDialog {
    Q_OBJECT
  public:
    DLGTISK(app::StationServices& services, QWidget* parent = nullptr);
    // How the report program is started (tests replace it); false leaves the dialog open.
    using ReportStarter = std::function<bool(std::string& error)>;
    void setReportStarter(ReportStarter s) { starter_ = std::move(s); }
    // The starter every new output dialog takes (tests).
    static void setDefaultReportStarter(ReportStarter s);

  private:
    void print();
    QRadioButton *monitor_, *printer_, *disk_;
    QLineEdit* file_;
    ReportStarter starter_;
};

// ---- "Tisk deníku" (425) ----
// The five log windows, in the order of the dialog's choices: full operating log, extract, audit,
// archive of the full operating log, archive of the audit; nullptr where a window is not open.
using LogWindowSet = std::array<LOGOKNO*, 5>;

class DLGTISKDEN : public StationDialog {
    Q_OBJECT
  public:
    // `windows` gives the open windows at the moment of asking; `openFullLog` opens the full
    // operating log's window when it is closed (its whole content is printed from it).
    DLGTISKDEN(app::StationServices& services, std::function<LogWindowSet()> windows,
               std::function<LOGOKNO*()> openFullLog, QWidget* parent = nullptr);

  private:
    void print();
    std::array<QRadioButton*, 5> logs_{};
    QRadioButton *whole_, *page_;
    std::function<LogWindowSet()> windows_;
    std::function<LOGOKNO*()> openFullLog_;
};

// ---- "Tisk databází" (406) ----
class DLGTISKDB : public StationDialog {
    Q_OBJECT
  public:
    DLGTISKDB(app::StationServices& services, QWidget* parent = nullptr);

  private:
    void print();
    QCheckBox *codes_, *filters_, *readers_;
};

// The commands: 20122 "Tisk deníků", 20123 "Tisk tabulek", 20124 "Nastavení tisku".
void runPrintLogsCommand(QWidget* parent, app::StationServices& services, std::function<LogWindowSet()> windows,
                         std::function<LOGOKNO*()> openFullLog);
void runPrintTablesCommand(QWidget* parent, app::StationServices& services);
void runPrintSettingsCommand(QWidget* parent, app::StationServices& services);

}  // namespace vrx::gui
