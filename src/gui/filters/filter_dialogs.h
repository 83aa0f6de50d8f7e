#pragma once
// The filter dialogs: the list of filters ("Filtry"), one filter ("Filtr"), and the choice of the
// filters of the full operating log and of the extract with the extract's options.
#include <functional>
#include <string>
#include <vector>

#include "filters/filter_admin.h"
#include "gui/operators/dialog_util.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace vrx {
class QUIETLOG;
}

namespace vrx::gui {

class SoundPlayer;

// The right of the filter table: writing only with "Zápis" for command 20111.
bool mayWriteFilters(app::StationServices& services);

// "Filtry" (412).
class DLGFILTRY : public StationDialog {
    Q_OBJECT
  public:
    // The flags are cleared here and set by what the dialog writes.
    DLGFILTRY(app::StationServices& services, filters::LogChanges& changes, QWidget* parent = nullptr);
    bool tableOpen() const { return opened_; }

    // The detail dialog for a new filter (position 0, mode 1) or the filter at a 1-based position
    // (mode 3); returns when it closed. Tests replace it to drive the detail themselves.
    std::function<void(int mode, long position)> openDetail;
    // Where the detail dialog plays its sounds (none: the sound button only beeps).
    SoundPlayer* sound = nullptr;

  private:
    void refill(int selected);
    void add();
    void edit();
    void remove();
    void search();

    filters::FilterList list_;
    filters::LogChanges& changes_;
    bool opened_ = false;
    QListWidget* lines_;
    QLabel* count_;
    QLineEdit* searchText_;
};

// "Filtr" (413).
class DLGFILTRDETAIL : public StationDialog {
    Q_OBJECT
  public:
    DLGFILTRDETAIL(app::StationServices& services, filters::LogChanges& changes, int mode, long position,
                   QWidget* parent = nullptr);
    bool tableOpen() const { return opened_; }

    // The platform's colour chooser (tests replace it): true with the chosen colour (0x00BBGGRR).
    std::function<bool(int& colour)> chooseColour;
    // The file-open dialog "Výběr programu" (tests replace it): the chosen path, empty for none.
    std::function<QString()> chooseProgram;
    // The preview of a picture of the sounds-and-pictures directory (tests replace it).
    std::function<void(const std::string& name)> previewPicture;
    SoundPlayer* sound = nullptr;

    int foreground() const { return foreground_; }
    int background() const { return background_; }

  private:
    void fillMedia(QComboBox* box, const std::vector<std::string>& files, const std::string& current);
    void changeColour(bool foreground);
    void showSwatches();
    void playSound();
    void showPicture();
    void write();
    std::string chosen(QComboBox* box) const;

    filters::FilterEditor editor_;
    filters::LogChanges& changes_;
    bool opened_ = false;
    int foreground_ = 0;
    int background_ = 0xFFFFFF;
    QLineEdit* mask_;
    QLabel* foregroundSwatch_;
    QLabel* backgroundSwatch_;
    QComboBox* picture_;
    QComboBox* soundList_;
    QLineEdit* program_;
    QLineEdit* parameters_;
    QCheckBox* repeat_;
    QCheckBox* alarm_;
    QCheckBox* upd_;
    QCheckBox* epd_;
    QButtonGroup* type_;
};

// "Nastavení úplného provozního deníku" (409) and "Nastavení extraktu provozního deníku" (410): the
// two lists with the four move buttons; the extract's dialog adds the time window and "Zobrazit
// pouze záznamy vyhovující filtrům".
class DLGNASTFILTRY : public StationDialog {
    Q_OBJECT
  public:
    // scope kScopeUpd (409) or kScopeEpd (410). For 410 `epdLog` takes the new options (may be null).
    // Opening failures raise AppError 7, 8 or (409 with no filter) 24.
    DLGNASTFILTRY(app::StationServices& services, int scope, filters::LogChanges& changes, QUIETLOG* epdLog,
                  QWidget* parent = nullptr);

    std::vector<std::string> available() const { return available_; }
    std::vector<std::string> selected() const { return selected_; }

  private:
    void refill(int availableRow, int selectedRow);
    void move(bool toSelected, bool all);
    void write();

    int scope_;
    filters::FilterSelection selection_;
    filters::LogChanges& changes_;
    QUIETLOG* epdLog_;
    std::vector<std::string> available_, selected_;
    QListWidget* availableList_;
    QListWidget* selectedList_;
    QCheckBox* useWindow_ = nullptr;
    QCheckBox* onlyMatching_ = nullptr;
    QLineEdit* from_ = nullptr;
    QLineEdit* to_ = nullptr;
};

}  // namespace vrx::gui
