// SIGINT, SIGTERM and SIGHUP while a queue runs: the first asks the run to
// stop its current item as Stop does, save its queue and end (the exit
// code is 128 and the signal's number); a second one ends the process at
// once. Either way no output is left under its final name: an export
// writes into its partial folder until its item is Done.
#pragma once

namespace qvthost {

// Catches the signals for its lifetime (and a closed pipe, which the run
// sees as a failed write); the earlier handlers come back afterwards.
class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;
};

// The signal that asked the run to stop, or 0.
int InterruptSignal();
// Records a stop the run decided itself (standard output closed: SIGPIPE).
void NoteInterrupt(int signal);
// "SIGINT", "SIGTERM", ...
const char* SignalName(int signal);

} // namespace qvthost
