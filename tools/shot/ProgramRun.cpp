/*
 * Starts a program and reads what it says on one pipe into a RunLog, line by line, until the pipe
 * closes; then it waits for the program and takes its exit status or the signal that ended it.
 * RunLog::add picks out the shell's frame reports, its line on how the run ended, and the ERROR
 * and WARNING lines, and it keeps the last lines of all. While the child runs, its id is handed to
 * Signals.h, and it is taken back before the child is reaped.
 */
#include "ProgramRun.h"

#include "Signals.h"

#include <lang/string.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace shot {

namespace {

const size_t MAX_PROBLEMS = 100;
const size_t LAST_LINES = 20;
// A line is kept up to this length: a run may quote what it reads.
const size_t MAX_LINE = 4096;

const char REPORT[] = "[DEBUG] (Shell): Frame ";
const char REPORTED[] = ": the game reported ";
const char RUN_ENDS[] = "[INFO] (Shell): The run ends: ";

using lang::string::startsWith;

}  // namespace

void RunLog::add(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > MAX_LINE) line = line.substr(0, MAX_LINE) + "...";
    if (startsWith(line, REPORT)) {
        char* end = nullptr;
        const long long frame = std::strtoll(line.c_str() + std::strlen(REPORT), &end, 10);
        const size_t at = size_t(end - line.c_str());
        const size_t colon = line.find(": ", at + std::strlen(REPORTED));
        // From "[DEBUG] (Shell): Frame 160: the game reported outcome: won, score 6240", strtoll
        // stops at the colon after 160, and the key runs to the next ": ", which gives outcome and
        // "won, score 6240". Other lines with the prefix are not taken as reports.
        if (line.compare(at, std::strlen(REPORTED), REPORTED) == 0 && colon != std::string::npos) {
            const size_t key = at + std::strlen(REPORTED);
            m_reports.push_back({frame, line.substr(key, colon - key), line.substr(colon + 2)});
        }
    } else if (startsWith(line, RUN_ENDS)) {
        m_end = line.substr(std::strlen(RUN_ENDS));
    } else if ((startsWith(line, "[ERROR]") || startsWith(line, "[WARNING]")) &&
               m_problems.size() < MAX_PROBLEMS) {
        m_problems.push_back(line);
    }
    m_last.push_back(std::move(line));
    // Every line, reports included, goes into the last twenty.
    if (m_last.size() > LAST_LINES) m_last.pop_front();
}

ProgramRun runProgram(const std::vector<std::string>& argv) {
    ProgramRun run;
    // A copy, since posix_spawn takes writable char pointers.
    std::vector<std::string> words = argv;
    std::vector<char*> args;
    for (std::string& word : words) args.push_back(&word[0]);
    args.push_back(nullptr);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        run.startProblem = std::strerror(errno);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    signals::prepareSpawn(&attributes);
    pid_t child = 0;
    // args[0] is taken as a path; PATH is not searched.
    const int spawned = posix_spawn(&child, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // Only the child holds the write end now; without this close, the read below would never see
    // the pipe's end.
    close(ends[1]);
    // posix_spawn returns the error number rather than setting errno.
    if (spawned != 0) {
        close(ends[0]);
        run.startProblem = std::strerror(spawned);
        return run;
    }
    signals::setChild(child);
    std::string pending;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(ends[0], buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buffer, size_t(n));
        size_t start = 0;
        for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1)
            run.log.add(pending.substr(start, end - start));
        pending.erase(0, start);
        // A line without its end is kept to the length that counts.
        if (pending.size() > 2 * MAX_LINE) pending.resize(2 * MAX_LINE);
    }
    if (!pending.empty()) run.log.add(pending);
    close(ends[0]);
    // Waited for without taking its status first: until the child is gone
    // from the handler, its id cannot be another process's.
    siginfo_t info;
    while (waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    signals::setChild(0);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A run ended by a signal keeps status -1, and one that exited keeps killedBy 0.
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.killedBy = WTERMSIG(status);
    return run;
}

}  // namespace shot
