#include "linux/termination_signals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace tippomat::qt {
namespace {

// Where the handler writes; -1 when no instance is there.
std::atomic<int> pipeForHandler{-1};

void handle(int signal) {
    const int savedErrno = errno;
    const int fd = pipeForHandler.load();
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signal);
        // A full pipe means the loop has a signal to read already.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

// The signal of each slot: the ends, then the stop.
int handledSignal(std::size_t slot) {
    return slot < TerminationSignals::kEnds.size() ? TerminationSignals::kEnds.at(slot)
                                                   : TerminationSignals::kStop;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> onEnd, std::function<void()> onStop)
    : onEnd_(std::move(onEnd)), onStop_(std::move(onStop)) {
    std::array<int, 2> ends{-1, -1};
    if (::pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        return;  // no pipe: the signals keep what they do by default
    }
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    previousWriteEnd_ = pipeForHandler.exchange(writeEnd_);
    notifier_ = std::make_unique<QSocketNotifier>(readEnd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { read(); });

    for (std::size_t i = 0; i < kHandled; ++i) {
        const int signal = handledSignal(i);
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = handle;
        sigemptyset(&action.sa_mask);
        // SA_RESETHAND: a second end signal ends the program if the first
        // one's ending hangs. Not for the stop: a second Ctrl+Z while the
        // loop is busy would stop the program with a key held.
        action.sa_flags = SA_RESTART | (signal == kStop ? 0 : SA_RESETHAND);
        installed_.at(i) = sigaction(signal, &action, &previous_.at(i)) == 0;
    }
}

TerminationSignals::~TerminationSignals() {
    for (std::size_t i = 0; i < kHandled; ++i) {
        if (installed_.at(i)) {
            sigaction(handledSignal(i), &previous_.at(i), nullptr);
        }
    }
    if (readEnd_ >= 0) {
        pipeForHandler.store(previousWriteEnd_);
        notifier_.reset();
        ::close(readEnd_);
        ::close(writeEnd_);
    }
}

int TerminationSignals::drain(bool& stop) const {
    int end = 0;
    unsigned char byte = 0;
    while (::read(readEnd_, &byte, 1) == 1) {
        if (byte == kStop) {
            stop = true;
        } else if (end == 0) {
            end = byte;
        }
    }
    return end;
}

void TerminationSignals::read() {
    // onStop may let the loop run (the window repaints, the display syncs):
    // the signals that come meanwhile wait for this call, which answers them
    // all, instead of starting a second suspension inside it.
    notifier_->setEnabled(false);
    bool stop = false;
    int end = drain(stop);
    if (end == 0 && stop) {
        if (onStop_) {
            onStop_();
        }
        // A SIGTSTP that came meanwhile is answered by this suspension; an
        // end signal ends the program instead.
        end = drain(stop);
        if (end == 0) {
            suspend();
            // A SIGTSTP that another thread took between the drain and the
            // suspension came before it too: answered already.
            end = drain(stop);
        }
    }
    notifier_->setEnabled(true);
    if (end != 0 && onEnd_) {
        onEnd_(end);
    }
}

void TerminationSignals::suspend() {
    // Our own SIGTSTP is sent first, blocked on this thread, and only then
    // is the default action put in place: a SIGTSTP from outside that stops
    // the program from then on finds ours pending, and the SIGCONT that ends
    // that suspension discards ours with it. One suspension, never two.
    sigset_t stopOnly;
    sigemptyset(&stopOnly);
    sigaddset(&stopOnly, kStop);
    sigset_t before;
    if (pthread_sigmask(SIG_BLOCK, &stopOnly, &before) != 0) {
        return;
    }
    raise(kStop);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    struct sigaction ours {};
    const bool byDefaultNow = sigaction(kStop, &byDefault, &ours) == 0;
    if (!byDefaultNow) {
        const timespec none{};
        sigtimedwait(&stopOnly, nullptr, &none);  // ours, taken back
    }
    // Stopped here until SIGCONT; on at once where the kernel drops the
    // stop.
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (byDefaultNow) {
        sigaction(kStop, &ours, nullptr);
    }
}

}  // namespace tippomat::qt
