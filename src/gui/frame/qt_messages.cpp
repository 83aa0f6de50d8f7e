#include "gui/frame/qt_messages.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QVariant>
#include <algorithm>
#include <cstdio>
#include <string>

#include "gui/frame/qtext.h"
#include "text/charset.h"

namespace vrx::gui {
namespace {

QMessageBox::Icon iconOf(platform::Icon i) {
    switch (i) {
        case platform::Icon::Information:
            return QMessageBox::Information;
        case platform::Icon::Warning:
            return QMessageBox::Warning;
        case platform::Icon::Error:
            return QMessageBox::Critical;
        case platform::Icon::Question:
            return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// The owner of a message box: the active window, or at start-up (nothing active yet) the program's
// main window, which may stay above every other window. A box without any owner stays on top itself,
// so that it is never hidden behind the main window.
QWidget* owner() {
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    if (QWidget* w = QApplication::activeWindow()) return w;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && qobject_cast<QMainWindow*>(w)) return w;
    }
    return nullptr;
}

// Every message also goes to standard error, one line each, so that the session's journal keeps
// what the person at the station was told.
void journal(std::string_view caption, std::string_view text) {
    std::string line = text::cp1250ToUtf8(text);
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::fprintf(stderr, "%s: %s: %s\n", qPrintable(QApplication::applicationName()),
                 text::cp1250ToUtf8(caption).c_str(), line.c_str());
}

void prepare(QMessageBox& box) {
    const QWidget* parent = box.parentWidget();
    if (!parent || parent->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    }
}

}  // namespace

void QtMessages::show(std::string_view caption, std::string_view text, platform::Icon icon) {
    journal(caption, text);
    QMessageBox box(iconOf(icon), qs(caption), qs(text), QMessageBox::Ok, owner());
    prepare(box);
    box.exec();
}

bool QtMessages::ask(std::string_view caption, std::string_view text) {
    QMessageBox box(QMessageBox::Question, qs(caption), qs(text), QMessageBox::Ok | QMessageBox::Cancel, owner());
    prepare(box);
    return box.exec() == QMessageBox::Ok;
}

void QtMessages::notify(std::string_view caption, std::string_view text, platform::Icon icon) {
    const QString body = qs(text);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* open = qobject_cast<QMessageBox*>(w);
        if (open && open->isVisible() && open->property("vrxNotice").toBool() && open->text() == body) {
            open->raise();
            return;
        }
    }
    journal(caption, text);  // a repeat while its box is open is not written again
    auto* box = new QMessageBox(iconOf(icon), qs(caption), body, QMessageBox::Ok, QApplication::activeWindow());
    box->setProperty("vrxNotice", true);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // A notice does not hold the program open once its windows are closed (its text is on standard error).
    box->setAttribute(Qt::WA_QuitOnClose, false);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void QtMessages::beep() {
    QApplication::beep();
}

}  // namespace vrx::gui
