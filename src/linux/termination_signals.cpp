#include "linux/termination_signals.h"

#include <QSocketNotifier>

#include <fcntl.h>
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
    bool stop = false;
    int end = drain(stop);
    if (end == 0 && stop) {
        // What stops the cycle may turn the event loop (the window is
        // repainted and synced before the suspension): no second read in
        // it, which would suspend the program once more after SIGCONT; a
        // SIGTSTP that comes meanwhile stays in the pipe for the drain below.
        notifier_->setEnabled(false);
        if (onStop_) {
            onStop_();
        }
        notifier_->setEnabled(true);
        // A SIGTSTP that came meanwhile is answered by this suspension; an
        // end signal ends the program instead.
        end = drain(stop);
        if (end == 0) {
            suspend();
        }
    }
    if (end != 0 && onEnd_) {
        onEnd_(end);
    }
}

void TerminationSignals::suspend() {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    struct sigaction ours {};
    if (sigaction(kStop, &byDefault, &ours) != 0) {
        return;
    }
    // Stopped here until SIGCONT; on at once where the kernel drops the
    // stop.
    raise(kStop);
    sigaction(kStop, &ours, nullptr);
}

}  // namespace tippomat::qt
