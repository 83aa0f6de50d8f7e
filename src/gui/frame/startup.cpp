#include "gui/frame/startup.h"

#include <QApplication>
#include <QWidget>
#include <string>
#include <vector>

#include "app/strings.h"
#include "gui/frame/end_signals.h"
#include "gui/frame/hlavniokno.h"
#include "gui/frame/workplace.h"
#include "platform/app_error.h"
#include "platform/messages.h"

namespace vrx::gui {
namespace {

// The messages of the start, kept until the window is up: a new station lacks several settings at
// once, and one box that names them all is read where a row of boxes is clicked away. Questions
// and notices go through at once.
class GatheredMessages : public platform::Messages {
  public:
    GatheredMessages() : previous_(platform::messages()) { platform::setMessages(this); }
    ~GatheredMessages() override {
        if (&platform::messages() == this) platform::setMessages(&previous_);
    }
    GatheredMessages(const GatheredMessages&) = delete;
    GatheredMessages& operator=(const GatheredMessages&) = delete;

    void show(std::string_view caption, std::string_view text, platform::Icon icon) override {
        if (texts_.empty()) {
            caption_ = caption;
            icon_ = icon;
        } else if (caption != caption_) {
            caption_ = "Chyba";
        }
        if (icon == platform::Icon::Error) icon_ = icon;
        texts_.emplace_back(text);
    }
    bool ask(std::string_view caption, std::string_view text) override { return previous_.ask(caption, text); }
    void notify(std::string_view caption, std::string_view text, platform::Icon icon) override {
        previous_.notify(caption, text, icon);
    }
    void beep() override { beeped_ = true; }

    // Back to the program's messages, then the gathered ones in one box, one line each.
    void release() {
        platform::setMessages(&previous_);
        if (texts_.empty()) {
            if (beeped_) previous_.beep();
            return;
        }
        std::string all;
        for (const std::string& t : texts_) all += (all.empty() ? "" : "\n") + t;
        previous_.beep();
        previous_.show(caption_, all, icon_);
    }

  private:
    platform::Messages& previous_;
    std::vector<std::string> texts_;
    std::string caption_;
    platform::Icon icon_ = platform::Icon::Warning;
    bool beeped_ = false;
};

}  // namespace

bool startStation(HLAVNIOKNO& window, app::APLIKACE& application, const StartSteps& steps) {
    window.showMaximized();
    window.createWorkplace();
    window.createProgramButtons();
    window.showSplash();
    QApplication::processEvents();

    GatheredMessages gathered;
    try {
        application.initialize();
    } catch (const AppError& e) {
        platform::error(app::stringTable(e.message));
    }
    if (steps.beforeOperation) steps.beforeOperation();
    const bool running = application.runConditionsHold() && window.startOperation();
    if (steps.afterOperation) steps.afterOperation(running);
    window.removeSplash();
    // The workplace whole (its hint) before the box goes over it.
    if (WORKPLACEOKNO* workplace = window.workplace()) workplace->viewport()->update();
    QApplication::processEvents();
    int ended = 0;
    {
        // The end signals are the program's by now: one that comes while the box is open answers it.
        const EndSignals answer([&ended](int signal) {
            ended = signal;
            if (QWidget* box = QApplication::activeModalWidget()) box->close();
        });
        gathered.release();
    }
    if (ended && steps.endedAtStart) steps.endedAtStart(ended);
    return running;
}

}  // namespace vrx::gui
