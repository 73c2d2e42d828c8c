#include "Player.h"

#include "Refused.h"
#include "Signals.h"
#include "WorkFolder.h"

#include <framework/linux/Replay.h>
#include <io/FileKind.h>
#include <lang/string.h>

#include <cstdlib>

namespace shot {

namespace {

// A run's summary is a few lines.
const io::FileKind SUMMARY_FILE{"Summary file", 1 << 20};

// The number after "signal " in a text; 0 for none.
int signalIn(const std::string& text) {
    const size_t at = text.find("signal ");
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + 7);
}

// How a run of the replay was cut short of its own end, from the run itself:
// the summary's frames against the replay's last frame, and the status and
// the summary's words for a signal; empty when it was not, or when it failed
// otherwise (a status of its own).
std::string cutShort(const Played& played, const framework::Replay& replay) {
    const ProgramRun& run = played.run;
    const long long frames = played.summaryText.empty() ? -1 : played.summary.number("frames");
    // A game may leave before the end, on its back key: that is the run's end.
    const bool quit = run.log.end().find("the game quit with exit status") != std::string::npos;
    int signal = run.status > 128 && run.status <= 128 + 64 ? run.status - 128 : 0;
    const std::string saidCut = played.summary.value("cut short");
    if (!signal) signal = signalIn(saidCut);
    const bool early = frames >= 0 && frames < replay.lastFrame() && !quit;
    if (!signal && saidCut.empty() && !(early && run.status == 0)) return "";
    if (!signal && lang::string::startsWith(run.log.end(), "signal "))
        signal = signalIn(run.log.end());
    std::string told = "the run was cut short";
    if (frames >= 0) told += " at frame " + std::to_string(frames);
    if (signal)
        told += " (signal " + std::to_string(signal) + ")";
    else
        told += ", before its end at frame " + std::to_string(replay.lastFrame());
    return told;
}

}  // namespace

Played Player::play(const std::string& path, const framework::Replay& replay,
                    const std::string& name, const std::string& what,
                    const std::vector<std::string>& more) const {
    signals::stopWhenReceived();
    const std::string summary = m_work / (name + "-summary.txt");
    std::vector<std::string> argv = {m_program,  "--headless", "--verbose",
                                     "--data",   m_data,       "--key-file",
                                     m_keys,     "--save",     m_work / (name + "-saves"),
                                     "--replay", path,         "--summary",
                                     summary};
    argv.insert(argv.end(), more.begin(), more.end());
    Played played;
    played.run = runProgram(argv);
    if (!played.run.startProblem.empty())
        throw Refused(what + " could not be played: " + m_program + " cannot be started (" +
                          played.run.startProblem + "); nothing was kept",
                      signals::refusedStatus());
    try {
        played.summaryText = io::readRegularFile(summary, SUMMARY_FILE);
        played.summary = SummaryText(played.summaryText);
    } catch (const std::exception&) {
        // None was written: the run says why.
    }
    const std::string cut = cutShort(played, replay);
    if (!cut.empty())
        throw Refused(what + " could not be played to its end: " + cut + "; nothing was kept",
                      signals::refusedStatus());
    if (played.run.status != 0 || played.summaryText.empty()) {
        std::string message =
            what + " could not be played (" +
            (played.run.killedBy ? "ended by " + signals::named(played.run.killedBy)
                                 : "exit status " + std::to_string(played.run.status)) +
            "); nothing was kept:";
        const RunLog& log = played.run.log;
        if (!log.problems().empty())
            for (const std::string& line : log.problems()) message += "\n" + line;
        else
            for (const std::string& line : log.last()) message += "\n" + line;
        throw Refused(message, signals::refusedStatus());
    }
    signals::stopWhenReceived();
    return played;
}

}  // namespace shot
