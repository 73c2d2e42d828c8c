// Save files: written enciphered and whole, read back with the save key, the
// device key or as text, and never lost when unreadable.

#include "ChainSupport.h"
#include "GameTest.h"

#include "encrypt.h"
#include "uniqueid.h"

#include <util/JSONObject.h>

#include <io/detail.h>
#include <lang/log.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>

#include <filesystem>

namespace {

class SavesTest : public GameTest {
protected:
    std::string save(const std::string& name) const { return appData() + "/" + name; }

    std::vector<unsigned char> sealed(const std::string& text,
                                      const std::vector<unsigned char>& key) {
        std::vector<unsigned char> out;
        EXPECT_TRUE(encrypt(key, std::vector<unsigned char>(text.begin(), text.end()), out));
        return out;
    }

    // The text, with a comment varied until its cipher text under key also
    // passes the padding check of other, as that of about one in 256 does.
    std::vector<unsigned char> sealedThatDeciphers(const std::string& text,
                                                   const std::vector<unsigned char>& key,
                                                   const std::vector<unsigned char>& other) {
        for (unsigned n = 0; n < 100000; ++n) {
            const std::vector<unsigned char> bytes =
                sealed(text + "\n--" + std::to_string(n) + "\n", key);
            std::vector<unsigned char> out;
            if (decrypt(other, bytes, out)) return bytes;
        }
        ADD_FAILURE() << "no cipher text deciphers as asked";
        return {};
    }

    std::vector<unsigned char> deviceKey() {
        return CipherKeys::deviceKey(testKeys().bundle, getUniqueID());
    }

    // The files kept aside for a save.
    std::vector<std::string> keptAside(const std::string& name) const {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(appData()))
            if (entry.path().filename().string().rfind(name + ".unreadable-", 0) == 0)
                files.push_back(entry.path().string());
        return files;
    }

    // Plain text of a length that deciphers under the keys as well, so that
    // the fall-back order decides how it is read. The text ends in a comment
    // that is varied until each key in `decipher` passes the padding check
    // and each in `fail` does not.
    std::string plainThatDeciphers(const std::string& text,
                                   const std::vector<std::vector<unsigned char>>& decipher,
                                   const std::vector<std::vector<unsigned char>>& fail) {
        for (unsigned n = 0; n < 10000000; ++n) {
            std::string candidate = text + "\n--" + std::to_string(n);
            while (candidate.size() % 16) candidate += ' ';
            const std::vector<unsigned char> bytes(candidate.begin(), candidate.end());
            std::vector<unsigned char> out;
            bool fits = true;
            for (const auto& key : decipher) fits = fits && decrypt(key, bytes, out);
            for (const auto& key : fail) fits = fits && !decrypt(key, bytes, out);
            if (fits) return candidate;
        }
        ADD_FAILURE() << "no text deciphers as asked";
        return text;
    }
};

// The log's lines of one priority (the failures that must be logged at
// ERROR, by default).
class Errors : public lang::log::Listener {
public:
    explicit Errors(int priority = lang::log::ERROR) : m_priority(priority) {
        lang::log::addListener(this);
    }
    ~Errors() { lang::log::removeListener(this); }
    void onLogEvent(const lang::log::Event& event) override {
        if (event.priority == m_priority) lines.push_back(event.message);
    }
    bool has(const std::string& part) const {
        for (const std::string& line : lines)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;

private:
    int m_priority;
};

TEST_F(SavesTest, TheFallBackOrder) {
    const CipherKeys keys = testKeys();
    const std::string table = "volume = 0.5\nname = \"saved\"\n";
    const std::vector<unsigned char> saveKeyed = sealed(table, keys.save);
    const std::vector<unsigned char> deviceKeyed = sealed(table, deviceKey());
    const std::vector<unsigned char> raw(table.begin(), table.end());
    ASSERT_NE(table.size() % 16, 0u);
    const std::string blocks = plainThatDeciphers(table, {}, {keys.save, deviceKey()});
    const std::string raises = "volume = 0.25\nname = nil .. 1\n";
    const std::string plainAfterSave = plainThatDeciphers(table, {keys.save}, {deviceKey()});
    const std::string plainAfterBoth = plainThatDeciphers(table, {keys.save, deviceKey()}, {});

    const struct {
        const char* what;
        std::vector<unsigned char> file;
        bool filled;
        const char* event;
    } cases[] = {
        {"save key", saveKeyed, true, nullptr},
        {"device key", deviceKeyed, true, nullptr},
        {"plain text", raw, true, nullptr},
        {"plain text of whole blocks", std::vector<unsigned char>(blocks.begin(), blocks.end()),
         true, nullptr},
        {"plain text that deciphers with the save key",
         std::vector<unsigned char>(plainAfterSave.begin(), plainAfterSave.end()), true,
         "save key"},
        {"plain text that deciphers with both keys",
         std::vector<unsigned char>(plainAfterBoth.begin(), plainAfterBoth.end()), true,
         "device key"},
        {"save-key text that raises", sealed(raises, keys.save), false, nullptr},
        {"device-key text that raises", sealed(raises, deviceKey()), false, nullptr},
        {"bundle key", sealed(table, keys.bundle), false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(appData());
        std::filesystem::create_directory(appData());
        writeBytes(save("settings.lua"), c.file);
        log.events.clear();
        log.names.clear();
        start();
        if (c.filled) {
            EXPECT_EQ(number("settings.volume"), 0.5);
            EXPECT_EQ(text("settings.name"), "saved");
            EXPECT_TRUE(keptAside("settings.lua").empty());
        } else {
            // Nothing of a failed run leaks into the table, and the file is kept.
            EXPECT_TRUE(boolean("settings.volume == nil"));
            ASSERT_EQ(keptAside("settings.lua").size(), 1u);
            EXPECT_EQ(readBytes(keptAside("settings.lua")[0]), c.file);
        }
        const bool failedLoad = !log.names.empty() && log.names[0] == "Load failed";
        EXPECT_EQ(failedLoad, c.event != nullptr);
        if (c.event && failedLoad) {
            util::JSONObject event(log.events[0].c_str());
            EXPECT_STREQ(event.getObject("parameters").getString("Filename"), "settings.lua");
            const std::string reason = event.getObject("parameters").getString("Reason");
            EXPECT_NE(reason.find("settings.lua"), std::string::npos) << reason;
            // The folder, which names the user, stays out of analytics.
            EXPECT_EQ(reason.find(appData()), std::string::npos) << reason;
        }
        app.reset();
    }
}

TEST_F(SavesTest, AMissingSaveIsAFirstStart) {
    // Not even as an exception that is made and dropped.
    std::vector<std::string> warnings;
    {
        Errors warned(lang::log::WARNING);
        start();
        warnings = warned.lines;
    }
    for (const std::string& line : warnings)
        for (const char* name : {"highscores.lua", "settings.lua", "bi_data.lua"})
            EXPECT_EQ(line.find(name), std::string::npos) << line;
    EXPECT_EQ(game->getTable("highscores").size(), 0);
    EXPECT_EQ(game->getTable("bi_data").size(), 0);
    EXPECT_TRUE(log.names.empty() || log.names[0] != "Load failed");
}

TEST_F(SavesTest, AnEmptySaveIsNamedAndKeptAside) {
    const struct {
        const char* file;
        std::string text;
        const char* told;
    } cases[] = {
        {"highscores.lua", "", " is empty: the game starts fresh without it"},
        {"settings.lua", " \n\t\r\f\v\n",
         " is empty (7 bytes of blanks): the game starts fresh without it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::filesystem::remove_all(appData());
        std::filesystem::create_directory(appData());
        writeText(save(c.file), c.text);
        Errors warned(lang::log::WARNING);
        start();
        EXPECT_TRUE(warned.has("The save file " + save(c.file) + c.told));
        ASSERT_EQ(keptAside(c.file).size(), 1u);
        EXPECT_TRUE(
            log.has("The unreadable save " + save(c.file) + " is kept as " + keptAside(c.file)[0]));
        EXPECT_EQ(readText(keptAside(c.file)[0]), c.text);
        EXPECT_TRUE(log.names.empty() || log.names[0] != "Load failed");
        app.reset();
    }
}

TEST_F(SavesTest, SavesAreDataOnly) {
    const CipherKeys keys = testKeys();
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"globals", "os.remove('x')"},
        {"a precompiled chunk", std::string("\x1bLua\x51\x00\x01\x04", 8)},
        {"an endless run", "while true do end"},
        // What could not be saved again would fail every later save.
        {"nesting the writer cannot write",
         "t = {} local c = t for i = 1, 190 do c.x = {} c = c.x end"},
        {"a table that contains itself", "t = {} t.again = t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(appData());
        std::filesystem::create_directory(appData());
        writeBytes(save("bi_data.lua"), sealed(c.text, keys.save));
        start();
        EXPECT_EQ(game->getTable("bi_data").size(), 0);
        EXPECT_EQ(keptAside("bi_data.lua").size(), 1u);
        const unsigned failed = io::detail::failedSaves();
        app.reset();
        EXPECT_EQ(io::detail::failedSaves(), failed);
    }
    // What a save can see: only its own table.
    writeBytes(save("bi_data.lua"), sealed("seen = (print == nil and _G == nil)", keys.save));
    start();
    EXPECT_TRUE(boolean("bi_data.seen"));
}

TEST_F(SavesTest, AnUnreadableSaveSurvivesTheExit) {
    const std::vector<unsigned char> garbage = {0x01, 0xFE, 0x22, 0x7F, 0x00, 0x80, 0x41};
    writeBytes(save("settings.lua"), garbage);
    start();
    ASSERT_EQ(keptAside("settings.lua").size(), 1u);
    EXPECT_TRUE(log.has("The unreadable save " + save("settings.lua") + " is kept as " +
                        keptAside("settings.lua")[0]));
    app.reset();
    // The exit wrote a new save beside the kept one, which is untouched.
    EXPECT_EQ(readBytes(keptAside("settings.lua")[0]), garbage);
    std::vector<unsigned char> plain;
    EXPECT_TRUE(decrypt(testKeys().save, readBytes(save("settings.lua")), plain));

    // A second unreadable save does not replace the first.
    writeBytes(save("settings.lua"), garbage);
    start();
    EXPECT_EQ(keptAside("settings.lua").size(), 2u);
}

// What a folder holds besides the given names.
std::vector<std::string> temporaries(const std::string& folder, const std::string& name) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind(name + ".tmp", 0) == 0)
            found.push_back(entry.path().string());
    return found;
}

TEST_F(SavesTest, SaveLuaFile) {
    const std::string root = ownBundle();
    start();
    run("progress = {level = 3, stars = {1, 2}}; notATable = 5");
    run("saveLuaFile('progress.lua', 'progress', true)");
    std::vector<unsigned char> plain;
    ASSERT_TRUE(decrypt(testKeys().save, readBytes(save("progress.lua")), plain));
    EXPECT_TRUE(temporaries(appData(), "progress.lua").empty());
    EXPECT_EQ(game->loadPersistentFile("progress.lua").getNumber("level"), 3);

    // Without the app-data flag: plain text in the data folder.
    run("saveLuaFile('progress.lua', 'progress', false)");
    const std::string text = readText(root + "/data_iphone/progress.lua");
    EXPECT_EQ(text, std::string(plain.begin(), plain.end()));
    EXPECT_TRUE(temporaries(root + "/data_iphone", "progress.lua").empty());

    // A field that is not a table leaves the earlier file as it was.
    const std::vector<unsigned char> before = readBytes(save("progress.lua"));
    run("saveLuaFile('progress.lua', 'notATable', true)");
    run("saveLuaFile('progress.lua', 'missing', true)");
    EXPECT_EQ(readBytes(save("progress.lua")), before);
}

// The top level of a save is statements, which assign names only: what a
// script keeps there under another key is left out, and said so. Below it
// every key, zero bytes and all, comes back.
TEST_F(SavesTest, WhatTheTopLevelOfASaveCannotHoldIsNamed) {
    start();
    run("progress = {level = 3, [1] = 500, ['NJ\\0x'] = 1,"
        "            nested = {[1] = 5, ['a\\0b'] = 2, ['a\\0c'] = 3}}");
    run("saveLuaFile('progress.lua', 'progress', true)");
    const auto warning = std::find_if(log.all.begin(), log.all.end(), [](const std::string& line) {
        return line.rfind(
                   "Saving progress as progress.lua: 2 values are left out, since the top "
                   "level of a save holds only keys that are names: ",
                   0) == 0;
    });
    ASSERT_NE(warning, log.all.end());
    EXPECT_NE(warning->find("[1]"), std::string::npos) << *warning;
    // Shown as a message shows a word of a file: the backslash told from an escape.
    EXPECT_NE(warning->find("[\"NJ\\\\000x\"]"), std::string::npos) << *warning;
    game->setTable("back", game->loadPersistentFile("progress.lua"));
    EXPECT_EQ(number("back.level"), 3);
    EXPECT_TRUE(boolean("back[1] == nil"));
    EXPECT_EQ(number("back.nested[1] + back.nested['a\\0b'] * 10 + back.nested['a\\0c'] * 100"),
              325);

    log.all.clear();
    run("saveLuaFile('plain.lua', 'back', true)");
    EXPECT_FALSE(std::any_of(log.all.begin(), log.all.end(), [](const std::string& line) {
        return line.find("left out") != std::string::npos;
    }));
}

TEST_F(SavesTest, ScriptWritesStayInTheirFolder) {
    const std::string root = ownBundle();
    // The key file sits in the bundle root, beside the data folder.
    writeText(root + "/keys.txt", "the keys");
    start();
    run("settings = {volume = 1}");
    const struct {
        const char* name;
        bool appData;
    } refused[] = {
        {"../keys.txt", false},           {"..\\keys.txt", false},     {"//../keys.txt", false},
        {"a/b/../../../keys.txt", false}, {"../../outside.lua", true}, {"..", true},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        std::string quoted;
        for (const char* p = c.name; *p; ++p)
            quoted += *p == '\\' ? std::string("\\\\") : std::string(1, *p);
        const std::string message = error("saveLuaFile('" + quoted + "', 'settings', " +
                                          (c.appData ? "true" : "false") + ")");
        EXPECT_NE(message.find(std::string("Invalid file name ") + c.name +
                               ": it leads outside the folder"),
                  std::string::npos)
            << message;
    }
    EXPECT_EQ(readText(root + "/keys.txt"), "the keys");
    EXPECT_FALSE(std::filesystem::exists(folder + "/outside.lua"));
    // Names that only look absolute stay inside the data folder.
    run("saveLuaFile('//settings.lua', 'settings', false)");
    run("saveLuaFile('\\\\sub\\\\..\\\\again.lua', 'settings', false)");
    EXPECT_EQ(readText(root + "/data_iphone/settings.lua"), "volume = 1\n");
    EXPECT_EQ(readText(root + "/data_iphone/again.lua"), "volume = 1\n");
    // The game still starts with the keys as they were.
    app.reset();
    DallowmereKova::setKeyFile("");
    std::filesystem::copy_file(KB_GAMELAYER_KEYS, root + "/keys.txt",
                               std::filesystem::copy_options::overwrite_existing);
    start();
}

TEST_F(SavesTest, APlainSaveReplacesTheFileWholeOrNotAtAll) {
    const std::string root = ownBundle();
    start();
    const std::string target = root + "/data_iphone/progress.lua";
    const std::string level = root + "/data_iphone/levels/level1.lua";
    writeText(target, "level = 1\n");
    struct stat before, after, levelBefore, levelAfter;
    ASSERT_EQ(stat(target.c_str(), &before), 0);
    ASSERT_EQ(stat(level.c_str(), &levelBefore), 0);
    // A reader that holds the old file keeps reading the old bytes: the new
    // file is another one, renamed over it, never the old one cut and rewritten.
    FILE* reader = std::fopen(target.c_str(), "rb");
    ASSERT_NE(reader, nullptr);
    run("progress = {level = 2}; saveLuaFile('progress.lua', 'progress', false)");
    run("saveLevel('levels/level1')");
    char held[32] = {};
    EXPECT_EQ(std::fread(held, 1, sizeof held - 1, reader), 10u);
    std::fclose(reader);
    EXPECT_STREQ(held, "level = 1\n");
    ASSERT_EQ(stat(target.c_str(), &after), 0);
    ASSERT_EQ(stat(level.c_str(), &levelAfter), 0);
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_NE(levelBefore.st_ino, levelAfter.st_ino);
    EXPECT_EQ(readText(target), "level = 2\n");
    EXPECT_NE(readText(level).find("filename = \"level1.lua\""), std::string::npos);
}

// Runs the code with a file size limit, as a full disk would stop the save.
std::string withFullDisk(const std::function<std::string()>& code) {
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    small.rlim_cur = 16;
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    const std::string result = code();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);
    return result;
}

TEST_F(SavesTest, AFailedSaveIsReportedAndLeavesThePreviousFileWhole) {
    const std::string root = ownBundle();
    start();
    run("progress = {level = 3, name = 'a name longer than the disk has room for'}");
    run("saveLuaFile('progress.lua', 'progress', true)");
    run("saveLuaFile('progress.lua', 'progress', false)");
    const std::string plainFile = root + "/data_iphone/progress.lua";
    const std::vector<unsigned char> before = readBytes(save("progress.lua"));
    const std::vector<unsigned char> plainBefore = readBytes(plainFile);
    run("progress.level = 4");
    for (const char* flag : {"true", "false"}) {
        SCOPED_TRACE(flag);
        Errors errors;
        const std::string message = withFullDisk([&] {
            return error(std::string("saveLuaFile('progress.lua', 'progress', ") + flag + ")");
        });
        EXPECT_NE(message.find("progress.lua"), std::string::npos) << message;
        EXPECT_TRUE(errors.has("Saving progress as progress.lua failed")) << message;
    }
    {
        Errors errors;
        const std::string message =
            withFullDisk([&] { return error("saveLevel('levels/level1')"); });
        EXPECT_NE(message.find("level1.lua"), std::string::npos) << message;
        EXPECT_TRUE(errors.has("Saving the level levels/level1.lua failed"));
    }
    EXPECT_EQ(readBytes(save("progress.lua")), before);
    EXPECT_EQ(readBytes(plainFile), plainBefore);
    EXPECT_TRUE(temporaries(appData(), "progress.lua").empty());
    EXPECT_TRUE(temporaries(root + "/data_iphone", "progress.lua").empty());
    EXPECT_TRUE(temporaries(root + "/data_iphone/levels", "level1.lua").empty());

    // A table that cannot be written touches no file either.
    run("progress.self = progress");
    EXPECT_FALSE(error("saveLuaFile('progress.lua', 'progress', true)").empty());
    EXPECT_EQ(readBytes(save("progress.lua")), before);
}

// The script learns of the failure as a Lua error, which it may catch, and
// the game goes on.
TEST_F(SavesTest, ASaveThatFailsDuringPlayIsAnErrorTheScriptCatches) {
    const std::string root = ownBundle();
    start();
    const std::string level = readText(root + "/data_iphone/levels/level1.lua");
    run("deep = {} local c = deep for i = 1, 150 do c.x = {} c = c.x end\n"
        "saved, why = _G.pcall(saveLuaFile, 'deep.lua', 'deep', true)\n"
        "objects.counts = deep\n"
        "levelSaved, levelWhy = _G.pcall(saveLevel, 'levels/level1')\n"
        "objects.counts = nil");
    EXPECT_FALSE(boolean("saved"));
    EXPECT_EQ(text("why"),
              "Saving deep as deep.lua failed: Lua table is nested deeper than 100 levels");
    EXPECT_FALSE(std::filesystem::exists(save("deep.lua")));
    EXPECT_FALSE(boolean("levelSaved"));
    EXPECT_EQ(text("levelWhy"),
              "Saving the level levels/level1.lua failed: Lua table is nested deeper than 100 "
              "levels");
    EXPECT_EQ(readText(root + "/data_iphone/levels/level1.lua"), level);
    frame();
    frame();
    run("settings.after = true");
    const unsigned failed = io::detail::failedSaves();
    app.reset();
    EXPECT_EQ(io::detail::failedSaves(), failed);
    start();
    EXPECT_TRUE(boolean("settings.after"));
}

TEST_F(SavesTest, AFailedSaveAtTheEndIsNotedForTheExitStatus) {
    start();
    // Where settings.lua should go stands a folder: the rename fails.
    std::filesystem::create_directory(save("settings.lua"));
    const unsigned failed = io::detail::failedSaves();
    Errors errors;
    app.reset();
    EXPECT_NE(io::detail::failedSaves(), failed);
    EXPECT_TRUE(errors.has("Saving settings as settings.lua failed")) << errors.lines.size();
    // The other table was saved all the same.
    std::vector<unsigned char> plain;
    EXPECT_TRUE(decrypt(testKeys().save, readBytes(save("bi_data.lua")), plain));
    // A clean end notes nothing.
    std::filesystem::remove(save("settings.lua"));
    start();
    const unsigned clean = io::detail::failedSaves();
    app.reset();
    EXPECT_EQ(io::detail::failedSaves(), clean);
}

// Without a key file of its own the game enciphers the saves with the
// user's key; those a build tree made before that, with the save key of its
// keys.txt, load still and are saved with the user's key from then on.
TEST_F(SavesTest, SavesOfTheBuildTreesOwnKeyLoadAndMoveToTheUsersKey) {
    DallowmereKova::setKeyFile("");
    const std::string root = ownBundle();
    std::filesystem::copy_file(KB_GAMELAYER_KEYS, root + "/keys.txt");
    const std::string user = config() + "/dallowmere/keys.txt";
    writeBytes(save("settings.lua"), sealed("volume = 0.5\n", testKeys().save));
    Errors warnings(lang::log::WARNING);
    start();
    EXPECT_EQ(number("settings.volume"), 0.5);
    EXPECT_TRUE(keptAside("settings.lua").empty());
    EXPECT_TRUE(log.has("The save file " + save("settings.lua") +
                        " was made with the save key of " + root +
                        "/keys.txt, from before each user had a key of their own: its next save "
                        "is made with the key of " +
                        user));
    // The saves there read: a new key of this user is no cause for a warning.
    EXPECT_TRUE(log.has("Made the save key of this user in " + user));
    for (const std::string& line : warnings.lines)
        EXPECT_EQ(line.find("save key"), std::string::npos) << line;
    app.reset();
    std::vector<unsigned char> plain;
    ASSERT_TRUE(
        decrypt(CipherKeys::readFile(user, true).save, readBytes(save("settings.lua")), plain));
    EXPECT_NE(std::string(plain.begin(), plain.end()).find("volume = 0.5"), std::string::npos);
}

// The user's key file went while the saves made with it stayed: the new key
// is made with a warning that says which of the saves the game reads as it
// starts only the old key reads, that they are kept aside and how to read
// them again; each save set aside says so too. Done as it says, the saves
// read again.
TEST_F(SavesTest, ANewUserKeyBesideSavesOfTheOldOneSaysHowToGetThemBack) {
    DallowmereKova::setKeyFile("");
    const std::string root = ownBundle();
    std::filesystem::copy_file(KB_GAMELAYER_KEYS, root + "/keys.txt");
    const std::string user = config() + "/dallowmere/keys.txt";
    start();
    run("settings.volume = 0.25");
    run("progress = { level = 3 } saveLuaFile('progress.lua', 'progress', true)");
    app.reset();
    const std::string oldKeys = readText(user);
    const std::vector<unsigned char> progress = readBytes(save("progress.lua"));
    // One whose bytes a key here deciphers by chance: only reading tells.
    writeBytes(
        save("highscores.lua"),
        sealedThatDeciphers("best = 10", CipherKeys::readFile(user, true).save, testKeys().save));
    std::filesystem::remove(user);

    log.all.clear();
    Errors warnings(lang::log::WARNING);
    Errors errors;
    start();
    EXPECT_TRUE(boolean("settings.volume == nil"));
    EXPECT_FALSE(log.has("Made the save key of this user in " + user));
    const std::string warning =
        "Made a new save key of this user in " + user +
        ", but the saves bi_data.lua, highscores.lua, settings.lua in " + appData() +
        " were made with another: they are kept aside as <name>.unreadable-<UTC time>, and can "
        "be read again only with the old key file put back as " +
        user + " and each renamed back to its name";
    EXPECT_NE(std::find(warnings.lines.begin(), warnings.lines.end(), warning),
              warnings.lines.end());
    for (const char* name : {"settings.lua", "highscores.lua"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(keptAside(name).size(), 1u);
        EXPECT_TRUE(errors.has("It may have been made with another key file than " + user +
                               ": with that one back in its place, the copy kept aside reads "
                               "again once renamed back to " +
                               save(name)));
    }
    // A save of the scripts' own is read only when they ask: it stays where
    // it is, and the warning does not name it.
    EXPECT_TRUE(keptAside("progress.lua").empty());
    EXPECT_EQ(readBytes(save("progress.lua")), progress);
    app.reset();

    writeText(user, oldKeys);
    std::filesystem::permissions(
        user, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    for (const char* name : {"settings.lua", "highscores.lua"})
        std::filesystem::rename(keptAside(name)[0], save(name));
    start();
    EXPECT_EQ(number("settings.volume"), 0.25);
    EXPECT_EQ(number("highscores.best"), 10);
    EXPECT_EQ(game->loadPersistentFile("progress.lua").getNumber("level"), 3);
}

}  // namespace
