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

}  // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal)
    : onSignal_(std::move(onSignal)) {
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

    struct sigaction action {};
    action.sa_handler = handle;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND: a second signal ends the program if the first one's
    // ending hangs.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        struct sigaction current {};
        if (sigaction(kSignals.at(i), nullptr, &current) != 0 || current.sa_handler == SIG_IGN) {
            continue;
        }
        installed_.at(i) = sigaction(kSignals.at(i), &action, &previous_.at(i)) == 0;
    }
}

TerminationSignals::~TerminationSignals() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        if (installed_.at(i)) {
            sigaction(kSignals.at(i), &previous_.at(i), nullptr);
        }
    }
    if (readEnd_ >= 0) {
        pipeForHandler.store(previousWriteEnd_);
        notifier_.reset();
        ::close(readEnd_);
        ::close(writeEnd_);
    }
}

void TerminationSignals::read() {
    unsigned char byte = 0;
    while (::read(readEnd_, &byte, 1) == 1) {
        if (onSignal_) {
            onSignal_(byte);
        }
    }
}

}  // namespace tippomat::qt
