#pragma once

#include <deque>
#include <string>
#include <vector>

namespace shot {

// A report of the game's, as the shell tells it with --verbose: "Frame 160:
// the game reported outcome: won, score 6240".
struct Report {
    long long frame = 0;
    std::string key;
    std::string value;
};

// What a run of the program said on its console that keep-shot uses, read
// line by line as it comes: no file holds it, so a full temporary folder
// loses none of it.
class RunLog {
public:
    void add(std::string line);

    const std::vector<Report>& reports() const { return m_reports; }
    // Its ERROR and WARNING lines (the first hundred).
    const std::vector<std::string>& problems() const { return m_problems; }
    // Its last lines.
    const std::deque<std::string>& last() const { return m_last; }
    // How the run ended, as the shell said it: "signal 15 (Terminated)", "the
    // run recorded in ... ended here"; empty when it did not say.
    const std::string& end() const { return m_end; }

private:
    std::vector<Report> m_reports;
    std::vector<std::string> m_problems;
    std::deque<std::string> m_last;
    std::string m_end;
};

struct ProgramRun {
    // Why it could not be started; empty when it was.
    std::string startProblem;
    // Its exit status; -1 when a signal ended it.
    int status = -1;
    // The signal that ended it; 0 for none.
    int killedBy = 0;
    RunLog log;
};

// Runs the program (argv[0], with the arguments after it), its standard
// output and error read into the log, its input nothing; the signals that
// come meanwhile are handed on to it (Signals.h).
ProgramRun runProgram(const std::vector<std::string>& argv);

}  // namespace shot
