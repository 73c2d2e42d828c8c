/*
 * Test helpers that start a program from an argument vector with posix_spawnp, optionally
 * capturing its standard output through a pipe. They also read and write whole files in binary
 * mode, load the test bundle's keys, try a key on a file's cipher text, and print bytes as
 * lowercase hex. runPacker puts KB_PACKER in front of the caller's arguments and hands the list to
 * runProgram.
 */
#include "ChainSupport.h"

#include "encrypt.h"

#include <io/FileInputStream.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

// Passed to posix_spawnp so the child inherits this process's environment.
extern char** environ;

int runProgram(const std::vector<std::string>& args, std::string* output) {
    std::vector<char*> argv;
    // The pointers stay valid only while args lives, which covers the spawn; the const_cast fits
    // the char* array that posix_spawnp takes.
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int pipeEnds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output) {
        if (pipe(pipeEnds) != 0) return -1;
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        // After the dup2 the child closes both original ends, so its standard output is the only
        // write end it keeps.
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    }
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output) {
        // The parent drops its write end before reading, so read returns 0 once the child's output
        // closes; with it open the loop would block forever.
        close(pipeEnds[1]);
        char buffer[4096];
        // Draining before waitpid keeps a child that fills the pipe from blocking while the parent
        // waits for it.
        for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof(buffer))) > 0;)
            output->append(buffer, static_cast<size_t>(n));
        close(pipeEnds[0]);
    }
    // On a failed spawn the pipe has already been read (empty) and closed, so nothing leaks before
    // the -1.
    if (spawned != 0) return -1;
    int status = 0;
    // A child killed by a signal gives -1, the same as one that never started.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

int runPacker(const std::vector<std::string>& args, std::string* output) {
    std::vector<std::string> all = {KB_PACKER};
    all.insert(all.end(), args.begin(), args.end());
    return runProgram(all, output);
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<unsigned char> readBytes(const std::string& path) {
    const std::string text = readText(path);
    return std::vector<unsigned char>(text.begin(), text.end());
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    writeText(path, std::string(bytes.begin(), bytes.end()));
}

CipherKeys testKeys() {
    io::FileInputStream in(KB_GAMELAYER_KEYS);
    return CipherKeys::read(in);
}

bool deciphers(const std::vector<unsigned char>& key, const std::string& path) {
    std::vector<unsigned char> plain;
    // Only decrypt's result matters; the plain text is dropped.
    return decrypt(key, readBytes(path), plain);
}

std::string hex(const std::vector<unsigned char>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) {
        // High nibble first, so the byte 0xA5 becomes "a5".
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}
