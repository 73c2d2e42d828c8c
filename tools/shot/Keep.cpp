/*
 * Keeps a recorded shot as the sample game's winning replay. It plays the recording to find the
 * frame where it first wins, cuts it there, and plays the cut replay to check that it still wins
 * and plays on as its users play it. It then stages the replay, the run's last frame and its
 * summary without timings, and puts all three in place together. Each failure throws Refused,
 * which keep turns into a message on standard error and an exit status. A signal received during
 * the run is reported once the files are in place and makes the status 128 plus its number.
 */
#include "Keep.h"

#include "Paths.h"
#include "Player.h"
#include "PlaysOn.h"
#include "Refused.h"
#include "ShotCut.h"
#include "Signals.h"
#include "Staging.h"
#include "WorkFolder.h"

#include <framework/linux/Replay.h>
#include <framework/linux/RunSummary.h>
#include <io/FileKind.h>
#include <io/detail.h>
#include <lang/string.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <sstream>

namespace shot {

namespace {

using framework::Replay;
using lang::string::startsWith;

void say(const std::string& text) {
    const std::string line = text + "\n";
    size_t done = 0;
    while (done < line.size()) {
        // Writes straight to the standard error descriptor, resuming after partial writes and
        // retrying writes cut short by a signal.
        const ssize_t n = write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A closed standard error takes nothing: the rest is done all the same.
        if (n <= 0) return;
        done += size_t(n);
    }
}

// The level a recording's comment names ("#   level: level1", as the
// recorder writes what the game reported), without its line's end; empty
// when it names none.
std::string recordedLevel(const std::string& text) {
    std::istringstream lines(text);
    const std::string prefix = "#   level: ";
    for (std::string line; std::getline(lines, line);)
        if (startsWith(line, prefix)) {
            // Drops a carriage return left by a file with CRLF line ends.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line.substr(prefix.size());
        }
    return "";
}

bool hasComment(const std::string& text) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // A line counts as a comment when its first non-blank character is '#'; blank lines are
        // skipped.
        const size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line[first] == '#') return true;
    }
    return false;
}

// What the recording's last attempt did, when no attempt won.
std::string doesNotWin(const std::string& shot, const Replay& recording, const Played& played) {
    const SummaryText& summary = played.summary;
    std::string said = "blocks destroyed " + summary.value("blocks destroyed");
    const std::string attempt = summary.value("attempt");
    // A first attempt, or none reported, adds nothing.
    if (!attempt.empty() && attempt != "1")
        said += " in attempt " + attempt + " (no earlier one won)";
    const std::string outcome = summary.value("outcome");
    const long long frames = summary.number("frames");
    // Three cases: no outcome and the level had not settled by the last frame; no outcome although
    // it had settled; or the outcome as reported.
    if (outcome.empty() && !settledAtEnd(recording, frames))
        said +=
            ", and the run ended at frame " + std::to_string(frames) + ", before the level settled";
    else if (outcome.empty())
        said += ", and no outcome: the level was still being played at its end (frame " +
                std::to_string(frames) + ")";
    else
        said += ", outcome: " + outcome;
    return shot + " does not win the level: " + said + "; nothing was kept";
}

// A file the tool made, whole.
std::string readMade(const std::string& path) {
    try {
        return io::readRegularFile(path, io::RESOURCE_FILE);
    } catch (const std::exception& e) {
        // A file the tool itself made that cannot be read refuses with the status signals gives
        // for that.
        throw Refused(std::string(e.what()) + "; nothing was kept.", signals::refusedStatus());
    }
}

int keepShot(const KeepOptions& options) {
    const std::string& shot = options.shot;
    Replay recording;
    std::string text;
    try {
        // Any read or parse failure becomes a refusal before any work folder exists.
        text = io::readRegularFile(shot, io::REPLAY_FILE);
        recording = Replay::parse(text, shot);
    } catch (const std::exception& e) {
        throw Refused(shot + " cannot be read: " + e.what() + "; nothing was kept");
    }
    WorkFolder work;
    const Player player(options.program, options.data, options.keys, work);
    signals::stopWhenReceived();

    // The recording as it was played, to find the win.
    const Played recorded = player.play(absolutePath(shot), recording, "recording", shot);
    const std::string level = recordedLevel(text), played = recorded.summary.value("level");
    // Compared only when both names are known; a recording without a level line is not checked.
    if (!level.empty() && !played.empty() && level != played)
        throw Refused(shot + " was recorded on level " + lang::string::shown(level) +
                      "; this game plays level " + played + "; nothing was kept");
    // win is the frame of the first outcome that starts with "won", and again is the first attempt
    // reported after it; 0 means none. For example, a win at 900 and an attempt at 960 give win
    // 900 and again 960.
    long long win = 0, again = 0;
    for (const Report& report : recorded.run.log.reports()) {
        if (!win && report.key == "outcome" && startsWith(report.value, "won")) win = report.frame;
        // The attempt after the win begins where the game says so: the tap
        // before it played again.
        if (win && !again && report.frame > win && report.key == "attempt") again = report.frame;
    }
    if (!win) throw Refused(doesNotWin(shot, recording, recorded));
    Cut cut;
    try {
        cut = cutAtWin(recording, win, again);
    } catch (const std::exception& e) {
        throw Refused(shot + " could not be cut at its win in frame " + std::to_string(win) + ": " +
                      e.what() + "; nothing was kept");
    }
    const std::string replayTarget = options.replays + "/win.txt";
    std::string keptText;
    // A shot kept again as it stands keeps its text, and its comment with it.
    if (cut.unchanged) {
        keptText = text;
    } else {
        keptText = cut.shot.text(cutComment(cut, shot, win));
        // Noted only when the shot being kept is the same file as the target and had a comment.
        if (hasComment(text) && io::detail::sameOutput(shot, replayTarget))
            cut.told += "; its comment was replaced";
    }
    const std::string keptPath = work.write("win.txt", keptText);
    // Parsed from the exact text to be written, so the run below checks what is kept.
    const Replay kept = Replay::parse(keptText, keptPath);

    // What is kept, played as the tests play it: the references are of this
    // run. Then on after its end, as its users play it.
    const std::string lastFrame = work / "last-frame.png";
    const Played keptRun =
        player.play(keptPath, kept, "kept", shot + " cut at its win", {"--screenshot", lastFrame});
    const std::string outcome = keptRun.summary.value("outcome");
    const std::string wins = shot + " wins the level at frame " + std::to_string(win);
    // The cut replay must still win on its own, or nothing is kept.
    if (!startsWith(outcome, "won"))
        throw Refused(wins + ", but its first winning attempt, cut there, does not (outcome: " +
                      (outcome.empty() ? "none" : outcome) +
                      "): a fault of keep-shot.sh or of the game's replays; nothing was kept");
    checkPlaysOn(kept, keptRun, player, work, shot,
                 wins + ", but cut there it does not play on as its users play it: ");
    // What the game warned of, though the shot won.
    for (const std::string& line : keptRun.run.log.problems())
        if (startsWith(line, "[WARNING]")) say(line);

    const std::string lastFrameTarget = options.references + "/win-last-frame.png";
    const std::string summaryTarget = options.references + "/win-summary.txt";
    std::error_code error;
    // The second folder is made only if the first was; a single error check covers both.
    std::filesystem::create_directories(options.references, error);
    if (!error) std::filesystem::create_directories(options.replays, error);
    if (error)
        throw Refused("The folders of the shot and its references cannot be made (" +
                      error.message() + "); nothing was kept.");
    // All three contents are read or made before any goes to its target.
    Staging staging;
    staging.add(lastFrameTarget, readMade(lastFrame));
    staging.add(summaryTarget, framework::RunSummary::withoutTimings(keptRun.summaryText));
    staging.add(replayTarget, keptText);
    signals::stopWhenReceived();
    // From here a signal is held: the files go in place together, or none.
    staging.putInPlace();
    // Records whether a signal had come by the time putInPlace returned, which picks the wording
    // below.
    const bool whileRenamed = signals::received() != 0;

    std::string next;
    std::error_code here;
    // When the comparison fails, equivalent returns false, so the repository is named then too.
    if (!options.repository.empty() && !std::filesystem::equivalent(".", options.repository, here))
        next = " (in " + options.repository + ")";
    const SummaryText& summary = keptRun.summary;
    say(shot + " wins the level in attempt " + summary.value("attempt") + ", at frame " +
        std::to_string(win) + ": blocks destroyed " + summary.value("blocks destroyed") +
        ", outcome: " + outcome + ".\nCut there: " + cut.told + ".\nKept it as " +
        shownPath(replayTarget) + ", a run of " + summary.value("frames") +
        " frames, and wrote from that run:\n  " + shownPath(lastFrameTarget) +
        ": its last frame\n  " + shownPath(summaryTarget) +
        ": its summary without the timings\nNext, run the sample game's tests" + next +
        ":\n  cmake --build --preset release && ctest --preset release -R SampleGame");
    // The staging's leftovers and the work folder are removed only after the message, and only
    // when nothing was refused.
    staging.cleanUp();
    work.remove();
    if (const int signal = signals::received()) {
        say(whileRenamed
                ? "All three were put in place, though " + signals::named(signal) +
                      " came while they were."
                : "All three were put in place before " + signals::named(signal) + " came.");
        // For example, SIGINT, number 2, gives status 130.
        return 128 + signal;
    }
    return 0;
}

}  // namespace

int keep(const KeepOptions& options) {
    // Only Refused is turned into a status here; any other exception leaves keep.
    try {
        return keepShot(options);
    } catch (const Refused& refused) {
        say(refused.what());
        return refused.status();
    }
}

}  // namespace shot
