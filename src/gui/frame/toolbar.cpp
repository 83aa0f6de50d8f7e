/*
 * Paints the toolbar's 18 by 17 icons in code and builds two sets of buttons. TOOLBAR walks
 * kButtons from left to right, adding a separator for each negative bitmap and otherwise an action
 * with its painted icon, tooltip and command number. A click hands that number to the callback
 * given at construction, and actions_ maps numbers back to actions for enabling. TOOLBAROKNO
 * places three push buttons whose captions, programs and parameters come from the settings
 * sections "TLACITKO1" to "TLACITKO3".
 */
#include "gui/frame/toolbar.h"

#include <QAction>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <cstdio>

#include "app/commands.h"
#include "gui/frame/qtext.h"
#include "platform/program_start.h"
#include "settings/inisoubor.h"
#include "text/charset.h"
#include "text/cz.h"
#include "text/strutil.h"

namespace vrx::gui {
namespace {

// Left to right: bitmap index and command; -1 stands for a separator.
struct Button {
    int bitmap;
    int command;
};
// Each of the images 0 to 16 appears exactly once and no command number repeats, so actions_ ends
// with one entry per button.
constexpr Button kButtons[] = {
    {-1, 0},    {0, 20101},  {-1, 0},     {5, 20106},  {6, 20111}, {14, 20107}, {4, 20104},  {-1, 0},     {1, 20125},
    {-1, 0},    {11, 20113}, {10, 20128}, {-1, 0},     {2, 20122}, {-1, 0},     {8, 20109},  {16, 20108}, {-1, 0},
    {7, 20117}, {-1, 0},     {9, 20116},  {12, 20143}, {-1, 0},    {13, 20141}, {15, 20142}, {-1, 0},     {3, 20147},
};

// A head of 5 by 5 at (x+2, y) over a rounded body of 9 by 7 starting six pixels lower, both
// filled with c and outlined in black.
void person(QPainter& p, QColor c, int x, int y) {
    p.setBrush(c);
    p.setPen(Qt::black);
    p.drawEllipse(QRect(x + 2, y, 5, 5));
    p.drawRoundedRect(QRect(x, y + 6, 9, 7), 2, 2);
}

// A white sheet of 11 by 14 with five rules at y = 4, 6, 8, 10 and 12 in the given colour.
void document(QPainter& p, QColor lines) {
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawRect(3, 1, 11, 14);
    p.setPen(lines);
    for (int y = 4; y <= 12; y += 2) p.drawLine(5, y, 12, y);
}

// The outline runs along the top edge, narrows to a spout between x = 6 and x = 9 and closes back
// to the start.
void funnel(QPainter& p, QColor c) {
    QPainterPath path;
    path.moveTo(1, 2);
    path.lineTo(14, 2);
    path.lineTo(9, 8);
    path.lineTo(9, 14);
    path.lineTo(6, 12);
    path.lineTo(6, 8);
    path.closeSubpath();
    p.setPen(Qt::black);
    p.setBrush(c);
    p.drawPath(path);
}

// Leaves the 9-pixel bold font set on the painter, so any text drawn after it in the same image
// uses that font too.
void letter(QPainter& p, const QString& s, QColor c, QRect r) {
    QFont f = p.font();
    f.setPixelSize(9);
    f.setBold(true);
    p.setFont(f);
    p.setPen(c);
    p.drawText(r, Qt::AlignCenter, s);
}

}  // namespace

// Each image starts transparent so only the drawn shapes show on the button; antialiasing is off
// to keep the small shapes on whole pixels. An index outside 0 to 16 reaches the default case and
// yields an empty transparent image.
QPixmap toolbarBitmap(int index) {
    QPixmap pm(18, 17);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    switch (index) {
        case 0:  // login: a key
            p.setPen(QPen(QColor(160, 120, 0), 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRect(2, 5, 6, 6));
            p.drawLine(8, 8, 16, 8);
            p.drawLine(13, 8, 13, 11);
            p.drawLine(16, 8, 16, 11);
            break;
        case 1:  // hardware buffer read: a unit and an arrow out of it
            p.setPen(Qt::black);
            p.setBrush(QColor(0, 128, 128));
            p.drawRect(1, 8, 12, 7);
            p.setPen(QPen(Qt::red, 2));
            p.drawLine(14, 2, 14, 10);
            p.drawLine(11, 5, 14, 2);
            p.drawLine(17, 5, 14, 2);
            break;
        case 2:  // print the logs: a printer
            p.setPen(Qt::black);
            p.setBrush(Qt::white);
            p.drawRect(5, 1, 8, 6);
            p.setBrush(QColor(128, 128, 128));
            p.drawRect(1, 7, 16, 6);
            p.setBrush(Qt::white);
            p.drawRect(5, 11, 8, 5);
            p.fillRect(14, 9, 2, 1, Qt::green);
            break;
        case 3:  // help: a question mark
            letter(p, QStringLiteral("?"), QColor(0, 0, 160), QRect(0, 0, 18, 17));
            break;
        case 4:  // operators: two persons
            person(p, QColor(0, 0, 160), 1, 2);
            // The second person is drawn after the first and one pixel lower, so it overlaps the
            // first one's right side.
            person(p, QColor(200, 160, 0), 8, 3);
            break;
        case 5:  // card users: a card
            p.setPen(Qt::black);
            p.setBrush(QColor(255, 255, 192));
            p.drawRoundedRect(QRect(1, 3, 16, 11), 2, 2);
            p.fillRect(3, 6, 5, 5, QColor(200, 160, 0));
            p.setPen(Qt::darkGray);
            p.drawLine(10, 7, 15, 7);
            p.drawLine(10, 10, 14, 10);
            break;
        case 6:  // filter table: a funnel
            funnel(p, QColor(0, 128, 255));
            break;
        case 7:  // backup: a diskette
            p.setPen(Qt::black);
            p.setBrush(QColor(0, 0, 128));
            p.drawRect(2, 1, 14, 15);
            p.fillRect(5, 2, 8, 5, Qt::white);
            p.fillRect(5, 10, 8, 6, QColor(192, 192, 192));
            break;
        case 8:  // export: a sheet and an arrow to the right
            document(p, Qt::darkGray);
            p.setPen(QPen(Qt::red, 2));
            p.drawLine(8, 9, 16, 9);
            p.drawLine(13, 6, 16, 9);
            p.drawLine(13, 12, 16, 9);
            break;
        case 9:  // search: a magnifier
            p.setPen(QPen(Qt::black, 2));
            p.setBrush(QColor(192, 224, 255));
            p.drawEllipse(QRect(2, 2, 8, 8));
            p.drawLine(10, 10, 15, 15);
            break;
        case 10:  // the extract window: a sheet with red lines
            document(p, Qt::red);
            break;
        case 11:  // extract filters: a funnel and an E
            funnel(p, QColor(255, 128, 0));
            // The letter goes into the lower right corner from (10, 8) and is drawn after the
            // funnel, so it lies over it.
            letter(p, QStringLiteral("E"), Qt::black, QRect(10, 8, 8, 9));
            break;
        case 12:  // pause: two bars
            p.fillRect(4, 3, 4, 11, Qt::black);
            p.fillRect(10, 3, 4, 11, Qt::black);
            break;
        case 13: {  // show alarms: a bell
            p.setPen(Qt::black);
            p.setBrush(QColor(255, 200, 0));
            QPainterPath bell;
            bell.moveTo(3, 13);
            bell.lineTo(15, 13);
            bell.lineTo(13, 10);
            bell.lineTo(13, 5);
            // The curve joins the right side at x = 13 to the left side at x = 5 across the bell's
            // rounded top; the small circle below is the clapper.
            bell.cubicTo(13, 1, 5, 1, 5, 5);
            bell.lineTo(5, 10);
            bell.closeSubpath();
            p.drawPath(bell);
            p.drawEllipse(QRect(8, 13, 3, 3));
            break;
        }
        case 14:  // readers: a reader with its light
            p.setPen(Qt::black);
            p.setBrush(QColor(64, 64, 64));
            p.drawRect(5, 1, 8, 15);
            p.fillRect(7, 3, 4, 2, Qt::green);
            p.fillRect(7, 7, 4, 6, QColor(128, 128, 128));
            break;
        case 15:  // silence: a loudspeaker crossed out
            p.setPen(Qt::black);
            p.setBrush(QColor(128, 128, 128));
            p.drawRect(2, 6, 4, 5);
            p.drawPolygon(QPolygon({QPoint(6, 6), QPoint(11, 2), QPoint(11, 15), QPoint(6, 11)}));
            p.setPen(QPen(Qt::red, 2));
            p.drawLine(1, 15, 16, 1);
            break;
        case 16:  // presence: a person and a tick
            person(p, QColor(0, 128, 0), 1, 2);
            p.setPen(QPen(QColor(0, 160, 0), 2));
            p.drawLine(10, 10, 12, 13);
            p.drawLine(12, 13, 17, 5);
            break;
        default:
            break;
    }
    return pm;
}

TOOLBAR::TOOLBAR(std::function<void(int)> command, QWidget* parent) : QToolBar(parent) {
    setObjectName(QString::number(kToolbarId));
    setMovable(false);
    setFloatable(false);
    // Matching the icon size to the bitmaps' 18 by 17 keeps the painted images from being scaled.
    setIconSize(QSize(18, 17));
    for (const Button& b : kButtons) {
        if (b.bitmap < 0) {
            addSeparator();
            continue;
        }
        // The buttons carry no text; the tooltip from app::commandTooltip is their only label.
        QAction* a = addAction(QIcon(toolbarBitmap(b.bitmap)), QString());
        a->setToolTip(qs(app::commandTooltip(b.command)));
        a->setData(b.command);
        const int number = b.command;
        // The lambda copies both the callback and this button's number, so each action reports its
        // own command.
        connect(a, &QAction::triggered, this, [command, number] { command(number); });
        // widgetForAction returns the tool button made for the action; naming it after the command
        // number lets it be found by that number.
        if (QWidget* w = widgetForAction(a)) w->setObjectName(QString::number(b.command));
        actions_[b.command] = a;
    }
}

// A command without a button is ignored here; buttonEnabled reports false and action returns
// nullptr for it.
void TOOLBAR::enableButton(int command, bool on) {
    auto it = actions_.find(command);
    if (it != actions_.end()) it->second->setEnabled(on);
}

bool TOOLBAR::buttonEnabled(int command) const {
    auto it = actions_.find(command);
    return it != actions_.end() && it->second->isEnabled();
}

QAction* TOOLBAR::action(int command) const {
    auto it = actions_.find(command);
    return it != actions_.end() ? it->second : nullptr;
}

// ---- program buttons ----

namespace {
// For n = 2 the section is "TLACITKO2".
std::string sectionOf(int n) {
    return "TLACITKO" + std::to_string(n);
}
}  // namespace

TOOLBAROKNO::TOOLBAROKNO(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TOOLBAROKNO"));
    setAutoFillBackground(true);
    // The toolbar it sits on paints with the button role; the panel keeps its own silver.
    setBackgroundRole(QPalette::Window);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(pal);
    setFixedSize(300, 26);
    // The three 90-pixel buttons start at x = 1, 95 and 190, leaving gaps of 4 and 5 pixels and
    // ending at 280 inside the fixed 300 by 26 panel.
    const int xs[] = {1, 95, 190};
    for (int n = 1; n <= 3; ++n) {
        auto* b = new QPushButton(this);
        // Buttons 1 to 3 get the object names 102 to 104, by which button() finds them again.
        b->setObjectName(QString::number(101 + n));
        b->setGeometry(xs[n - 1], 2, 90, 23);
        const std::string def = "Tlačítko "_cz + std::to_string(n);
        // The caption is read once here, and later captions go through setCaption; without "Nazev"
        // the default word and the button's number are shown.
        b->setText(qs(settings().readString(sectionOf(n), "Nazev", def, 50)));
        // Each button starts disabled, so run is reached by a click only after the button has been
        // enabled.
        b->setEnabled(false);
        connect(b, &QPushButton::clicked, this, [this, n] { run(n); });
    }
}

QPushButton* TOOLBAROKNO::button(int n) const {
    // An n outside 1 to 3 finds no button and yields nullptr, which setCaption then ignores.
    return findChild<QPushButton*>(QString::number(101 + n), Qt::FindDirectChildrenOnly);
}

void TOOLBAROKNO::setCaption(int n, const std::string& text) {
    if (QPushButton* b = button(n)) b->setText(qs(text));
}

bool TOOLBAROKNO::run(int n) {
    // The settings are read at each click, so a changed "Program" or "Param" takes effect without
    // rebuilding the panel; an empty program ends here with false and no report.
    const std::string program = settings().readString(sectionOf(n), "Program", "");
    if (program.empty()) return false;
    const std::string params = settings().readString(sectionOf(n), "Param", "");
    std::string failure;
    if (platform::startCommand(program, params, &failure)) return true;
    // A failed start with an empty failure text returns false without any report.
    if (failure.empty()) return false;
    // The report receives the Windows-1250 text unchanged; only the standard error fallback
    // converts it to UTF-8 before printing.
    if (report_)
        report_(failure);
    else
        std::fprintf(stderr, "%s\n", text::cp1250ToUtf8(failure).c_str());
    return false;
}

}  // namespace vrx::gui
