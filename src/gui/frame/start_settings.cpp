#include "gui/frame/start_settings.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "gui/frame/qtext.h"
#include "settings/damage.h"
#include "settings/inisoubor.h"
#include "text/charset.h"
#include "text/cz.h"

namespace vrx::gui {
namespace {

int g_closeBox = -1;

void onSignal(int sig) {
    const char c = static_cast<char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_closeBox, &c, 1);
}

// While it lives, SIGTERM and SIGINT reject `box`; the previous handlers come back afterwards.
class SignalsCloseBox {
  public:
    explicit SignalsCloseBox(QMessageBox& box) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_) != 0) {
            std::fprintf(stderr, "%s: socketpair: %s\n", qPrintable(QApplication::applicationName()),
                         std::strerror(errno));
            return;
        }
        g_closeBox = fds_[0];
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &sa, &oldTerm_);
        ::sigaction(SIGINT, &sa, &oldInt_);
        notifier_ = std::make_unique<QSocketNotifier>(fds_[1], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, &box, &QMessageBox::reject);
    }
    ~SignalsCloseBox() {
        if (!notifier_) return;
        ::sigaction(SIGTERM, &oldTerm_, nullptr);
        ::sigaction(SIGINT, &oldInt_, nullptr);
        notifier_.reset();
        g_closeBox = -1;
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    SignalsCloseBox(const SignalsCloseBox&) = delete;
    SignalsCloseBox& operator=(const SignalsCloseBox&) = delete;

  private:
    int fds_[2] = {-1, -1};
    struct sigaction oldTerm_ {};
    struct sigaction oldInt_ {};
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace

bool settingsServeAtStart() {
    const std::string damage = settingsDamage(settings());
    if (damage.empty()) return true;
    QMessageBox box(QMessageBox::Warning, qs("Chyba"_cz),
                    qs(damage + "\n\n" +
                       "Program nelze spustit. Opravte nebo nahraďte soubor nastavení a spusťte program znovu."_cz),
                    QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.setObjectName(QStringLiteral("settingsDamage"));
    SignalsCloseBox signalsClose(box);
    const QString program = QApplication::applicationName();
    std::fprintf(stderr, "%s: %s\n", qPrintable(program), text::cp1250ToUtf8(damage).c_str());
    std::fprintf(stderr, "%s: program končí, soubor nastavení zůstává, jak je\n", qPrintable(program));
    QApplication::beep();
    box.exec();
    return false;
}

}  // namespace vrx::gui
