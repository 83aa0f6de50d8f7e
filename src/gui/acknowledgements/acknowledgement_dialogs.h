#pragma once
// "Potvrzení alarmů" (441): who confirmed or silenced which alarm, when and how long after it came,
// with the reason and the false-alarm mark; "Důvod potvrzení" (442) adds those to one entry. The
// list prints through the view table like the other tables.
#include <vector>

#include "gui/operators/dialog_util.h"
#include "operators/acknowledgement.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace vrx::gui {

// ---- "Důvod potvrzení" (442) ----
class DLGDUVOD : public StationDialog {
    Q_OBJECT
  public:
    DLGDUVOD(app::StationServices& services, const TABPOTVRZ::Record& entry, QWidget* parent = nullptr);

  private:
    void write();
    int number_;
    QLineEdit* reason_;
    QCheckBox* falseAlarm_;
};

// ---- "Potvrzení alarmů" (441) ----
class DLGPOTVRZENI : public StationDialog {
    Q_OBJECT
  public:
    DLGPOTVRZENI(app::StationServices& services, QWidget* parent = nullptr);
    bool opened() const { return opened_; }
    // The reason dialog for the selected entry (tests replace it with one that answers at once).
    using ReasonEditor = std::function<void(const TABPOTVRZ::Record&)>;
    void setReasonEditor(ReasonEditor e) { editor_ = std::move(e); }

  private:
    void refill(int selected);
    void editReason();
    void print();

    bool opened_ = false;
    std::vector<TABPOTVRZ::Record> entries_;
    QListWidget* list_;
    QLabel* count_;
    ReasonEditor editor_;
};

// The command 20153: the list, or the cause why POTVRZ cannot be read.
void runAcknowledgementsCommand(QWidget* parent, app::StationServices& services);

}  // namespace vrx::gui
