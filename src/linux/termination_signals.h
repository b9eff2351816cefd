#pragma once

#include <array>
#include <csignal>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace tippomat::qt {

// SIGTERM, SIGINT and SIGHUP (kill, Ctrl+C in the terminal, the end of the
// session) handed to the event loop: the handler only writes the signal's
// number into a pipe that the loop watches, and the loop calls onSignal on
// the window's thread, where ending the program can give back what it took.
// A second signal of the same kind ends the program at once, as if there
// were no handler. A signal ignored when the program started (a background
// job of a script, nohup) stays ignored.
class TerminationSignals {
public:
    explicit TerminationSignals(std::function<void(int signal)> onSignal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    static constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

private:
    void read();

    std::function<void(int)> onSignal_;
    int readEnd_ = -1;
    int writeEnd_ = -1;
    int previousWriteEnd_ = -1;  // of an instance made before this one
    std::array<struct sigaction, kSignals.size()> previous_{};
    std::array<bool, kSignals.size()> installed_{};
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace tippomat::qt
