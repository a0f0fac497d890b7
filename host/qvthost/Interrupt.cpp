#include "Interrupt.h"

#include <csignal>
#include <cstring>

#include <unistd.h>

namespace qvthost {

namespace {

volatile std::sig_atomic_t gSignal = 0;

constexpr int kCaught[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
struct sigaction gEarlier[sizeof kCaught / sizeof kCaught[0]];

void OnSignal(int signal)
{
    // A closed pipe only makes the write fail; the run looks at its stream.
    if (signal == SIGPIPE)
        return;
    if (gSignal != 0) {
        static const char line[] = "qvthost: a second signal: ending at once\n";
        (void)!::write(STDERR_FILENO, line, sizeof line - 1);
        ::_exit(128 + signal);
    }
    gSignal = signal;
}

} // namespace

InterruptGuard::InterruptGuard()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Library calls go on where the signal found them; the run loop looks.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < sizeof kCaught / sizeof kCaught[0]; ++i)
        ::sigaction(kCaught[i], &action, &gEarlier[i]);
}

InterruptGuard::~InterruptGuard()
{
    for (size_t i = 0; i < sizeof kCaught / sizeof kCaught[0]; ++i)
        ::sigaction(kCaught[i], &gEarlier[i], nullptr);
}

int InterruptSignal() { return gSignal; }

void NoteInterrupt(int signal)
{
    if (gSignal == 0)
        gSignal = signal;
}

const char* SignalName(int signal)
{
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGPIPE: return "SIGPIPE";
    default: return "a signal";
    }
}

} // namespace qvthost
