// The packer's command line, checked against independent tools so that a
// fault shared by the packer and the game's reader cannot hide.

#include "../HostileText.h"
#include "ChainSupport.h"
#include "GameTest.h"
#include "Packer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <sstream>

namespace {

class PackerTest : public GameTest {};

const char* const GOOD = KB_TEST_DATA "/gamelayer/chain/good.lua";

TEST_F(PackerTest, OpensslAndSevenZipReadWhatItPacks) {
    const std::string cipherText = folder + "/good.lua";
    const std::string archive = folder + "/good.7z";
    ASSERT_EQ(runPacker({"pack", "--key-file", KB_GAMELAYER_KEYS, cipherText, GOOD}), 0);
    // A test key on a command line is harmless; the packer itself never takes one there.
    ASSERT_EQ(
        runProgram({"openssl", "enc", "-d", "-aes-256-cbc", "-K", hex(testKeys().bundle), "-iv",
                    "00000000000000000000000000000000", "-in", cipherText, "-out", archive}),
        0);
    std::string listing;
    ASSERT_EQ(runProgram({"7zz", "l", "-ba", archive}, &listing), 0);
    EXPECT_NE(listing.find("good.lua"), std::string::npos) << listing;
    std::string text;
    ASSERT_EQ(runProgram({"7zz", "e", "-so", archive}, &text), 0);
    EXPECT_EQ(text, readText(GOOD));

    // And unpack reads it back the game's way.
    std::string unpacked;
    ASSERT_EQ(runPacker({"unpack", "--key-file", KB_GAMELAYER_KEYS, cipherText}, &unpacked), 0);
    EXPECT_EQ(unpacked, readText(GOOD));
}

TEST_F(PackerTest, SealedFilesAreThePlainCipher) {
    const std::string sealed = folder + "/sealed";
    ASSERT_EQ(runPacker({"seal", "--key-file", KB_GAMELAYER_KEYS, GOOD, sealed}), 0);
    std::string plain;
    ASSERT_EQ(runProgram({"openssl", "enc", "-d", "-aes-256-cbc", "-K", hex(testKeys().save), "-iv",
                          "00000000000000000000000000000000", "-in", sealed},
                         &plain),
              0);
    EXPECT_EQ(plain, readText(GOOD));
    std::string opened;
    ASSERT_EQ(runPacker({"open", "--key-file", KB_GAMELAYER_KEYS, sealed}, &opened), 0);
    EXPECT_EQ(opened, plain);
    // Sealed with the save key, the bundle key does not give its text back.
    // It fails to open it, unless the padding check passes, as it does for
    // about one wrong key in 256: openssl says which to expect.
    const bool padded =
        runProgram({"openssl", "enc", "-d", "-aes-256-cbc", "-K", hex(testKeys().bundle), "-iv",
                    "00000000000000000000000000000000", "-in", sealed, "-out", "/dev/null"}) == 0;
    std::string wrong;
    EXPECT_EQ(
        runPacker({"open", "--key", "bundle", "--key-file", KB_GAMELAYER_KEYS, sealed}, &wrong),
        padded ? 0 : 1);
    EXPECT_NE(wrong, plain);
}

TEST_F(PackerTest, KeygenMakesAPrivateFileAndNeverReplacesOne) {
    const std::string keys = folder + "/new-keys.txt";
    ASSERT_EQ(runPacker({"keygen", keys}), 0);
    struct stat info;
    ASSERT_EQ(stat(keys.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string first = readText(keys);
    const CipherKeys parsed = CipherKeys::parse(first, keys);
    EXPECT_NE(parsed.bundle, parsed.save);
    EXPECT_NE(parsed.bundle, testKeys().bundle);
    EXPECT_EQ(runPacker({"keygen", keys}), 1);
    EXPECT_EQ(readText(keys), first);
}

// Writes text into a FIFO as a shell's "<(...)" would, while the packer reads.
class FifoFeed {
public:
    FifoFeed(const std::string& fifo, const std::string& text) : m_fifo(fifo) {
        // A reader that gives up early must not end the test with SIGPIPE.
        m_oldPipe = std::signal(SIGPIPE, SIG_IGN);
        EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        m_writer = std::async(std::launch::async, [fifo, text] { writeText(fifo, text); });
    }
    ~FifoFeed() {
        // A FIFO the packer never opened is opened here, so the writer ends.
        if (m_writer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            const int fd = ::open(m_fifo.c_str(), O_RDONLY | O_NONBLOCK);
            m_writer.wait();
            if (fd >= 0) ::close(fd);
        }
        std::signal(SIGPIPE, m_oldPipe);
    }
    FifoFeed(const FifoFeed&) = delete;
    FifoFeed& operator=(const FifoFeed&) = delete;

private:
    std::string m_fifo;
    std::future<void> m_writer;
    void (*m_oldPipe)(int);
};

TEST_F(PackerTest, InputsMayBePipes) {
    const std::string packed = folder + "/packed.lua";
    {
        FifoFeed in(folder + "/in.lua", readText(GOOD));
        EXPECT_EQ(runPacker({"pack", "--key-file", KB_GAMELAYER_KEYS, packed, folder + "/in.lua"}),
                  0);
    }
    std::string unpacked;
    {
        FifoFeed in(folder + "/packed.fifo", readText(packed));
        EXPECT_EQ(runPacker({"unpack", "--key-file", KB_GAMELAYER_KEYS, folder + "/packed.fifo"},
                            &unpacked),
                  0);
    }
    EXPECT_EQ(unpacked, readText(GOOD));
}

TEST_F(PackerTest, CommandLineAndFileErrors) {
    std::string help;
    EXPECT_EQ(runPacker({"--help"}, &help), 0);
    for (const char* word : {"pack OUTPUT", "unpack INPUT", "seal INPUT OUTPUT", "keygen OUTPUT",
                             "--key-file FILE", "bundle=<64 hexadecimal digits>"})
        EXPECT_NE(help.find(word), std::string::npos) << word;

    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{}, 2},
        {{"pack", folder + "/x.lua", GOOD}, 2},  // no key file
        {{"frobnicate", "--key-file", KB_GAMELAYER_KEYS, "x"}, 2},
        {{"pack", "--key", "save", "--key-file", KB_GAMELAYER_KEYS, folder + "/x", GOOD}, 2},
        {{"seal", "--key", "other", "--key-file", KB_GAMELAYER_KEYS, GOOD, folder + "/x"}, 2},
        {{"unpack", "--key-file", KB_GAMELAYER_KEYS}, 2},
        {{"pack", "--key-file", folder + "/missing-keys", folder + "/x", GOOD}, 1},
        {{"pack", "--key-file", GOOD, folder + "/x", GOOD}, 1},  // not a key file
        {{"pack", "--key-file", KB_GAMELAYER_KEYS, folder + "/x", folder + "/missing.lua"}, 1},
        {{"unpack", "--key-file", KB_GAMELAYER_OTHER_KEYS,
          std::string(KB_GAMELAYER_BUNDLE) + "/data_iphone/chain/good.lua"},
         1},
    };
    for (const auto& c : cases) {
        std::string output;
        EXPECT_EQ(runPacker(c.args, &output), c.status) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_TRUE(output.empty()) << output;
    }
    // A failed pack leaves no output behind.
    EXPECT_FALSE(std::filesystem::exists(folder + "/x"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/x.tmp"));
}

// The packer's command line run here, so that its error stream can be read.
struct PackerRun {
    int status = -1;
    std::string errors;
};

PackerRun packHere(const std::vector<std::string>& args,
                   const Packer::Limits& limits = Packer::GAME_LIMITS) {
    std::vector<const char*> argv = {"packer"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    std::ostringstream out, err;
    PackerRun run;
    run.status = Packer::main(int(argv.size()), argv.data(), out, err, limits);
    run.errors = err.str();
    EXPECT_EQ(out.str(), "");
    return run;
}

// A Lua source that does not compile stops the pack with the compiler's
// message under the source's whole path (Lua itself cuts long names), and
// leaves no output: neither a new one nor the one an earlier pack made.
TEST_F(PackerTest, ASourceThatDoesNotCompileIsNamedAndNothingIsPacked) {
    const std::string sources = folder + "/a-folder-with-a-name-longer-than-lua-shows/levels";
    std::filesystem::create_directories(sources);
    const std::string good = sources + "/good.lua";
    writeText(good, readText(GOOD));
    const struct {
        const char* what;
        std::string text;
        std::string message;  // after the path
    } cases[] = {
        {"a missing comma", "level = {\n  a = 1,\n  b = 2\n  c = 3\n}\n",
         ":4: '}' expected (to close '{' at line 1) near 'c'\n"},
        {"an unfinished string", "name = 'tower\n", ":1: unfinished string near ''tower'\n"},
        {"a precompiled chunk", std::string("\033Lua\x51\0", 6),
         ": precompiled chunks are not accepted\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bad = sources + "/level1.lua";
        writeText(bad, c.text);
        const std::string packed = folder + "/packed.lua";
        const PackerRun fresh = packHere({"pack", "--key-file", KB_GAMELAYER_KEYS, packed, bad});
        EXPECT_EQ(fresh.status, 1);
        EXPECT_EQ(fresh.errors, bad + c.message + "packer: " + packed +
                                    " was not written: a Lua source does not compile\n");
        EXPECT_FALSE(std::filesystem::exists(packed));
        EXPECT_FALSE(std::filesystem::exists(packed + ".tmp"));

        // Packed well before, the output goes once a source fails.
        ASSERT_EQ(packHere({"pack", "--key-file", KB_GAMELAYER_KEYS, packed, good}).status, 0);
        EXPECT_EQ(packHere({"pack", "--key-file", KB_GAMELAYER_KEYS, packed, good, bad}).status, 1);
        EXPECT_FALSE(std::filesystem::exists(packed));
        // Unless the output is the source itself.
        EXPECT_EQ(packHere({"pack", "--key-file", KB_GAMELAYER_KEYS, bad, bad}).status, 1);
        EXPECT_EQ(readText(bad), c.text);

        // A test's file broken on purpose is packed as it is.
        const PackerRun unchecked =
            packHere({"pack", "--no-check", "--key-file", KB_GAMELAYER_KEYS, packed, bad});
        EXPECT_EQ(unchecked.status, 0) << unchecked.errors;
        std::string unpacked;
        ASSERT_EQ(runPacker({"unpack", "--key-file", KB_GAMELAYER_KEYS, packed}, &unpacked), 0);
        EXPECT_EQ(unpacked, c.text);
        std::filesystem::remove(packed);
    }

    // Each source that fails is named.
    const std::string other = sources + "/other.lua";
    writeText(sources + "/level1.lua", "x = = 1\n");
    writeText(other, "\n\nend\n");
    const PackerRun both = packHere({"pack", "--key-file", KB_GAMELAYER_KEYS, folder + "/x.lua",
                                     sources + "/level1.lua", good, other});
    EXPECT_EQ(both.status, 1);
    EXPECT_EQ(both.errors, sources + "/level1.lua:1: unexpected symbol near '='\n" + other +
                               ":3: '<eof>' expected near 'end'\npacker: " + folder +
                               "/x.lua was not written: 2 Lua sources do not compile\n");

    // A good source packs as before, with nothing said.
    const PackerRun fine =
        packHere({"pack", "--key-file", KB_GAMELAYER_KEYS, folder + "/x.lua", good});
    EXPECT_EQ(fine.status, 0);
    EXPECT_EQ(fine.errors, "");
    EXPECT_EQ(packHere({"unpack", "--no-check", "--key-file", KB_GAMELAYER_KEYS, folder + "/x.lua"})
                  .status,
              2);
}

// The compiler's message quotes the source, which reaches the build's console
// only as text to read.
TEST_F(PackerTest, WordsOfASourceAreShownInItsCompileError) {
    const std::string bad = folder + "/level1.lua";
    const std::string packed = folder + "/packed.lua";
    for (const hostile::Word& word : hostile::words(1 << 20)) {
        SCOPED_TRACE(word.what);
        writeText(bad, "x = 1\ny = \"" + word.text + "\n");
        const PackerRun run = packHere({"pack", "--key-file", KB_GAMELAYER_KEYS, packed, bad});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errors.rfind(bad + ":2: unfinished string near '\"", 0), 0u)
            << lang::string::shown(run.errors, 400);
        const size_t told = hostile::told(word);
        EXPECT_TRUE(hostile::showsOnlyText(run.errors, told ? told + 1 : 0));
        EXPECT_FALSE(std::filesystem::exists(packed));
    }
}

// What the game would refuse is not packed, as the build packs: the file is
// named with the limit, read no further than it, and leaves no output, neither
// a new one nor the one an earlier pack made.
TEST_F(PackerTest, WhatTheGameWouldRefuseIsNotPacked) {
    const std::string cap = std::to_string(Packer::GAME_LIMITS.textSize);
    // It compiles, and packs to a few kilobytes, but the game reads the text.
    const std::string level = folder + "/level1.lua";
    writeText(level, "filename = \"level1.lua\"\n--[[" + std::string(20 << 20, ' ') + "]]\n");
    const std::string packed = folder + "/packed.lua";
    EXPECT_EQ(runPacker({"pack", "--key-file", KB_GAMELAYER_KEYS, packed, level}), 1);
    EXPECT_FALSE(std::filesystem::exists(packed));

    const std::string fifo = folder + "/endless.lua";
    for (const std::string& input : {level, std::string("/dev/zero"), fifo}) {
        SCOPED_TRACE(input);
        ASSERT_EQ(packHere({"pack", "--key-file", KB_GAMELAYER_KEYS, packed, GOOD}).status, 0);
        std::unique_ptr<FifoFeed> feed;
        if (input == fifo)
            feed = std::make_unique<FifoFeed>(fifo,
                                              std::string(Packer::GAME_LIMITS.textSize + 1, '-'));
        const PackerRun run =
            packHere({"pack", "--no-check", "--key-file", KB_GAMELAYER_KEYS, packed, input});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errors, "packer: " + input + " is longer than " + cap +
                                  " bytes, the most the game reads of a Lua text\n");
        EXPECT_FALSE(std::filesystem::exists(packed));
        EXPECT_FALSE(std::filesystem::exists(packed + ".tmp"));
    }
    for (const char* command : {"unpack", "open"}) {
        const PackerRun run = packHere({command, "--key-file", KB_GAMELAYER_KEYS, "/dev/zero"});
        EXPECT_EQ(run.status, 1) << command;
        EXPECT_EQ(run.errors, "packer: /dev/zero is longer than " +
                                  std::to_string(Packer::GAME_LIMITS.packedSize) +
                                  " bytes, the most the game reads of a data file\n")
            << command;
    }
}

// Each limit is the last byte the game reads: the Lua text and the packed file.
TEST_F(PackerTest, ALimitIsTheLastByteTheGameReads) {
    const std::string text = readText(GOOD);
    const size_t size = Packer::pack({{"good.lua", text}}, testKeys().bundle).size();
    const std::string packed = folder + "/packed.lua";
    const struct {
        Packer::Limits limits;
        std::string errors;
    } cases[] = {
        {{size, text.size()}, ""},
        {{size, text.size() - 1},
         std::string("packer: ") + GOOD + " is longer than " + std::to_string(text.size() - 1) +
             " bytes, the most the game reads of a Lua text\n"},
        {{size - 1, text.size()},
         "packer: " + packed + " was not written: packed, it would be " + std::to_string(size) +
             " bytes, more than the " + std::to_string(size - 1) +
             " the game reads of a data file\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errors);
        ASSERT_EQ(packHere({"pack", "--key-file", KB_GAMELAYER_KEYS, packed, GOOD}).status, 0);
        const PackerRun run =
            packHere({"pack", "--key-file", KB_GAMELAYER_KEYS, packed, GOOD}, c.limits);
        EXPECT_EQ(run.status, c.errors.empty() ? 0 : 1);
        EXPECT_EQ(run.errors, c.errors);
        EXPECT_EQ(std::filesystem::exists(packed), c.errors.empty());
    }
}

}  // namespace
