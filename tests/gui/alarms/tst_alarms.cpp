// Alarm presentation: one-shot and repeating sounds, silence, the ring of five picture windows with
// its count and the alarm button, the size modes, bitmap loading, and the filter's program.
#include <QApplication>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QtTest>
#include <fstream>

#include "gui/alarms/alarms.h"
#include "gui/alarms/picture_preview.h"
#include "gui/frame/frame_fixture.h"
#include "gui/frame/qtext.h"
#include "operators/acknowledgement.h"
#include "operators/audit.h"
#include "text/cz.h"

using namespace vrx;
using namespace vrx::gui;
using namespace std::chrono_literals;

namespace {

struct RecordingPlayer : SoundPlayer {
    std::vector<std::string> played;
    int stops = 0;
    void play(const std::string& path, bool loop) override { played.push_back(path + (loop ? " loop" : "")); }
    void stop() override { ++stops; }
};

struct Alarms {
    Alarms() {
        app.soundDirectory_ = dir.media;
        app.loggedIn = true;
        workplace.resize(900, 700);
        workplace.show();
        alarms.setWorkplace(&workplace);
    }
    void picture(const std::string& name, int w, int h) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::red);
        QVERIFY(img.save(QString::fromStdString(dir.media + "/" + name), "BMP"));
    }
    std::vector<QMdiSubWindow*> openPictures() {
        std::vector<QMdiSubWindow*> out;
        for (QMdiSubWindow* s : workplace.subWindowList()) {
            if (s->isVisible()) out.push_back(s);
        }
        return out;
    }

    test::StationDir dir;
    app::APLIKACE app;
    RecordingPlayer player;
    QMdiArea workplace;
    bool button = false;
    int raised = 0;
    ALARMS alarms{app, player, [this] { ++raised; }, [this](bool on) { button = on; }};
};

}  // namespace

class TestAlarms : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void sounds();
    void ringOfFivePictures();
    void picturesOnlyWithAnOperator();
    void sizeModes();
    void bitmapFiles();
    void headerSizesBeyondTheScreen();
    void usedColoursBeyondTheBitCount();
    void programWithEventText();
    void pictureLeavesTheFocusInTheLogWindow();
    void answersAreRecorded();
    void unansweredAlarmIsEscalatedOnce();
    void picturePushedOutLeavesTheWatch();
};

void TestAlarms::sounds() {
    Alarms a;
    a.alarms.playSound("", false);
    QVERIFY(a.player.played.empty());
    a.alarms.playSound("jednou.wav", false);
    QCOMPARE(a.player.played.back(), a.dir.media + "/jednou.wav");
    a.alarms.playSound("siréna.wav"_cz, true);
    QVERIFY(a.app.loopingSound);
    QCOMPARE(a.player.played.back(), a.dir.media + "/siréna.wav"_cz + " loop");
    // A one-shot sound never interrupts a repeating alarm ...
    a.alarms.playSound("jednou.wav", false);
    QCOMPARE(a.player.played.size(), size_t(2));
    // ... until it is silenced.
    a.alarms.silence();
    QVERIFY(!a.app.loopingSound);
    QCOMPARE(a.player.stops, 1);
    a.alarms.playSound("jednou.wav", false);
    QCOMPARE(a.player.played.size(), size_t(3));
    // A repeating sound replaces whatever plays; "show alarms" silences it too.
    a.alarms.playSound("jednou.wav", true);
    a.alarms.showAlarms();
    QVERIFY(!a.app.loopingSound);
    QCOMPARE(a.player.stops, 2);
    // Names from the filters are found whatever their case on the disk.
    std::ofstream(a.dir.media + "/Poplach.WAV") << "RIFF";
    a.alarms.playSound("POPLACH.wav", false);
    QCOMPARE(a.player.played.back(), a.dir.media + "/Poplach.WAV");
    a.alarms.bringToFront();
    QCOMPARE(a.raised, 1);
}

void TestAlarms::ringOfFivePictures() {
    Alarms a;
    a.picture("obr.bmp", 40, 30);
    a.alarms.pictures().layout();
    const int right = a.workplace.viewport()->width();
    const int half = QGuiApplication::primaryScreen()->geometry().width() / 2;
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(a.alarms.pictures().slot(i).x, right - half - 30 - 23 * i);
        QCOMPARE(a.alarms.pictures().slot(i).y, 40 + 23 * i);
    }

    a.alarms.playSound("houkacka.wav", true);
    for (int i = 1; i <= 6; ++i) a.alarms.showPicture("OBR.BMP", i, "POPLACH " + std::to_string(i));
    QVERIFY(a.button);
    QCOMPARE(a.alarms.pictures().count(), 5);
    QCOMPARE(a.alarms.pictures().next(), 1);
    QTRY_COMPARE(a.openPictures().size(), size_t(5));
    // The sixth picture took slot 0, the oldest one's.
    QMdiSubWindow* first = a.alarms.pictures().slot(0).window;
    QVERIFY(first);
    QCOMPARE(first->windowTitle(), QStringLiteral("6 POPLACH 6"));
    QCOMPARE(a.alarms.pictures().slot(1).window->windowTitle(), QStringLiteral("2 POPLACH 2"));
    // A caption bar only: no close or system menu buttons.
    QVERIFY(!first->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!first->windowFlags().testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(first->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Its client area is the picture's own size ("Normální").
    QCOMPARE(first->widget()->size(), QSize(40, 30));

    // Confirming the five pictures brings the count to 0, stops the sound, disables the button.
    for (int i = 0; i < 5; ++i) {
        QMdiSubWindow* w = a.alarms.pictures().slot(i).window;
        QVERIFY(w);
        auto* confirm = w->findChild<QPushButton*>(QStringLiteral("102"));
        QVERIFY(confirm);
        QCOMPARE(confirm->text(), QStringLiteral("Potvrdit"));
        confirm->click();
        QCOMPARE(a.alarms.pictures().count(), 4 - i);
        QCOMPARE(a.button, i < 4);
    }
    QVERIFY(!a.app.loopingSound);
    QVERIFY(a.player.stops >= 1);
    QTRY_COMPARE(a.openPictures().size(), size_t(0));

    // A name that is not a bitmap opens no window, and the count still rises.
    a.alarms.showPicture("obr.gif", 7, "X");
    QCOMPARE(a.alarms.pictures().count(), 1);
    QVERIFY(a.button);
    QCOMPARE(a.openPictures().size(), size_t(0));
    // So does a missing file.
    a.alarms.showPicture("chybi.bmp", 8, "X");
    QCOMPARE(a.alarms.pictures().count(), 2);
}

void TestAlarms::picturesOnlyWithAnOperator() {
    Alarms a;
    a.picture("obr.bmp", 10, 10);
    a.app.loggedIn = false;
    a.alarms.showPicture("obr.bmp", 1, "POPLACH");
    QCOMPARE(a.alarms.pictures().count(), 0);
    QVERIFY(!a.button);
    // The sound of the same filter still plays.
    a.alarms.playSound("zvuk.wav", false);
    QCOMPARE(a.player.played.size(), size_t(1));
}

void TestAlarms::sizeModes() {
    {
        Alarms a;
        a.picture("vysoky.bmp", 20, 100);
        a.app.pictureSize = 2;  // "Velká"
        a.alarms.showPicture("vysoky.bmp", 1, "A");
        QMdiSubWindow* w = a.alarms.pictures().slot(0).window;
        QVERIFY(w);
        const QSize area = a.workplace.viewport()->size();
        QCOMPARE(w->height(), area.height());
        QVERIFY(w->width() < area.width());
        QCOMPARE(w->x() + w->width(), area.width());
        QCOMPARE(w->y(), 0);
    }
    {
        Alarms a;
        a.picture("siroky.bmp", 100, 50);
        a.app.pictureSize = 1;  // "Malá": half the screen's height
        a.alarms.showPicture("siroky.bmp", 1, "A");
        QMdiSubWindow* w = a.alarms.pictures().slot(0).window;
        QVERIFY(w);
        const int h = QGuiApplication::primaryScreen()->geometry().height() / 2;
        QCOMPARE(w->size(), QSize(h * 100 / 50, h));
    }
}

void TestAlarms::bitmapFiles() {
    Alarms a;
    MYBMP b;
    QVERIFY(!b.load(a.dir.media + "/nic.bmp"));
    std::ofstream(a.dir.media + "/kratky.bmp") << "BM12345";
    QVERIFY(!b.load(a.dir.media + "/kratky.bmp"));
    std::ofstream(a.dir.media + "/jiny.bmp") << "GIF89a........................";
    QVERIFY(!b.load(a.dir.media + "/jiny.bmp"));
    QVERIFY(!b.loaded());

    QImage img(33, 17, QImage::Format_Indexed8);
    img.setColorCount(256);
    for (int i = 0; i < 256; ++i) img.setColor(i, qRgb(i, i, i));
    img.fill(7);
    QVERIFY(img.save(QString::fromStdString(a.dir.media + "/sedy.bmp"), "BMP"));
    QVERIFY(b.load(a.dir.media + "/sedy.bmp"));
    int w = 0, h = 0;
    QVERIFY(b.size(w, h));
    QCOMPARE(w, 33);
    QCOMPARE(h, 17);
    QCOMPARE(b.paletteEntries(), 256);

    // The older 12-byte header: 16-bit width and height, 3-byte colour entries, 1 bit per pixel.
    std::vector<unsigned char> core = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0,   12,  0,
                                       0,   0,   5, 0, 3, 0, 1, 0, 1, 0, 0,  0, 0, 255, 255, 255};
    for (int row = 0; row < 3; ++row) core.insert(core.end(), {0xA8, 0, 0, 0});
    {
        std::ofstream out(a.dir.media + "/stary.bmp", std::ios::binary);
        out.write(reinterpret_cast<const char*>(core.data()), static_cast<std::streamsize>(core.size()));
    }
    MYBMP old;
    QVERIFY(old.load(a.dir.media + "/stary.bmp"));
    QVERIFY(old.size(w, h));
    QCOMPARE(w, 5);
    QCOMPARE(h, 3);
    QCOMPARE(old.paletteEntries(), 2);
}

// A bitmap header may claim any size up to 2^31 - 1: the preview and the picture windows scale it
// without overflowing, into sizes a window can take.
void TestAlarms::headerSizesBeyondTheScreen() {
    const int big = 2147483647;
    QCOMPARE(previewRect(400, 300, big, 50331659), QRect(0, 0, 400, 9));
    QCOMPARE(previewRect(400, 300, 50331659, big), QRect(197, 0, 7, 300));
    QCOMPARE(previewRect(400, 300, 1, big), QRect(200, 0, 0, 300));
    QCOMPARE(previewRect(400, 300, big, 1), QRect(0, 0, 400, 0));
    QCOMPARE(previewRect(400, 300, 30, 20), QRect(0, 0, 400, 266));
    QCOMPARE(scaledLength(big, big, 1), QWIDGETSIZE_MAX);
    QCOMPARE(scaledLength(100, 50, 0), 0);

    for (int size : {1, 2}) {  // "Malá", "Velká": the window's width follows the picture's proportions
        Alarms a;
        // 40-byte header: width 2^31 - 1, height 1, 24 bits, no pixels (the picture cannot be drawn).
        std::vector<unsigned char> bmp = {'B', 'M', 54, 0,    0,    0,    0,    0, 0, 0, 54, 0, 0, 0,  40,
                                          0,   0,   0,  0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0,  1, 0, 24, 0};
        bmp.resize(54, 0);
        {
            std::ofstream out(a.dir.media + "/obri.bmp", std::ios::binary);
            out.write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
        }
        a.app.pictureSize = size;
        a.alarms.showPicture("obri.bmp", 1, "A");
        QMdiSubWindow* w = a.alarms.pictures().slot(0).window;
        QVERIFY(w);
        QVERIFY(w->width() > 0);
        QVERIFY(w->height() > 0);
    }
}

// The used-colours field of the 40-byte header counts palette entries only up to what the bit count
// addresses; beyond that (or read as negative) the bit count's number holds.
void TestAlarms::usedColoursBeyondTheBitCount() {
    Alarms a;
    struct Case {
        uint16_t bits;
        uint32_t used;
        int entries;
    };
    const Case cases[] = {{4, 0, 16},    {4, 3, 3},          {4, 16, 16},          {4, 17, 16},
                          {8, 300, 256}, {1, 0xFFFFFFFF, 2}, {8, 0x80000000, 256}, {24, 5, 0}};
    for (const Case& c : cases) {
        std::vector<unsigned char> bmp = {'B',
                                          'M',
                                          0,
                                          0,
                                          0,
                                          0,
                                          0,
                                          0,
                                          0,
                                          0,
                                          54,
                                          0,
                                          0,
                                          0,
                                          40,
                                          0,
                                          0,
                                          0,
                                          5,
                                          0,
                                          0,
                                          0,
                                          3,
                                          0,
                                          0,
                                          0,
                                          1,
                                          0,
                                          static_cast<unsigned char>(c.bits),
                                          0};
        bmp.resize(54, 0);
        for (int i = 0; i < 4; ++i) bmp[46 + static_cast<size_t>(i)] = static_cast<unsigned char>(c.used >> (8 * i));
        {
            std::ofstream out(a.dir.media + "/barvy.bmp", std::ios::binary);
            out.write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
        }
        MYBMP b;
        QVERIFY(b.load(a.dir.media + "/barvy.bmp"));
        QCOMPARE(b.paletteEntries(), c.entries);
    }
}

void TestAlarms::programWithEventText() {
    Alarms a;
    const std::string out = a.dir.dir.path() + "/vystup";
    std::filesystem::create_directories(out);
    a.alarms.startProgram("", "x", "ZONA 3");  // nothing
    a.alarms.startProgram("touch", out + "/$$$.txt " + out + "/pevny.txt", "ZONA 3");
    QTRY_VERIFY(std::filesystem::exists(out + "/ZONA 3.txt"));
    QTRY_VERIFY(std::filesystem::exists(out + "/pevny.txt"));
}

void TestAlarms::pictureLeavesTheFocusInTheLogWindow() {
    Alarms a;
    a.picture("obr.bmp", 60, 40);
    // A log window with the keyboard focus, as an operator works in it.
    auto* log = new QListWidget;
    log->addItems({QStringLiteral("1"), QStringLiteral("2")});
    QMdiSubWindow* logSub = a.workplace.addSubWindow(log);
    logSub->show();
    a.workplace.setActiveSubWindow(logSub);
    a.workplace.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&a.workplace));
    log->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(log));

    a.alarms.showPicture("obr.bmp", 1, "POPLACH");
    QMdiSubWindow* picture = a.alarms.pictures().slot(0).window;
    QVERIFY(picture);
    QTRY_VERIFY(picture->isVisible());
    QCoreApplication::processEvents();
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(log));
    QCOMPARE(a.workplace.activeSubWindow(), logSub);
    // The picture stays above the log window all the same.
    QVERIFY(a.workplace.subWindowList(QMdiArea::StackingOrder).indexOf(picture) >
            a.workplace.subWindowList(QMdiArea::StackingOrder).indexOf(logSub));
    // A stray Space or Enter goes to the log window and confirms nothing.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(a.alarms.pictures().count(), 1);
    QVERIFY(picture->isVisible());
    // A key pressed on the picture window itself confirms it.
    QTest::keyClick(picture->widget(), Qt::Key_Space);
    QCOMPARE(a.alarms.pictures().count(), 0);
    QTRY_VERIFY(!a.alarms.pictures().slot(0).window || !a.alarms.pictures().slot(0).window->isVisible());
}

namespace {
std::string dispatcherOperator() {
    return "Dispečer"_cz;
}

std::vector<TABPOTVRZ::Record> acknowledgements() {
    std::vector<TABPOTVRZ::Record> out;
    std::string error;
    if (!operators::readAcknowledgements(out, error)) qWarning("%s", error.c_str());
    return out;
}
}  // namespace

// "Potvrdit" on a picture and the silencing of a repeating sound each leave one entry naming the
// operator, the record, the filter and how long the alarm waited; the end of the program, which
// also stops the sound, answers nothing.
void TestAlarms::answersAreRecorded() {
    Alarms a;
    setCurrentOperatorSource(dispatcherOperator);
    a.picture("obr.bmp", 40, 30);
    a.alarms.pictures().layout();
    auto now = ALARMS::Clock::time_point(100h);
    a.alarms.setClock([&now] { return now; });

    a.alarms.beginAlarm(7, "POPLACH 7", "POPLACH*");
    a.alarms.playSound("houkacka.wav", true);
    a.alarms.showPicture("obr.bmp", 7, "POPLACH 7");
    a.alarms.beginAlarm(8, "DVERE 8", "DVERE");
    a.alarms.playSound("zvonek.wav", true);
    now += 65s;
    a.alarms.silence();  // answers 7's and 8's sounds; 7's picture still waits
    QTRY_COMPARE(a.openPictures().size(), size_t(1));
    now += 10s;
    a.openPictures()[0]->findChild<QPushButton*>(QStringLiteral("102"))->click();
    // A one-shot sound waits for nothing; the end of the program stops sounds without an answer.
    a.alarms.beginAlarm(9, "ZONA 9", "ZONA");
    a.alarms.playSound("jednou.wav", false);
    a.alarms.stopSounds();

    struct Want {
        int record;
        const char* filter;
        int kind;
        int delay;
    };
    const Want want[] = {
        {7, "POPLACH*", TABPOTVRZ::kSilenced, 65},
        {8, "DVERE", TABPOTVRZ::kSilenced, 65},
        {7, "POPLACH*", TABPOTVRZ::kConfirmed, 75},
    };
    const auto got = acknowledgements();
    QCOMPARE(got.size(), std::size(want));
    for (size_t i = 0; i < got.size(); ++i) {
        QCOMPARE(got[i].Zaznam, want[i].record);
        QCOMPARE(got[i].Filtr, std::string(want[i].filter));
        QCOMPARE(got[i].Zpusob, want[i].kind);
        QCOMPARE(got[i].Prodleva, want[i].delay);
        QCOMPARE(got[i].Operator, std::string("Dispečer"_cz));
    }
    QVERIFY(a.alarms.watch().waiting().empty());
    QVERIFY2(a.dir.messages.shown.empty(), a.dir.messages.last().c_str());
    setCurrentOperatorSource(nullptr);
}

// A picture left unconfirmed longer than "EskalaceAlarmu" minutes sounds again (repeating) once;
// confirmed in time it does not.
void TestAlarms::unansweredAlarmIsEscalatedOnce() {
    Alarms a;
    QVERIFY(settings().writeNumber("SYSTEM", "EskalaceAlarmu", 2));
    a.picture("obr.bmp", 40, 30);
    a.alarms.pictures().layout();
    auto now = ALARMS::Clock::time_point(100h);
    a.alarms.setClock([&now] { return now; });
    a.alarms.beginAlarm(3, "PORUCHA 3", "PORUCHA");
    a.alarms.playSound("porucha.wav", false);
    a.alarms.showPicture("obr.bmp", 3, "PORUCHA 3");
    a.alarms.beginAlarm(4, "PORUCHA 4", "PORUCHA");
    a.alarms.playSound("porucha.wav", false);
    a.alarms.showPicture("obr.bmp", 4, "PORUCHA 4");
    QTRY_COMPARE(a.openPictures().size(), size_t(2));
    a.alarms.pictures().slot(1).window->widget()->findChild<QPushButton*>(QStringLiteral("102"))->click();  // 4
    const size_t played = a.player.played.size();

    a.alarms.escalationTick(now + 119s);
    QCOMPARE(a.player.played.size(), played);
    a.alarms.escalationTick(now + 120s);
    QCOMPARE(a.player.played.size(), played + 1);
    QCOMPARE(a.player.played.back(), a.dir.media + "/porucha.wav loop");
    QVERIFY(a.app.loopingSound);
    a.alarms.escalationTick(now + 1h);
    QCOMPARE(a.player.played.size(), played + 1);
    // The escalated alarm still waits for its picture and now for its sound.
    QCOMPARE(a.alarms.watch().waiting().size(), size_t(1));
    QCOMPARE(a.alarms.watch().waiting()[0].id.record, 3L);
}

// Without escalation, a picture the sixth one pushes out unconfirmed is no longer waited for.
void TestAlarms::picturePushedOutLeavesTheWatch() {
    Alarms a;
    a.picture("obr.bmp", 20, 20);
    a.alarms.pictures().layout();
    for (long i = 1; i <= 6; ++i) {
        a.alarms.beginAlarm(i, "POPLACH", "POPLACH");
        a.alarms.showPicture("obr.bmp", i, "POPLACH");
    }
    QCOMPARE(a.alarms.watch().waiting().size(), size_t(5));
    QCOMPARE(a.alarms.watch().waiting().front().id.record, 2L);
}

QTEST_MAIN(TestAlarms)
#include "tst_alarms.moc"
