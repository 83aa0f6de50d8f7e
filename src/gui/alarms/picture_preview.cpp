/*
 * Shows a loaded bitmap in a modal dialog, scaled to the free area, with a text line for a picture
 * that cannot be loaded. The dialog owns the MYBMP and the PicturePreview widget keeps a reference
 * to it, so the picture lives as long as the dialog. Each repaint asks the picture for its size,
 * fits it with previewRect and draws it.
 */
#include "gui/alarms/picture_preview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/alarms/alarms.h"
#include "gui/frame/qtext.h"
#include "platform/messages.h"
#include "text/cz.h"

namespace vrx::gui {

QRect previewRect(int W, int H, int w, int h) {
    // A picture without a positive width and height gets an empty rectangle.
    if (w <= 0 || h <= 0) return {};
    // e.g. client 400 × 300 with a 200 × 100 picture gives (0, 0, 400, 200); a 100 × 200 picture
    // takes the next branch and gets width 150 at x = 200 - 75 = 125. A square picture also takes
    // the next branch.
    if (h < w) return QRect(0, 0, W, scaledLength(h, W, w));
    const int width = scaledLength(w, H, h);
    return QRect(W / 2 - width / 2, 0, width, H);
}

// The area the picture is painted into.
class PicturePreview : public QWidget {
  public:
    PicturePreview(const MYBMP& picture, QWidget* parent) : QWidget(parent), picture_(picture) {
        setMinimumSize(320, 240);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        int w = 0, h = 0;
        // Nothing is painted until a picture has loaded with a readable size.
        if (!picture_.loaded() || !picture_.size(w, h)) return;
        QPainter p(this);
        const QRect r = previewRect(width(), height(), w, h);
        picture_.draw(p, r.x(), r.y(), r.width(), r.height());
    }

  private:
    const MYBMP& picture_;
};

DLGOBRAZEK::DLGOBRAZEK(const std::string& directory, const std::string& name, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("414"));
    setWindowTitle(qs("Obrázek"_cz));
    setModal(true);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("41401"));
    auto* area = new PicturePreview(picture_, this);
    auto* back = new QPushButton(qs("Zpět"_cz), this);
    back->setObjectName(QStringLiteral("40103"));
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addWidget(message_, 1);
    row->addWidget(back);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(area, 1);
    layout->addLayout(row);
    resize(480, 400);
    // The picture is loaded after the widgets exist, so a failure can beep and show its text while
    // the empty area stays in place.
    if (!picture_.load(multimediaPath(directory, name))) {
        platform::messages().beep();
        message_->setText(qs("Soubor s obrázkem nenalezen nebo poškozen."_cz));
    }
}

}  // namespace vrx::gui
