#pragma once

#include <array>
#include <csignal>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace tippomat::qt {

// The signals that end or suspend the program from outside, handed to the
// event loop: the handler only writes the signal's number into a pipe that
// the loop watches, and the loop acts on the window's thread, where the
// program can let go of what it holds first.
//
// SIGTERM, SIGINT, SIGHUP and SIGQUIT (kill, Ctrl+C and Ctrl+\ in the
// terminal, the end of the session) end it: onEnd is called. A second signal
// of the same kind ends the program at once, as if there were no handler.
//
// SIGTSTP (Ctrl+Z in the terminal) suspends it: onStop is called, then the
// program stops itself as the signal would have stopped it, so that the
// shell sees a job stopped by Ctrl+Z; on SIGCONT it goes on where it was,
// the handler in place again. Every SIGTSTP that comes before the program
// has stopped is answered by that one suspension, however long the loop
// took to get to it and whatever onStop let the loop do: the program is
// never stopped before onStop has run, nor twice for one Ctrl+Z.
// Where the kernel drops the stop (a process group without a shell to
// continue it), the program goes on at once. SIGTTIN and SIGTTOU keep what
// they do by default.
//
// A signal ignored when the program started (a background job of a script,
// nohup) stays ignored.
class TerminationSignals {
public:
    TerminationSignals(std::function<void(int signal)> onEnd, std::function<void()> onStop);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    static constexpr std::array<int, 4> kEnds = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
    static constexpr int kStop = SIGTSTP;

private:
    static constexpr std::size_t kHandled = kEnds.size() + 1;

    void read();
    // Reads what the handler wrote: the first end signal (0: none), and
    // whether a SIGTSTP came.
    [[nodiscard]] int drain(bool& stop) const;
    // Stops the program as SIGTSTP's default action does; returns once it
    // continues.
    void suspend();

    std::function<void(int)> onEnd_;
    std::function<void()> onStop_;
    int readEnd_ = -1;
    int writeEnd_ = -1;
    int previousWriteEnd_ = -1;  // of an instance made before this one
    std::array<struct sigaction, kHandled> previous_{};
    std::array<bool, kHandled> installed_{};
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace tippomat::qt
