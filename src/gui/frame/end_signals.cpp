/*
 * Moves SIGTERM and SIGINT out of their handler: takeEndSignals makes one socket pair per process
 * and installs a handler that writes the signal's number as one byte into end 0. EndSignals
 * watches end 1 in the Qt event loop and passes each byte to its callback. takeEndSignals must run
 * before an EndSignals is built, or that object never reports anything.
 */
#include "gui/frame/end_signals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

namespace vrx::gui {

namespace {

// [0] written by the handler, [1] read in the event loop.
int g_endPipe[2] = {-1, -1};

void onEndSignal(int sig) {
    const char c = static_cast<char>(sig);
    // Nothing can be done in a handler if the pair is full: signals are already waiting there.
    [[maybe_unused]] const ssize_t n = ::write(g_endPipe[0], &c, 1);
}

QString cause(const char* what) {
    return QStringLiteral("signály SIGTERM a SIGINT nelze převzít (%1: %2)")
        .arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(errno)));
}

}  // namespace

bool takeEndSignals(QString* error) {
    // The pair is made only once; a repeat call only installs the handlers again.
    if (g_endPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_endPipe) != 0) {
        if (error) *error = cause("socketpair");
        g_endPipe[0] = g_endPipe[1] = -1;
        return false;
    }
    struct sigaction sa {};
    sa.sa_handler = onEndSignal;
    sigemptyset(&sa.sa_mask);
    // System calls the signal interrupts are resumed instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    for (const int sig : {SIGTERM, SIGINT}) {
        if (::sigaction(sig, &sa, nullptr) != 0) {
            if (error) *error = cause("sigaction");
            return false;
        }
    }
    return true;
}

EndSignals::EndSignals(std::function<void(int)> onEnd, QObject* parent) : QObject(parent), onEnd_(std::move(onEnd)) {
    if (g_endPipe[1] < 0) return;
    notifier_ = new QSocketNotifier(g_endPipe[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char c = 0;
        // One byte is read per activation; bytes still waiting keep the socket readable, so the
        // notifier fires again for each.
        if (::read(g_endPipe[1], &c, 1) == 1) onEnd_(c);
    });
}

}  // namespace vrx::gui
