// vorax-icons: writes the programs' icons, as the windows draw them, into a freedesktop icon tree:
// OUTDIR/hicolor/<n>x<n>/apps/<program>.png. Run at build time for the package.
#include <QDir>
#include <QGuiApplication>
#include <cstdio>

#include "gui/frame/icons.h"

int main(int argc, char** argv) {
    // Exactly one argument, the output directory; anything else exits with 2.
    if (argc != 2) {
        std::fprintf(stderr, "Použití: vorax-icons VÝSTUPNÍ_ADRESÁŘ\n");
        return 2;
    }
    // The application object has to exist before any icon is drawn, since Qt's painting needs it.
    QGuiApplication app(argc, argv);
    using vrx::gui::ProductIcon;
    const std::pair<ProductIcon, const char*> programs[] = {{ProductIcon::Vorax, "vorax"},
                                                            {ProductIcon::Dedado, "Dedado"},
                                                            {ProductIcon::VoraxTisk, "VoraxTisk"}};
    // Seven sizes for each of three programs gives 21 PNG files. mkpath creates the missing parent
    // directories and also succeeds when the directory exists.
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString dir = QStringLiteral("%1/hicolor/%2x%2/apps").arg(QString::fromLocal8Bit(argv[1])).arg(size);
        if (!QDir().mkpath(dir)) {
            std::fprintf(stderr, "vorax-icons: nelze vytvořit %s\n", qPrintable(dir));
            return 1;
        }
        for (const auto& [kind, name] : programs) {
            const QString file = dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png");
            // The first file that cannot be written ends the run with 1, and the files already
            // written stay on disk.
            if (!vrx::gui::drawProductIcon(kind, size).save(file, "PNG")) {
                std::fprintf(stderr, "vorax-icons: nelze zapsat %s\n", qPrintable(file));
                return 1;
            }
        }
    }
    return 0;
}
