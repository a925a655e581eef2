#include "desktop/QuitSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <cerrno>

namespace {

// The write end of the pipe, for the handler; -1 while no object is installed.
volatile sig_atomic_t signalPipe = -1;

constexpr int kExitBySignalBase = 128;

extern "C" void OnQuitSignal(int signal) {
    const int saved = errno;
    const auto number = static_cast<unsigned char>(signal);
    if (signalPipe >= 0) {
        // A full pipe already holds a pending signal: nothing is lost by dropping this one.
        [[maybe_unused]] const ssize_t written = write(signalPipe, &number, 1);
    }
    errno = saved;
}

}  // namespace

CQuitSignals::CQuitSignals() {
    if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    signalPipe = pipe_[1];
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this,
                     [this] { OnSignalPending(); });
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    installed_ = sigaction(SIGTERM, &action, &oldTerm_) == 0 &&
                 sigaction(SIGHUP, &action, &oldHangUp_) == 0 &&
                 sigaction(SIGINT, &action, &oldInterrupt_) == 0;
}

CQuitSignals::~CQuitSignals() {
    if (installed_) {
        sigaction(SIGTERM, &oldTerm_, nullptr);
        sigaction(SIGHUP, &oldHangUp_, nullptr);
        sigaction(SIGINT, &oldInterrupt_, nullptr);
    }
    signalPipe = -1;
    notifier_.reset();
    for (const int fd : pipe_) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

void CQuitSignals::OnSignalPending() {
    unsigned char number = 0;
    if (read(pipe_[0], &number, 1) != 1) {
        return;
    }
    // Closing the windows runs the same path as the window's own Exit or close button.
    // The exit status is the signal's, not the plain 0 of a last window closed.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    requestedExit_ = kExitBySignalBase + number;
    QApplication::closeAllWindows();
    QCoreApplication::exit(*requestedExit_);
}
