/*
 * Installs one handler for hang-ups, interrupts, quits and terminations, and records how SIGPIPE
 * was found before ignoring it. The handler keeps the first signal's number and hands each signal
 * on to the child named by setChild. received, refusedStatus and stopWhenReceived read that
 * number. install must run before prepareSpawn, which reads what install noted about SIGPIPE.
 */
#include "Signals.h"

#include "Refused.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace shot {
namespace signals {

namespace {

const int ENDING[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// Written by the handler and read by the rest of the tool; sig_atomic_t keeps each read and write
// whole.
volatile sig_atomic_t s_received = 0;
std::atomic<pid_t> s_child(0);
// The handler loads the child, and only a lock-free atomic can be read safely inside a handler.
static_assert(std::atomic<pid_t>::is_always_lock_free, "a signal handler reads the child");
// SIGPIPE as the tool found it: the programs it starts get it back.
bool s_pipeIgnored = false;

void onSignal(int signal, siginfo_t* info, void*) {
    // Only the first signal counts: a SIGTERM after a SIGINT leaves 2, so the status is 130.
    if (!s_received) s_received = signal;
    const pid_t child = s_child.load();
    // A signal the kernel raised, such as one from the terminal, reaches the child on its own and
    // is not sent again. One sent by kill or testPoint is passed on.
    if (child > 0 && info->si_code != SI_KERNEL) kill(child, signal);
}

}  // namespace

void install() {
    for (int signal : ENDING) {
        struct sigaction old;
        // A signal ignored at the start, or one whose handler cannot be read, is left as it is.
        if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction action;
        std::memset(&action, 0, sizeof(action));
        action.sa_sigaction = onSignal;
        // SA_RESTART makes calls that the signal interrupts resume rather than fail with EINTR.
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        // All four are blocked while the handler runs, so the check and store of s_received cannot
        // interleave.
        for (int other : ENDING) sigaddset(&action.sa_mask, other);
        sigaction(signal, &action, nullptr);
    }
    struct sigaction pipe;
    // This is noted before SIGPIPE is ignored. A closed pipe or standard error then gives EPIPE to
    // the write instead of ending the tool.
    if (sigaction(SIGPIPE, nullptr, &pipe) == 0) s_pipeIgnored = pipe.sa_handler == SIG_IGN;
    ::signal(SIGPIPE, SIG_IGN);
}

int received() {
    return s_received;
}

void setChild(pid_t child) {
    s_child.store(child);
}

void prepareSpawn(posix_spawnattr_t* attributes) {
    // The handlers go back to the default at exec; ignored signals stay.
    if (s_pipeIgnored) return;
    // Only SIGPIPE is reset. The four handled signals already fall back to the default at exec.
    sigset_t reset;
    sigemptyset(&reset);
    sigaddset(&reset, SIGPIPE);
    posix_spawnattr_setsigdefault(attributes, &reset);
    posix_spawnattr_setflags(attributes, POSIX_SPAWN_SETSIGDEF);
}

std::string named(int signal) {
    return "signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
}

int refusedStatus() {
    // SIGTERM (15) gives 143.
    return s_received ? 128 + s_received : 1;
}

void stopWhenReceived() {
    if (s_received)
        throw Refused("Ended by " + named(s_received) +
                          " before the files were put in place; nothing was kept.",
                      128 + s_received);
}

void testPoint(const char* step) {
    const char* wanted = std::getenv("SHOT_TOOL_SIGNAL_AT");
    if (!wanted) return;
    const char* colon = std::strchr(wanted, ':');
    const size_t length = std::strlen(step);
    // The step must equal the whole text before the colon: "renamed:15" does not match "renaming".
    if (!colon || size_t(colon - wanted) != length || std::strncmp(wanted, step, length) != 0)
        return;
    // A number that does not parse gives 0, and kill with 0 sends no signal.
    kill(getpid(), std::atoi(colon + 1));
}

}  // namespace signals
}  // namespace shot
