#pragma once

#include <exception>

namespace lang {

// Whether the program has been asked to end (by SIGTERM or SIGINT, say).
// Code that can run for long, such as the scripts, looks at it and stops.
// request() only stores an atomic flag, so a signal handler may call it.
class Termination {
public:
    static void request();
    static bool requested();
    // Said by code that stopped a run for the request, raising stopText().
    static void noteStopped();
    static bool stopped();
    static const char* stopText();
    // True when e is such a stop, or carries its error: any other failure
    // while the program ends is still a failure.
    static bool isStop(const std::exception& e);
    // For the start of a run, and its end: an earlier run's request does not
    // stop the next one.
    static void clear();
};

}  // namespace lang
