#pragma once
// SIGTERM and SIGINT (the end of the desktop session, Ctrl+C in a terminal) turned into a call in
// the event loop, where a program can end in order.
#include <QObject>
#include <QString>
#include <functional>

class QSocketNotifier;

namespace vrx::gui {

// Takes over SIGTERM and SIGINT: from now on their handler only writes the signal's number into a
// socket pair, so one that comes before the event loop runs waits there. False, with the cause in
// `error`, when the pair or a handler cannot be had; the signals then keep their default and end
// the program at once.
[[nodiscard]] bool takeEndSignals(QString* error = nullptr);

// Calls `onEnd` with the signal's number in the event loop for every signal taken over (none when
// takeEndSignals failed), as long as the object lives.
class EndSignals : public QObject {
  public:
    explicit EndSignals(std::function<void(int)> onEnd, QObject* parent = nullptr);

  private:
    std::function<void(int)> onEnd_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace vrx::gui
