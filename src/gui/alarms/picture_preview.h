#pragma once
// The preview of an alarm picture ("Obrázek"), opened from the filter dialog: the picture of the
// sounds-and-pictures directory scaled to the dialog, or the reason it cannot be shown.
#include <QDialog>
#include <string>

#include "gui/alarms/mybmp.h"

class QLabel;

namespace vrx::gui {

class PicturePreview;

class DLGOBRAZEK : public QDialog {
    Q_OBJECT
  public:
    // `directory` and `name` as the filter holds them; a name differing only in case is found.
    DLGOBRAZEK(const std::string& directory, const std::string& name, QWidget* parent = nullptr);
    bool pictureLoaded() const { return picture_.loaded(); }

  private:
    MYBMP picture_;
    QLabel* message_;
};

// The picture's place in a client area of W × H: a wide picture fills the width, any other fills
// the height and is centred.
QRect previewRect(int clientWidth, int clientHeight, int pictureWidth, int pictureHeight);

}  // namespace vrx::gui
