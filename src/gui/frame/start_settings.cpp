/*
 * Checks the settings file before anything uses it. An empty damage text means the file serves;
 * otherwise the cause goes to standard error and into a box kept on top, and the function returns
 * false.
 */
#include "gui/frame/start_settings.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <string>

#include "gui/frame/end_signals.h"
#include "gui/frame/qtext.h"
#include "settings/damage.h"
#include "settings/inisoubor.h"
#include "text/charset.h"
#include "text/cz.h"

namespace vrx::gui {

bool settingsServeAtStart() {
    const std::string damage = settingsDamage(settings());
    if (damage.empty()) return true;
    QMessageBox box(QMessageBox::Warning, qs("Chyba"_cz),
                    qs(damage + "\n\n" +
                       "Program nelze spustit. Opravte nebo nahraďte soubor nastavení a spusťte program znovu."_cz),
                    QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.setObjectName(QStringLiteral("settingsDamage"));
    const QString program = QApplication::applicationName();
    // SIGTERM and SIGINT answer the box, as the end of the desktop session does.
    if (QString why; !takeEndSignals(&why)) std::fprintf(stderr, "%s: %s\n", qPrintable(program), qPrintable(why));
    // The guard lives until the function returns, so an end signal during exec() rejects the box
    // and lets exec() return.
    const EndSignals answer([&box](int) { box.reject(); });
    std::fprintf(stderr, "%s: %s\n", qPrintable(program), text::cp1250ToUtf8(damage).c_str());
    std::fprintf(stderr, "%s: program končí, soubor nastavení zůstává, jak je\n", qPrintable(program));
    QApplication::beep();
    box.exec();
    // False however the box was closed.
    return false;
}

}  // namespace vrx::gui
