// A save that fails while the game is played: the sample game tells the
// player and plays on.

#include "Banner.h"
#include "GameRuns.h"
#include "Shots.h"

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
#include <vector>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

using namespace e2e;

namespace {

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
    KEPT_SHOT_RUN(shotRun);
    const std::string folder = newFolder("best-not-saved");
    const std::string saves = folder + "/saves";
    fs::create_directories(saves);
    const std::string highscores = saves + "/highscores.lua";
    // Below any win's score.
    const std::string best = shotRun.level + " = 100\n";
    std::vector<unsigned char> sealed;
    ASSERT_TRUE(encrypt(CipherKeys::readFile(KEYS).save,
                        std::vector<unsigned char>(best.begin(), best.end()), sealed));
    std::ofstream(highscores, std::ios::binary)
        .write(reinterpret_cast<const char*>(sealed.data()), std::streamsize(sealed.size()));
    const Shot shot;
    const long long tap = shot.lastFrame() + BANNER_SHOWN + 1;
    std::ofstream(folder + "/replay.txt") << shot.playedOn(tap + 30, shot.tapAt(tap, 240, 160));

    const Immutable kept(highscores);
    if (!kept.problem.empty()) GTEST_SKIP() << highscores << ": " << kept.problem;
    const std::string banner = folder + "/banner.png";
    const GameRun run = play(
        shot.onItsScreen({"--data", DATA, "--key-file", KEYS, "--save", saves, "--replay",
                          folder + "/replay.txt", "--screenshot", banner, "--screenshot-frames",
                          std::to_string(tap - 1), "--summary", folder + "/summary.txt"}));
    ASSERT_EQ(run.status, 0) << run.log;
    EXPECT_FALSE(run.logs("The run failed")) << run.log;
    const std::string warning = linesStarting(run.log, "[WARNING] (Game): ");
    EXPECT_THAT(warning, HasSubstr("The new best score ")) << run.log;
    EXPECT_THAT(warning, HasSubstr(" could not be saved: ")) << run.log;
    EXPECT_THAT(warning, HasSubstr(highscores)) << run.log;
    EXPECT_THAT(warning, HasSubstr(std::strerror(EPERM))) << run.log;
    // "LEVEL CLEARED!", the score, "NEW BEST SCORE!", "BUT IT COULD NOT BE
    // SAVED" and "TAP TO PLAY AGAIN".
    expectBanner(banner, 5, shot.scale());
    EXPECT_THAT(readText(folder + "/summary.txt"),
                HasSubstr("attempt: " + std::to_string(shotRun.attempt + 1) + "\n"));
    EXPECT_EQ(readBytes(highscores), sealed);
}

}  // namespace
