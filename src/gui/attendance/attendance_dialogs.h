#pragma once
// The attendance dialogs: card users and event codes ("Kódy", "Definice kódu"), readers
// ("Čtečky", "Definice čtečky"), presence ("Evidence přítomnosti", "Úprava evidence přítomnosti"),
// the export settings ("Nastavení exportu") and the batch export ("Provedení exportu").
#include <functional>
#include <memory>
#include <vector>

#include "attendance/code_tables.h"
#include "attendance/export_settings.h"
#include "attendance/presence.h"
#include "db/tables.h"
#include "gui/operators/dialog_util.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QTimer;

namespace vrx::gui {

// "Kódy" (417).
class DLGKODY : public StationDialog {
    Q_OBJECT
  public:
    explicit DLGKODY(app::StationServices& services, QWidget* parent = nullptr);
    bool tableOpen() const { return opened_; }
    // "Definice kódu" for mode 1 (new) or 3 (the 1-based position); tests replace it.
    std::function<void(int mode, long position)> openDetail;

  private:
    void refill(int selected);
    void add();
    void edit();
    void remove();
    void search();
    void exportPersons();
    void back();

    attendance::CodeList list_;
    bool opened_ = false;
    int maximum_ = 0;
    QComboBox* order_;
    QListWidget* lines_;
    QLabel* count_;
    QLineEdit* searchText_;
    QCheckBox* insertNames_;
};

// "Definice kódu" (418).
class DLGKODDETAIL : public StationDialog {
    Q_OBJECT
  public:
    DLGKODDETAIL(app::StationServices& services, int mode, long position, int order, QWidget* parent = nullptr);
    bool tableOpen() const { return opened_; }

  private:
    void kindChanged();
    void write();

    attendance::CodeEditor editor_;
    bool opened_ = false;
    QComboBox* code_;
    QRadioButton *person_, *eventCode_, *arrival_, *departure_;
    QLineEdit *firstName_, *surname_, *card_, *personNumber_, *description_, *eventNumber_;
};

// "Čtečky" (432).
class DLGCTECKY : public StationDialog {
    Q_OBJECT
  public:
    explicit DLGCTECKY(app::StationServices& services, QWidget* parent = nullptr);
    bool tableOpen() const { return opened_; }
    // "Definice čtečky" for a new reader (0) or the 1-based position; tests replace it.
    std::function<void(long position)> openDetail;

  private:
    void refill(int selected);
    void edit();
    void remove();
    void search();

    attendance::ReaderList list_;
    bool opened_ = false;
    QListWidget* lines_;
    QLabel* count_;
    QLineEdit* searchText_;
};

// "Definice čtečky" (433).
class DLGCTECKADETAIL : public StationDialog {
    Q_OBJECT
  public:
    DLGCTECKADETAIL(app::StationServices& services, long position, QWidget* parent = nullptr);
    bool tableOpen() const { return opened_; }

  private:
    void write();

    attendance::ReaderEditor editor_;
    bool opened_ = false;
    QLineEdit *number_, *description_;
    QCheckBox* attendance_;
    QButtonGroup* purpose_;
};

// "Evidence přítomnosti" (422).
class DLGEVID : public StationDialog {
    Q_OBJECT
  public:
    explicit DLGEVID(app::StationServices& services, QWidget* parent = nullptr);
    bool tableOpen() const { return opened_; }
    // The correction dialog for the 1-based position in the chosen order; tests replace it.
    std::function<void(int orderIndex, long position)> openCorrection;
    // Timer 7 ticked.
    void timerTick();
    QTimer* timer() const { return timer_; }

  private:
    void fill(int selected);
    void refreshInPlace();
    void search();
    void edit();
    void orderChanged(int entry);
    void back();
    int intervalSeconds() const;
    // Commands stop the timer before they act and start it again with the interval afterwards.
    void restartTimer();

    attendance::PresenceList list_;
    bool opened_ = false;
    std::vector<std::string> lines_;
    QComboBox* order_;
    QListWidget* list_widget_;
    QLabel *persons_, *present_;
    QLineEdit *searchText_, *interval_;
    QCheckBox* auto_;
    QTimer* timer_;
};

// "Úprava evidence přítomnosti" (431).
class DLGEVIDETAIL : public StationDialog {
    Q_OBJECT
  public:
    DLGEVIDETAIL(app::StationServices& services, int orderIndex, long position, QWidget* parent = nullptr);
    bool tableOpen() const { return opened_; }
    // The string-table number of the table that could not be opened (6 or 28).
    int failedTable() const { return failedTable_; }

  private:
    void write();

    attendance::PresenceCorrection correction_;
    bool opened_ = false;
    int failedTable_ = 0;
    QComboBox *reason_, *reader_;
    QCheckBox* present_;
};

// "Nastavení exportu" (404).
class DLGNASTEXPORT : public StationDialog {
    Q_OBJECT
  public:
    explicit DLGNASTEXPORT(app::StationServices& services, QWidget* parent = nullptr);

  private:
    void showDirectory(const std::string& path);
    void pick();
    void write();

    QCheckBox *online_, *scramble_, *buffer_;
    QRadioButton *resort_, *powerkey_, *ansi_, *latin2_, *oneReader_, *twoReaders_, *byDays_, *byMonths_;
    QLineEdit* directory_;
    QListWidget* picker_;
    std::string pickerPath_;
};

// "Provedení exportu" (419), titled "Export pro vyhodnocení docházky".
class DLGEXPORT : public StationDialog {
    Q_OBJECT
  public:
    explicit DLGEXPORT(app::StationServices& services, QWidget* parent = nullptr);
    bool tableOpen() const { return opened_; }

  private:
    void run();

    TABHISTOR history_;
    bool opened_ = false;
    QLineEdit *start_, *end_;
};

}  // namespace vrx::gui
