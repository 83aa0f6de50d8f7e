#pragma once
// "Pravidla dozoru" (490): the supervision rules of the site, kept in the shared table DOZOR.
#include <vector>

#include "gui/operators/dialog_util.h"
#include "supervision/rules.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;

namespace vrx::gui {

class DLGDOZOR : public StationDialog {
    Q_OBJECT
  public:
    DLGDOZOR(app::StationServices& services, QWidget* parent = nullptr);
    bool tableOpen() const { return opened_; }

    // The rule as the fields say; false with the reason shown when they do not make one.
    bool readFields(supervision::Rule& rule);
    void showRule(const supervision::Rule& rule);

  private:
    void refill(int selectedNumber);
    void select(int row);
    void newRule();
    void save();
    void remove();
    void kindChanged();

    bool opened_ = false;
    bool writable_ = false;
    std::vector<supervision::Rule> rules_;
    int current_ = 0;  // number of the rule in the fields, 0 for a new one
    QListWidget* list_;
    QComboBox* kind_;
    QLineEdit* name_;
    QLineEdit* station_;
    QLineEdit* minutes_;
    QLineEdit* maskA_;
    QComboBox* typeA_;
    QLineEdit* maskB_;
    QComboBox* typeB_;
    QComboBox* filter_;
    QCheckBox* active_;
};

// The command: the dialog over the shared rules.
void runSupervisionCommand(QWidget* parent, app::StationServices& services);

}  // namespace vrx::gui
