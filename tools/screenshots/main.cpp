// vorax-screenshots: renders every registered window and dialog to a PNG file.
//   vorax-screenshots OUTPUT_DIR [NAME...]
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTest>

#include <cstdio>
#include <map>

#include "gui/frame/czech.h"
#include "gui/frame/icons.h"
#include "shots.h"

namespace vrx::shots {

namespace {
// The registry is a function-local static so that the VRX_SHOT registrars in the other files,
// which run during static initialization in no fixed order across files, always find it
// constructed. Being a std::map, it runs the pictures in name order.
std::map<std::string, ShotFunction>& registry() {
    static std::map<std::string, ShotFunction> r;
    return r;
}
}  // namespace

ShotRegistrar::ShotRegistrar(const char* name, ShotFunction fn) {
    // emplace keeps the first function registered under a name and drops any later one with the
    // same name.
    registry().emplace(name, std::move(fn));
}

void ShotContext::save(QWidget* widget, const QString& name) {
    widget->show();
    widget->raise();
    widget->activateWindow();
    // Five rounds of event processing with 20 ms waits, about 100 ms in all, let layout and
    // deferred paints settle so the grab sees the finished widget.
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QTest::qWait(20);
    }
    const QString path = QString::fromStdString(outputDir) + "/" + name + ".png";
    // A failed write is only reported. The picture still counts as done in main.
    if (!widget->grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

}  // namespace vrx::shots

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setWindowIcon(vrx::gui::productIcon(vrx::gui::ProductIcon::Vorax));
    // Missing translations are only reported, and the pictures are taken anyway.
    if (QString why; !vrx::gui::installCzechTranslations(&why)) std::fprintf(stderr, "%s\n", qPrintable(why));
    if (argc < 2) {
        std::fprintf(stderr, "usage: vorax-screenshots OUTPUT_DIR [NAME...]\n");
        return 2;
    }
    const std::string out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath().toStdString();
    QDir().mkpath(QString::fromStdString(out));
    // Names after the directory choose pictures. Names no picture has are ignored, and with no
    // names every picture runs.
    std::map<std::string, bool> wanted;
    for (int i = 2; i < argc; ++i) wanted[argv[i]] = true;
    int done = 0;
    for (auto& [name, fn] : vrx::shots::registry()) {
        if (!wanted.empty() && !wanted.count(name)) continue;
        // The environment and station are built anew for each picture and destroyed after it, so
        // settings and tables one picture writes do not reach the next.
        vrx::test::StationEnvironment env;
        vrx::test::TestStation station;
        vrx::shots::ShotContext ctx{env, station, out};
        fn(ctx);
        ++done;
    }
    // Exit code 1 when no picture ran, for example when every name given was unknown; 2 is kept
    // for a usage error.
    return done > 0 ? 0 : 1;
}
