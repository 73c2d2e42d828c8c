// A save that fails while the game is played: the sample game tells the
// player and plays on.

#include "Banner.h"
#include "GameRuns.h"

#include "CipherKeys.h"
#include "encrypt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

using namespace e2e;

namespace {

// A headless run of a replay without an end line goes on for this many
// frames after the last one it names: the level has settled, and the end
// banner shows all of its lines.
const int SETTLE_FRAMES = 600;
// The tap comes this many frames before the shot's last one, so that the run
// plays on into the next attempt.
const int TAP_BEFORE_THE_END = 30;

// The shot, with a tap on the screen before its end, which it keeps (made a
// line of its own where the shot has none); the frame of the tap.
std::string withTapBeforeItsEnd(const std::string& shot, int& tap) {
    std::vector<std::pair<long long, std::string>> lines;
    long long end = 0, last = 0;
    std::istringstream in(shot);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line.substr(0, line.find('#')));
        long long frame = 0;
        std::string kind;
        if (!(words >> frame >> kind)) frame = last;
        if (kind == "end") {
            end = frame;
            continue;
        }
        last = frame;
        lines.push_back({frame, line});
    }
    if (end == 0) end = last + SETTLE_FRAMES + 1;
    tap = int(end - 1) - TAP_BEFORE_THE_END;
    std::string replay;
    bool tapped = false;
    auto addTap = [&] {
        replay += std::to_string(tap) + " down 240 160\n" + std::to_string(tap) + " up 240 160\n";
        tapped = true;
    };
    for (const auto& line : lines) {
        if (!tapped && line.first > tap) addTap();
        replay += line.second + "\n";
    }
    if (!tapped) addTap();
    return replay + std::to_string(end) + " end\n";
}

// A file made immutable for as long as this lives: even root may not replace
// it. Not every file system has the attribute, and only a privileged user
// may set it.
class Immutable {
public:
    explicit Immutable(const std::string& path) : m_fd(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (m_fd < 0 || ioctl(m_fd, FS_IOC_GETFLAGS, &m_flags) != 0) {
            problem = std::string("the attributes cannot be read: ") + std::strerror(errno);
            return;
        }
        int flags = m_flags | FS_IMMUTABLE_FL;
        if (ioctl(m_fd, FS_IOC_SETFLAGS, &flags) != 0)
            problem = std::string("the file cannot be made immutable: ") + std::strerror(errno);
        else
            m_set = true;
    }
    ~Immutable() {
        // Else the test's folder could not be removed.
        if (m_set) ioctl(m_fd, FS_IOC_SETFLAGS, &m_flags);
        if (m_fd >= 0) close(m_fd);
    }
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;

    std::string problem;

private:
    int m_fd;
    int m_flags = 0;
    bool m_set = false;
};

// The lines of the log that start so.
std::string linesStarting(const std::string& log, const std::string& start) {
    std::string found;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(start, 0) == 0) found += line + "\n";
    return found;
}

// The winning shot beats the best score saved before, which cannot be
// replaced: the end banner says that it was not saved, as a warning of the
// log does, with the file and the reason; a tap plays again, and the run
// ends as it should.
TEST(SampleGameSaves, ABestScoreThatCannotBeSavedIsToldAndTheGamePlaysOn) {
    const std::string folder = newFolder("best-not-saved");
    const std::string saves = folder + "/saves";
    fs::create_directories(saves);
    const std::string highscores = saves + "/highscores.lua";
    const std::string best = "level1 = 100\n";
    std::vector<unsigned char> sealed;
    ASSERT_TRUE(encrypt(CipherKeys::readFile(KEYS).save,
                        std::vector<unsigned char>(best.begin(), best.end()), sealed));
    std::ofstream(highscores, std::ios::binary)
        .write(reinterpret_cast<const char*>(sealed.data()), std::streamsize(sealed.size()));
    int tap = 0;
    std::ofstream(folder + "/replay.txt") << withTapBeforeItsEnd(readText(SHOT), tap);

    const Immutable kept(highscores);
    if (!kept.problem.empty()) GTEST_SKIP() << highscores << ": " << kept.problem;
    const std::string banner = folder + "/banner.png";
    const GameRun run = play({"--data", DATA, "--key-file", KEYS, "--save", saves, "--replay",
                              folder + "/replay.txt", "--screenshot", banner, "--screenshot-frames",
                              std::to_string(tap - 1), "--summary", folder + "/summary.txt"});
    ASSERT_EQ(run.status, 0) << run.log;
    EXPECT_FALSE(run.logs("The run failed")) << run.log;
    const std::string warning = linesStarting(run.log, "[WARNING] (Game): ");
    EXPECT_THAT(warning, HasSubstr("The new best score ")) << run.log;
    EXPECT_THAT(warning, HasSubstr(" could not be saved: ")) << run.log;
    EXPECT_THAT(warning, HasSubstr(highscores)) << run.log;
    EXPECT_THAT(warning, HasSubstr(std::strerror(EPERM))) << run.log;
    // "LEVEL CLEARED!", the score, "NEW BEST SCORE!", "BUT IT COULD NOT BE
    // SAVED" and "TAP TO PLAY AGAIN".
    expectBanner(banner, 5, 1.);
    EXPECT_THAT(readText(folder + "/summary.txt"), HasSubstr("attempt: 2\n"));
    EXPECT_EQ(readBytes(highscores), sealed);
}

}  // namespace
