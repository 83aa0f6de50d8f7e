#pragma once
// The search over the log windows ("Hledání"), the deletion of records of the full operating log
// ("Smazání úplného provozního deníku"), the toolbar's programs ("Nastavení nástrojů") and the
// sounds-and-pictures directory ("Nastavení zvuků a obrázků").
#include <QPointer>
#include <array>
#include <functional>

#include "gui/operators/dialog_util.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QRadioButton;

namespace vrx::gui {

class LOGOKNO;

// The log windows a search can go through, in the order of the dialog's buttons: full operating
// log, extract, audit, archive of the full log, archive of the audit (null where not open).
using SearchTargets = std::array<QPointer<LOGOKNO>, 5>;

// "Hledání" (426). It stays open, so "Hledat" steps from match to match.
class DLGHLEDANI : public StationDialog {
    Q_OBJECT
  public:
    DLGHLEDANI(app::StationServices& services, const SearchTargets& targets, QWidget* parent = nullptr);
    // The window "Hledat" searches now; null when none is checked.
    LOGOKNO* target() const;

  private:
    void search();

    SearchTargets targets_;
    QLineEdit* text_;
    QRadioButton* backward_;
    QRadioButton* forward_;
    std::array<QRadioButton*, 5> windows_{};
    QCheckBox* caseSensitive_;
};

// "Smazání úplného provozního deníku" (438).
class DLGSMAZUPD : public StationDialog {
    Q_OBJECT
  public:
    explicit DLGSMAZUPD(app::StationServices& services, QWidget* parent = nullptr);

  private:
    void ok();

    QLineEdit* from_;
    QLineEdit* to_;
    QCheckBox* all_;
};

// "Nastavení nástrojů" (436).
class DLGNASTROJE : public StationDialog {
    Q_OBJECT
  public:
    explicit DLGNASTROJE(app::StationServices& services, QWidget* parent = nullptr);
    // The file-open dialog "Výběr programu" (tests replace it): the chosen path, empty for none.
    std::function<QString()> chooseProgram;

  private:
    void write();

    std::array<QLineEdit*, 3> names_{}, programs_{}, params_{};
};

// "Nastavení zvuků a obrázků" (435).
class DLGNASTZVUKADR : public StationDialog {
    Q_OBJECT
  public:
    explicit DLGNASTZVUKADR(app::StationServices& services, QWidget* parent = nullptr);

  private:
    void fill(const std::string& suffix);
    void enter();
    void write();

    QLineEdit* name_;
    QListWidget* list_;
    QRadioButton* normal_;
    QRadioButton* small_;
    QRadioButton* large_;
};

}  // namespace vrx::gui
