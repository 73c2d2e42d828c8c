#pragma once

namespace lang {

// Whether the program has been asked to end (by SIGTERM or SIGINT, say).
// Code that can run for long, such as the scripts, looks at it and stops.
// request() only stores an atomic flag, so a signal handler may call it.
class Termination {
public:
    static void request();
    static bool requested();
    // Said by code that stopped a run for the request: what fails after it
    // may be the stop's doing (a loader that dropped the stopped run's error,
    // say), not a fault of its own.
    static void noteStopped();
    static bool stopped();
    // For the start of a run, and its end: an earlier run's request does not
    // stop the next one.
    static void clear();
};

}  // namespace lang
