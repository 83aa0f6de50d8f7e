/*
 * Sets Czech as the default locale on every call, then installs Qt's Czech catalogue once per
 * process, keeping the installed translator in a function-local static so that later calls return
 * at once.
 */
#include "gui/frame/czech.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace vrx::gui {

bool installCzechTranslations(QString* error) {
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    static QTranslator* qt = nullptr;
    if (qt) return true;
    auto* translator = new QTranslator(QCoreApplication::instance());
    // "qt_cs" gathers the catalogues of the Qt modules (base, multimedia, ...).
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // On a failed load or install the static stays null, so a later call tries again.
    if (!translator->load(QStringLiteral("qt_cs"), dir) || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        if (error) *error = QStringLiteral("chybí překlad Qt qt_cs.qm v %1 (balíček qt6-translations-l10n)").arg(dir);
        return false;
    }
    qt = translator;
    return true;
}

}  // namespace vrx::gui
