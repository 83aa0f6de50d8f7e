/*
 * Carries out the alarm actions of the main window: sounds, pictures, program starts and the
 * answers the operator gives. ALARMS receives the actions through the AlarmActions overrides and
 * keeps the current alarm between beginAlarm and the later actions. It registers each alarm that
 * waits for an answer in an AlarmWatch, and writes confirmations and silencings to POTVRZ with the
 * seconds they took. PICTURELIST keeps a ring of five picture slots over the MDI workplace, each
 * window a BITMAPOKNO. Confirming one reports back to the list and then to ALARMS through
 * callbacks. The last confirmation also stops a looping sound. Sounds go through the SoundPlayer
 * interface, where QtSoundPlayer uses Qt Multimedia or falls back to beeps.
 */
#include "gui/alarms/alarms.h"

#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#if VRX_HAVE_QT_MULTIMEDIA
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#endif
#include <QUrl>

#include "gui/frame/qtext.h"
#include "platform/messages.h"
#include "platform/program_start.h"
#include "text/charset.h"
#include "text/strutil.h"

namespace vrx::gui {
namespace {

QSize screenSize() {
    const QScreen* s = QGuiApplication::primaryScreen();
    // Without a primary screen a fixed size keeps the layout arithmetic working.
    return s ? s->geometry().size() : QSize(1024, 768);
}

bool endsWithBmp(const std::string& name) {
    // The extension is compared in upper case, so "alarm.bmp" and "ALARM.Bmp" both count; names
    // shorter than four characters never match.
    return name.size() >= 4 && text::upperCp1250(name.substr(name.size() - 4)) == ".BMP";
}

}  // namespace

std::string multimediaPath(const std::string& directory, const std::string& name) {
    const std::string exact = directory + "/" + name;
    // Names are Windows-1250; Qt is given them as UTF-8.
    if (QFileInfo::exists(QString::fromStdString(text::cp1250ToUtf8(exact)))) return exact;
    const QDir dir(qs(directory));
    const QString wanted = qs(name);
    for (const QString& entry : dir.entryList(QDir::Files)) {
        // The first entry in the directory listing that differs only in case wins.
        if (entry.compare(wanted, Qt::CaseInsensitive) == 0) return directory + "/" + cp(entry);
    }
    // Nothing matches: the exact path is returned, and loading or playing it then fails.
    return exact;
}

// ---- sound ----

#if VRX_HAVE_QT_MULTIMEDIA
QtSoundPlayer::QtSoundPlayer() = default;
QtSoundPlayer::~QtSoundPlayer() = default;

void QtSoundPlayer::play(const std::string& path, bool loop) {
    // Only one effect exists at a time, so a new sound always ends the previous one.
    stop();
    if (QMediaDevices::audioOutputs().isEmpty()) {
        // effect_ stays empty here, so a later stop has nothing to stop.
        QApplication::beep();
        return;
    }
    effect_ = std::make_unique<QSoundEffect>();
    effect_->setSource(QUrl::fromLocalFile(QString::fromStdString(text::cp1250ToUtf8(path))));
    effect_->setLoopCount(loop ? QSoundEffect::Infinite : 1);
    effect_->play();
}

void QtSoundPlayer::stop() {
    if (effect_) effect_->stop();
    // Destroying the effect releases it, and the next play builds a new one.
    effect_.reset();
}
#else
// Built without Qt Multimedia: every sound is one beep of the system.
QtSoundPlayer::QtSoundPlayer() = default;
QtSoundPlayer::~QtSoundPlayer() = default;
void QtSoundPlayer::play(const std::string&, bool) {
    QApplication::beep();
}
void QtSoundPlayer::stop() {}
#endif

// ---- picture windows ----

BITMAPOKNO::BITMAPOKNO(PICTURELIST& list, int slot, const MYBMP& picture, const QString& caption)
    : list_(list), slot_(slot), picture_(picture) {
    setWindowTitle(caption);
    setAutoFillBackground(true);
    // The window's background is white.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    button_ = new QPushButton(QStringLiteral("Potvrdit"), this);
    button_->setObjectName(QString::number(kConfirmButton));
    // 120 by 30 pixels; resizeEvent centres the button by these numbers.
    button_->setFixedSize(120, 30);
    // The button never takes the keyboard focus: a picture is confirmed by a click, or by a key
    // pressed on the picture window after the operator clicked it.
    button_->setFocusPolicy(Qt::NoFocus);
    setFocusPolicy(Qt::ClickFocus);
    connect(button_, &QPushButton::clicked, this, &BITMAPOKNO::confirm);
}

void BITMAPOKNO::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            confirm();
            return;
        default:
            // Other keys get the default handling.
            QWidget::keyPressEvent(e);
    }
}

void BITMAPOKNO::paintEvent(QPaintEvent*) {
    QPainter p(this);
    picture_.draw(p, 0, 0, width(), height());
}

void BITMAPOKNO::resizeEvent(QResizeEvent*) {
    // Centres the 120-pixel button 5 pixels above the bottom: a 400 by 300 window puts it at (140,
    // 265).
    button_->move(width() / 2 - 60, height() - 35);
}

void BITMAPOKNO::mousePressEvent(QMouseEvent*) {
    // A click anywhere brings the picture's frame to the top and gives it the keyboard, so that
    // keyPressEvent then receives Space or Enter.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->raise();
    setFocus(Qt::MouseFocusReason);
    update();
}

void BITMAPOKNO::confirm() {
    // Slot and list are copied before the frame is scheduled for deletion, so the call below does
    // not rely on this widget.
    const int slot = slot_;
    PICTURELIST& list = list_;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        sub->hide();
        // deleteLater, because the click that led here is still being handled by a child of this
        // frame.
        sub->deleteLater();
    }
    list.confirmed(slot);
}

PICTURELIST::PICTURELIST(app::APLIKACE& app, std::function<void(bool)> alarmButton, std::function<void()> lastConfirmed)
    : app_(app), alarmButton_(std::move(alarmButton)), lastConfirmed_(std::move(lastConfirmed)) {}

PICTURELIST::~PICTURELIST() {
    closeAll();
}

void PICTURELIST::layout() {
    // Slots keep their initial 30, 30 until a workplace is set and layout runs.
    if (!workplace_) return;
    const int right = workplace_->viewport()->width();
    const int half = screenSize().width() / 2;
    for (int i = 0; i < kSlots; ++i) {
        // A workplace narrower than half the screen keeps the cascade inside it.
        slots_[static_cast<size_t>(i)].x = std::max(0, right - half - 30 - 23 * i);
        // For a viewport 1200 pixels wide on a 1920-pixel screen: slot 0 at (210, 40), slot 4 at
        // (118, 132).
        slots_[static_cast<size_t>(i)].y = 40 + 23 * i;
    }
}

QMdiSubWindow* PICTURELIST::open(int slot, const std::string& name, const std::string& caption) {
    if (!workplace_) return nullptr;
    MYBMP picture;
    // A missing or unreadable file opens no window; show then leaves the slot not shown.
    if (!picture.load(multimediaPath(app_.soundDirectory_, name))) return nullptr;
    int w = 100, h = 100;
    // Without a usable size the picture gets a 100 by 100 client area.
    if (!picture.size(w, h) || w <= 0 || h <= 0) w = h = 100;
    auto* view = new BITMAPOKNO(*this, slot, picture, qs(caption.substr(0, 119)));
    // Only a title hint is customised, so the frame has no close button and a picture leaves only
    // by confirmation or replacement.
    auto* sub = new QMdiSubWindow(nullptr, Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                               Qt::WindowStaysOnTopHint);
    sub->setWidget(view);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setObjectName(QStringLiteral("picture%1").arg(slot));
    workplace_->addSubWindow(sub, sub->windowFlags());
    const Slot& s = slots_[static_cast<size_t>(slot)];
    const QSize area = workplace_->viewport()->size();
    // "Normální": the client area is the picture's own size.
    view->setClientSize(QSize(w, h));
    // The frame is sized around the client size given by sizeHint; the cases below may resize it
    // again.
    sub->adjustSize();
    QPoint pos(s.x, s.y);
    switch (app_.pictureSize) {
        case 1: {  // "Malá": the window half the screen's height
            const int height = screenSize().height() / 2;
            // The width comes from scaledLength of that height and the picture's size.
            sub->resize(scaledLength(height, w, h), height);
            break;
        }
        case 2: {  // "Velká": the workplace's height, standing at its right edge
            const int height = area.height();
            const int width = scaledLength(height, w, h);
            sub->resize(width, height);
            // With an area of 1000 by 600 and a width of 400 the picture stands at (600, 0); a
            // picture wider than the area starts at 0.
            pos = QPoint(width < area.width() ? area.width() - width : 0, 0);
            break;
        }
        default:
            break;
    }
    sub->move(pos);
    // The picture appears without taking the focus from the window the operator works in. While
    // the station is not the active program (an alarm that brings it to the front), that is the
    // window worked in last: it stays the active one, so that the activation the window manager
    // gives the station later returns the keyboard to it and not to the newest window, the picture.
    QPointer<QMdiSubWindow> active = workplace_->activeSubWindow();
    if (!active) {
        const QList<QMdiSubWindow*> history = workplace_->subWindowList(QMdiArea::ActivationHistoryOrder);
        // History lists the oldest activation first, so the walk from the end finds the most
        // recent visible window that is not a picture.
        for (auto it = history.rbegin(); it != history.rend() && !active; ++it) {
            if ((*it)->isVisible() && !qobject_cast<BITMAPOKNO*>((*it)->widget())) active = *it;
        }
    }
    QPointer<QWidget> focus = QApplication::focusWidget();
    // While the program is inactive the application has no focus widget, so the main window's
    // remembered one is used.
    if (!focus) focus = workplace_->window()->focusWidget();
    sub->setAttribute(Qt::WA_ShowWithoutActivating);
    sub->show();
    if (workplace_->activeSubWindow() != active) {
        if (active) {
            workplace_->setActiveSubWindow(active);
        } else {
            // No earlier window: the picture must not stay active either.
            workplace_->setActiveSubWindow(nullptr);
        }
    }
    if (focus && QApplication::focusWidget() != focus) focus->setFocus(Qt::OtherFocusReason);
    // Raised without being activated, so it lies on top while the keyboard stays with the
    // operator's window.
    sub->raise();
    return sub;
}

bool PICTURELIST::show(const std::string& name, const std::string& caption, const operators::AlarmId& alarm) {
    Slot& s = slots_[static_cast<size_t>(next_)];
    if (s.shown) {
        // Only a live window counts as pushed out unconfirmed; a confirmed one is already gone
        // from the QPointer, so nothing is reported for it.
        if (s.window && onPushedOut_) onPushedOut_(s.alarm);
        if (s.window) {
            s.window->hide();
            s.window->deleteLater();
        }
        s.window = nullptr;
        s.shown = false;
    }
    if (endsWithBmp(name)) s.window = open(next_, name, caption);
    // A non-BMP name, or a picture that fails to open, leaves the slot not shown but still records
    // the alarm.
    s.shown = s.window != nullptr;
    s.alarm = alarm;
    // The ring wraps after slot 4, so the sixth picture replaces the first.
    next_ = (next_ + 1) % kSlots;
    // The count grows with each call up to kSlots, whether or not a window opened, and only
    // confirmed lowers it.
    if (count_ < kSlots) ++count_;
    if (alarmButton_) alarmButton_(true);
    return s.shown;
}

void PICTURELIST::confirmed(int slot) {
    // The slot stays marked shown until the ring reaches it again.
    if (onConfirm_ && slot >= 0 && slot < kSlots) onConfirm_(slots_[static_cast<size_t>(slot)].alarm);
    if (count_ > 0) --count_;
    if (count_ == 0) {
        if (lastConfirmed_) lastConfirmed_();
        // When the count reaches zero the sound stops and the toolbar button is disabled.
        if (alarmButton_) alarmButton_(false);
    }
}

void PICTURELIST::bringAllToFront() {
    for (const Slot& s : slots_) {
        // Raising in slot order leaves slot 4 on top.
        if (s.shown && s.window) s.window->raise();
    }
}

void PICTURELIST::closeAll() {
    for (Slot& s : slots_) {
        // Immediate delete rather than deleteLater, since this runs when the list is destroyed.
        if (s.window) delete s.window.data();
        s.window = nullptr;
        s.shown = false;
    }
}

// ---- actions ----

ALARMS::ALARMS(app::APLIKACE& app, SoundPlayer& sound, std::function<void()> raiseProgram,
               std::function<void(bool)> alarmButton)
    : app_(app), sound_(sound), raiseProgram_(std::move(raiseProgram)), pictures_(app, std::move(alarmButton), [this] {
          // The last confirmation ends a looping sound.
          app_.loopingSound = false;
          sound_.stop();
      }) {
    pictures_.setOnConfirm([this](const operators::AlarmId& alarm) { confirmed(alarm); });
    pictures_.setOnPushedOut([this](const operators::AlarmId& alarm) {
        // Passes the watch whether the escalation limit read from the settings is above zero.
        watch_.pictureClosed(alarm, operators::EscalationSettings::read().limit.count() > 0);
    });
}

void ALARMS::beginAlarm(long recordNumber, std::string_view text, const std::string& filter) {
    current_ = {recordNumber, filter};
    currentText_ = std::string(text);
    // A new alarm starts without a sound until playSound names one.
    currentSound_.clear();
}

void ALARMS::bringToFront() {
    if (raiseProgram_) raiseProgram_();
}

void ALARMS::playSound(const std::string& name, bool repeat) {
    if (name.empty()) return;
    currentSound_ = name;
    const std::string path = multimediaPath(app_.soundDirectory_, name);
    if (repeat) {
        // Only a repeating sound is registered in the watch; it waits for silencing.
        app_.loopingSound = true;
        sound_.play(path, true);
        operators::AlarmWatch::Alarm a;
        a.id = current_;
        a.text = currentText_;
        a.sound = name;
        a.looping = true;
        a.raised = clock_();
        watch_.raise(std::move(a));
    } else if (!app_.loopingSound) {
        sound_.play(path, false);
    }
}

void ALARMS::showPicture(const std::string& name, long recordNumber, std::string_view text) {
    // No pictures while no operator is logged in.
    if (name.empty() || !app_.loggedIn) return;
    if (current_.record != recordNumber) {
        // A picture for a record other than the current alarm gets its own id with an empty
        // filter.
        current_ = {recordNumber, {}};
        currentText_ = std::string(text);
        currentSound_.clear();
    }
    // The caption is the record number and the text, for example "1234 Door"; %.* is used because
    // the view need not end with a null character.
    if (!pictures_.show(name, text::format("%ld %.*s", recordNumber, static_cast<int>(text.size()), text.data()),
                        current_))
        return;
    operators::AlarmWatch::Alarm a;
    a.id = current_;
    a.text = std::string(text);
    a.sound = currentSound_;
    a.picture = true;
    a.raised = clock_();
    watch_.raise(std::move(a));
}

void ALARMS::startProgram(const std::string& program, const std::string& parameters, std::string_view text) {
    if (program.empty()) return;
    std::string failure;
    // Success, or a failure without a description, is not reported.
    if (platform::startProgram(program, parameters, text, &failure) || failure.empty()) return;
    report(failure);
}

void ALARMS::report(const std::string& failure) {
    if (report_)
        report_(failure);
    else
        std::fprintf(stderr, "%s\n", text::cp1250ToUtf8(failure).c_str());
}

long ALARMS::secondsSince(Clock::time_point raised) const {
    // Whole seconds, truncated: 59.9 seconds count as 59.
    return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(clock_() - raised).count());
}

void ALARMS::confirmed(const operators::AlarmId& alarm) {
    // A picture of an alarm this station did not watch (none opened it through a filter) names
    // no alarm and records nothing.
    const auto answered = watch_.confirm(alarm);
    // Only an alarm the watch still held is written.
    if (!answered) return;
    operators::writeAcknowledgement(alarm, TABPOTVRZ::kConfirmed, secondsSince(answered->raised));
}

void ALARMS::escalationTick(Clock::time_point now) {
    // Nothing waits: the settings are not read.
    if (watch_.waiting().empty()) return;
    operators::escalate(watch_, now, operators::EscalationSettings::read(), *this);
}

void ALARMS::soundAgain(const operators::AlarmWatch::Alarm& alarm) {
    // An escalated alarm plays again in a loop, even over a one-time sound.
    app_.loopingSound = true;
    sound_.play(multimediaPath(app_.soundDirectory_, alarm.sound), true);
}

void ALARMS::startProgram(const std::string& program, const std::string& parameters,
                          const operators::AlarmWatch::Alarm& alarm) {
    std::string failure;
    if (platform::startProgram(program, parameters, alarm.text, &failure) || failure.empty()) return;
    report(failure);
}

void ALARMS::showAlarms() {
    // Stops the sound and shows the pictures but answers no alarm.
    app_.loopingSound = false;
    sound_.stop();
    pictures_.bringAllToFront();
}

void ALARMS::silence() {
    stopSounds();
    // Each alarm the watch gives back is written as silenced with its own waiting time.
    for (const auto& a : watch_.silence())
        operators::writeAcknowledgement(a.id, TABPOTVRZ::kSilenced, secondsSince(a.raised));
}

void ALARMS::stopSounds() {
    app_.loopingSound = false;
    sound_.stop();
}

}  // namespace vrx::gui
