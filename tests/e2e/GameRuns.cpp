/*
 * Starts the game or other programs as child processes for end-to-end tests and collects their
 * merged output, exit status and files. The paths come from environment variables with build-time
 * fallbacks. start puts the program in front of its options, and startProgram builds the argument
 * vector and environment and spawns the child with one pipe for standard output and error.
 * waitForLog reads that pipe into Started::log. finish then drains it to its end and reaps the
 * child. newFolder puts every file into one scratch folder for the process. packText,
 * dataWithMaterials and readSave prepare altered data and read saves.
 */
#include "GameRuns.h"

#include "CipherKeys.h"
#include "encrypt.h"

#include <io/ByteArrayInputStream.h>
#include <lua/LuaDataReader.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

extern char** environ;

namespace fs = std::filesystem;

namespace e2e {

namespace {

std::string setting(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    // An empty value counts as unset, so the fallback is used.
    return value && *value ? value : fallback;
}

}  // namespace

const std::string DATA = setting("KILNBROOK_TEST_DATA", KB_BUNDLE_DIR "/data_iphone");
// DATA is defined above in the same file, so it is initialised before BUNDLE and SHOT use it.
const std::string BUNDLE = fs::path(DATA).parent_path().string();
const std::string KEYS = setting("KILNBROOK_TEST_KEY_FILE", KB_BUNDLE_DIR "/keys.txt");
const std::string REPLAYS = setting("KILNBROOK_TEST_REPLAYS", KB_REPLAYS);
const std::string SHOT = REPLAYS + "/win.txt";
const std::string REFERENCES = setting("KILNBROOK_TEST_REFERENCES", KB_REFERENCES);

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<unsigned char> readBytes(const std::string& path) {
    const std::string text = readText(path);
    return std::vector<unsigned char>(text.begin(), text.end());
}

std::map<std::string, std::string> contents(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files[entry.path().string()] = entry.is_regular_file() ? readText(entry.path()) : "";
    return files;
}

namespace {

// The tests' own folder under the temporary directory.
class Scratch {
public:
    Scratch() {
        std::string pattern = ::testing::TempDir() + "kbe2e-XXXXXX";
        // When mkdtemp fails, m_path stays empty and the destructor does nothing.
        if (mkdtemp(&pattern[0])) m_path = pattern;
    }
    ~Scratch() {
        if (m_path.empty()) return;
        // Failed covers every test of the run, so one failure keeps the whole folder for
        // inspection.
        if (::testing::UnitTest::GetInstance()->Failed())
            std::cout << "The runs' files are kept in " << m_path << "\n";
        else
            fs::remove_all(m_path);
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

}  // namespace

std::string newFolder(const std::string& name) {
    // As a function-local static, the folder is made on the first call and removed at exit, after
    // every test has run.
    static Scratch scratch;
    const std::string folder = scratch.path() + "/" + name;
    // create_directories succeeds when the folder already exists, so two calls with the same name
    // share one folder.
    fs::create_directories(folder);
    return folder;
}

Started start(const std::vector<std::string>& options, const std::vector<std::string>& variables) {
    std::vector<std::string> argv = options;
    argv.insert(argv.begin(), KB_PROGRAM);
    return startProgram(argv, variables);
}

Started startProgram(const std::vector<std::string>& program,
                     const std::vector<std::string>& variables, const std::string& folder) {
    // The copy gives argv mutable char* pointers, and it must live until the spawn returns.
    std::vector<std::string> args = program;
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    // A given variable without "=" is removed.
    auto given = [&](const std::string& name) {
        for (const std::string& variable : variables)
            if (variable == name || variable.compare(0, name.size() + 1, name + "=") == 0)
                return true;
        return false;
    };
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) {
        const std::string entry = *variable;
        // Every inherited variable that the test names is dropped. The loop below adds back only
        // those written with "=", so a bare "LANG" removes LANG.
        if (!given(entry.substr(0, entry.find('=')))) environment.push_back(entry);
    }
    for (const std::string& variable : variables)
        if (variable.find('=') != std::string::npos) environment.push_back(variable);
    // A bare XDG_CONFIG_HOME counts as given, so it is removed and not replaced.
    if (!given("XDG_CONFIG_HOME")) environment.push_back("XDG_CONFIG_HOME=" + newFolder("config"));
    // No sound card is assumed: OpenAL's null back end plays silently.
    if (!given("ALSOFT_DRIVERS") && !std::getenv("ALSOFT_DRIVERS"))
        environment.push_back("ALSOFT_DRIVERS=null");
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(&variable[0]);
    envp.push_back(nullptr);

    Started started;
    int ends[2];
    // O_CLOEXEC keeps the pipe's own ends out of the child. The descriptors made by dup2 do not
    // inherit the flag, so standard output and error stay open there.
    if (pipe2(ends, O_CLOEXEC) != 0) return started;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
    // addchdir_np is a glibc extension that runs the child in the given folder.
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // The program keeps a signal ignored at its start: one that the tests
    // were started with ignored (under nohup, as a script's background job)
    // is heard again, as from a terminal; a test that wants it ignored says so.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t heard;
    sigemptyset(&heard);
    for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) sigaddset(&heard, signal);
    // The four signals return to their default action in the child, which takes effect only with
    // the flag set next.
    posix_spawnattr_setsigdefault(&attributes, &heard);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    // posix_spawn does no PATH search, so argv[0] must be a path.
    const int spawned =
        posix_spawn(&started.pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its write end, or reads would never see the end of output after the
    // child exits.
    close(ends[1]);
    if (spawned != 0) {
        close(ends[0]);
        // A pid of 0 makes finish return at once with status -1.
        started.pid = 0;
        return started;
    }
    started.output = ends[0];
    return started;
}

bool waitForLog(Started& started, const std::string& text, int guardSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(guardSeconds);
    char buffer[4096];
    while (started.log.find(text) == std::string::npos) {
        // An output of -1 means the start failed.
        if (started.output < 0 || std::chrono::steady_clock::now() > deadline) return false;
        pollfd p{started.output, POLLIN, 0};
        // The 200 ms poll timeout rechecks the deadline at least that often while the child is
        // silent.
        if (poll(&p, 1, 200) != 1) continue;
        const ssize_t n = read(started.output, buffer, sizeof(buffer));
        if (n <= 0) return false;
        // The whole log is searched each time, so text split across two reads is still found.
        started.log.append(buffer, size_t(n));
    }
    return true;
}

// Started is taken by value, and output already read by waitForLog is kept as the start of the
// log.
GameRun finish(Started started, int guardSeconds) {
    GameRun run;
    run.log = started.log;
    if (started.pid <= 0) return run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(guardSeconds);
    bool killed = false;
    char buffer[4096];
    for (;;) {
        pollfd p{started.output, POLLIN, 0};
        if (poll(&p, 1, 200) == 1) {
            const ssize_t n = read(started.output, buffer, sizeof(buffer));
            // Only the end of the output or a read error leaves the loop; after a kill, reading
            // goes on until the pipe closes.
            if (n <= 0) break;
            run.log.append(buffer, size_t(n));
        }
        // The child is killed only once, and its remaining output is still drained.
        if (!killed && std::chrono::steady_clock::now() > deadline) {
            kill(started.pid, SIGKILL);
            killed = true;
        }
    }
    close(started.output);
    int status = 0;
    // A killed child keeps status -1 even if it happened to exit normally.
    if (waitpid(started.pid, &status, 0) == started.pid && WIFEXITED(status) && !killed)
        run.status = WEXITSTATUS(status);
    return run;
}

int runTool(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    // Without PATH search, the first argument must be a path to the tool.
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

bool packText(const std::string& data, const std::string& name, const std::string& text,
              const std::string& keyFile) {
    // Only the final name part is used, so "scripts/materials.lua" becomes
    // packed-texts/materials.lua in the shared folder.
    const std::string source = newFolder("packed-texts") + "/" + fs::path(name).filename().string();
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // packer reads it.
    std::ofstream(source) << text;
    return runTool({KB_PACKER, "pack", "--no-check", "--key-file", keyFile, data + "/" + name,
                    source}) == 0;
}

std::string dataWithMaterials(const std::string& folder, const std::string& materials) {
    const std::string data = folder + "/data_iphone";
    fs::copy(DATA, data, fs::copy_options::recursive);
    // An empty string tells the caller the packing failed.
    return packText(data, "scripts/materials.lua", materials) ? data : std::string();
}

GameRun play(std::vector<std::string> options) {
    // --headless goes first, ahead of the caller's options.
    options.insert(options.begin(), "--headless");
    return finish(start(options));
}

bool readSave(const std::string& path, lua::LuaTable& table, std::string* why,
              const std::vector<unsigned char>* saveKey) {
    // Without a given key, the key file is read again on every call.
    const std::vector<unsigned char> key = saveKey ? *saveKey : CipherKeys::readFile(KEYS).save;
    std::error_code error;
    // With the error_code overload, a path that cannot be checked also counts as missing.
    if (!fs::exists(path, error)) {
        *why = "there is no save " + path + ": the game has not written it";
        return false;
    }
    const std::vector<unsigned char> bytes = readBytes(path);
    if (bytes.empty()) {
        *why = "the save " + path + " is empty";
        return false;
    }
    std::vector<unsigned char> plain;
    if (!decrypt(key, bytes, plain)) {
        *why = "the save key does not decipher " + path;
        return false;
    }
    try {
        io::ByteArrayInputStream in(plain.data(), int(plain.size()));
        lua::LuaDataReader::read(in, path, table);
    } catch (const std::exception& e) {
        *why = e.what();
        return false;
    }
    return true;
}

}  // namespace e2e
