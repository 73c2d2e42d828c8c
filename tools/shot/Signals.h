#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <string>

namespace shot {
namespace signals {

// A hang-up, an interrupt, a quit or a termination ends keep-shot as it ends
// the program: it is noted and handed on to the program being played, and
// the tool stops where it may (before any file is put in place), or, once
// the files are being put in place, finishes, says what was kept, and then
// ends with 128 + the signal's number. A signal that was ignored when the
// tool started (under nohup, in a background job) stays ignored, in the tool
// and in the programs it starts. A closed standard error ends nothing.
void install();

// The first signal that came; 0 for none.
int received();

// The program being played, which a signal is handed on to (0: none). A
// signal of the terminal (Ctrl-C, a hang-up) reaches the program as it
// reaches the tool, and is not handed on a second time.
void setChild(pid_t child);

// What a program started by the tool gets: the signals as the tool found
// them at its start.
void prepareSpawn(posix_spawnattr_t* attributes);

// "signal 15 (Terminated)".
std::string named(int signal);

// The status a shot that was not kept ends with: 128 + the signal that came,
// else 1.
int refusedStatus();
// Throws Refused when a signal came: nothing was kept.
void stopWhenReceived();

// For tests: with SHOT_TOOL_SIGNAL_AT=STEP:NUMBER in the environment, the
// tool sends itself that signal when it reaches the step of that name
// ("renaming", after the first file was put in place; "renamed", after the
// last; "cleaning", while the folders it made are removed), so that a test
// can signal it at a point of its own ends without waiting for a time.
void testPoint(const char* step);

}  // namespace signals
}  // namespace shot
