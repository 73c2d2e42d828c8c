#pragma once

#include "ProgramRun.h"
#include "SummaryText.h"

#include <string>
#include <vector>

namespace framework {
class Replay;
}

namespace shot {

class WorkFolder;

// A run of a replay to its end, as the tests play it: what the program said,
// and its summary.
struct Played {
    ProgramRun run;
    std::string summaryText;
    SummaryText summary;
};

// Plays replays with the program, headless and on saves of their own in the
// work folder, and takes a run only when it was whole.
class Player {
public:
    Player(const std::string& program, const std::string& data, const std::string& keys,
           const WorkFolder& work)
        : m_program(program), m_data(data), m_keys(keys), m_work(work) {}

    // The replay at path (as replay reads it), its files in the work folder
    // named after name, with the options more. Throws Refused, saying "WHAT
    // could not be played ...", when it could not be started, when its run
    // did not reach the replay's own end (judged by the run itself: its
    // summary's frames, its status, its words for a signal), when it failed,
    // and when a signal came to keep-shot meanwhile.
    Played play(const std::string& path, const framework::Replay& replay, const std::string& name,
                const std::string& what, const std::vector<std::string>& more = {}) const;

private:
    std::string m_program;
    std::string m_data;
    std::string m_keys;
    const WorkFolder& m_work;
};

}  // namespace shot
