// Save files: Lua table text enciphered with the save key into the app-data
// folder, read back with the save key, then the device key, then as text.

#include "GameLua.h"

#include "BundleLuaFile.h"
#include "CipherKeys.h"
#include "DallowmereKova.h"
#include "encrypt.h"
#include "uniqueid.h"

#include <flurry/Flurry.h>
#include <io/AppDataInputStream.h>
#include <io/AppDataOutputStream.h>
#include <io/ByteArrayInputStream.h>
#include <io/ByteArrayOutputStream.h>
#include <io/FileKind.h>
#include <io/detail.h>
#include <lang/Exception.h>
#include <lang/log.h>
#include <lang/string.h>
#include <lua/LuaDataReader.h>
#include <lua/LuaException.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

namespace {

// The keys a save leaves out, named so that no value goes without a word: a
// few of them, each cut short.
void warnLeftOut(const std::string& tableName, const std::string& fileName,
                 const std::vector<std::string>& keys) {
    if (keys.empty()) return;
    const size_t SHOWN = 3;
    const size_t KEY_TEXT = 64;
    std::string shown;
    for (size_t i = 0; i < keys.size() && i < SHOWN; ++i) {
        if (i > 0) shown += ", ";
        shown += lang::string::shown(keys[i], KEY_TEXT);
    }
    if (keys.size() > SHOWN) shown += ", ...";
    lang::log::log("GameLua", __FILE__, __func__, __LINE__, lang::log::WARNING,
                   "Saving %s as %s: %zu value%s left out, since the top level of a save holds "
                   "only keys that are names: %s",
                   tableName.c_str(), fileName.c_str(), keys.size(),
                   keys.size() == 1 ? " is" : "s are", shown.c_str());
}

// What Lua skips between words.
bool isBlank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

const GameLua::LoadedSave GameLua::LOADED_SAVES[3] = {
    {"highscores.lua", "highscores", &GameLua::m_highscores},
    {"settings.lua", "settings", &GameLua::m_settings},
    {"bi_data.lua", "bi_data", &GameLua::m_biData},
};

void GameLua::loadSaves() {
    for (const LoadedSave& save : LOADED_SAVES) {
        this->*save.table = loadPersistentFile(save.file);
        setTable(save.field, this->*save.table);
    }
}

void GameLua::saveLuaFile(const std::string& fileName, const std::string& tableName, bool appData) {
    if (!isTable(tableName)) {
        lang::log::log("GameLua", __FILE__, __func__, __LINE__, lang::log::WARNING,
                       "saveLuaFile: %s is not a table, so %s is left as it is", tableName.c_str(),
                       fileName.c_str());
        return;
    }
    try {
        // The whole text is made before any file is opened.
        io::ByteArrayOutputStream text;
        const lua::LuaTable table = getTable(tableName);
        table.write(text, 0);
        warnLeftOut(tableName, fileName, table.keysLeftOutAtTheTop());
        const std::vector<uint8_t>& plain = text.data();
        if (!appData) {
            writeBundleFile(fileName, plain);
            return;
        }
        std::vector<unsigned char> cipherText;
        const bool enciphered =
            encrypt(m_saveKey, std::vector<unsigned char>(plain.begin(), plain.end()), cipherText);
        if (!enciphered)
            lang::log::log("GameLua", __FILE__, __func__, __LINE__, lang::log::WARNING,
                           "Enciphering %s failed: it is saved as plain text", fileName.c_str());
        // The old file is replaced only once the new one is whole on disk.
        io::AppDataOutputStream out(fileName);
        if (enciphered)
            out.write(cipherText.data(), static_cast<int>(cipherText.size()));
        else
            out.write(plain.data(), static_cast<int>(plain.size()));
        out.close();
    } catch (const lang::Exception& e) {
        // The caller (a script, which may catch it, or the exit) learns of
        // it; the old file stays.
        lang::log::log("GameLua", __FILE__, __func__, __LINE__, lang::log::ERROR,
                       "Saving %s as %s failed: %s", tableName.c_str(), fileName.c_str(), e.what());
        // A table that cannot be written says so without naming the file.
        if (dynamic_cast<const lua::LuaException*>(&e))
            throw lua::LuaException(
                lang::Format("Saving {0} as {1} failed: {2}", tableName, fileName, e.what()));
        throw;
    }
}

bool GameLua::runSave(const std::vector<unsigned char>& text, const std::string& name,
                      lua::LuaTable& table, std::string& error) {
    // A fresh table for each attempt: nothing of a failed run is kept.
    table = lua::LuaTable(getState());
    try {
        io::ByteArrayInputStream in(text.data(), static_cast<int>(text.size()));
        runTable(in, name, table);
        return true;
    } catch (const lang::Exception& e) {
        error = e.what();
        return false;
    }
}

lua::LuaTable GameLua::loadPersistentFile(const std::string& fileName) {
    std::vector<unsigned char> bytes;
    std::string path;
    try {
        path = io::detail::rootPath(io::detail::appdataPath(), fileName);
    } catch (const lang::Exception&) {
        return lua::LuaTable(getState());
    }
    // A save that is not there yet is a first start, not a failure.
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return lua::LuaTable(getState());
    std::unique_ptr<io::AppDataInputStream> in;
    try {
        in = std::make_unique<io::AppDataInputStream>(fileName, io::DATA_FILE);
        bytes = BundleLuaFile::read(*in);
    } catch (const lang::Exception& e) {
        // One that is there but refused (a FIFO, a device, too long) is kept,
        // not replaced by the next save: it may be read another way.
        in.reset();
        if (::lstat(path.c_str(), &info) != 0) return lua::LuaTable(getState());
        lang::log::log("GameLua", __FILE__, __func__, __LINE__, lang::log::ERROR,
                       "The save file %s cannot be read: %s", path.c_str(), e.what());
        keepAside(path);
        return lua::LuaTable(getState());
    }
    in.reset();
    // Blanks alone hold no table, and the game never writes them: its cipher
    // text is a block at least. A save cut to nothing or blanked outside the
    // game has lost its scores or settings, which the player is told.
    if (std::all_of(bytes.begin(), bytes.end(), isBlank)) {
        const std::string blanks =
            bytes.empty() ? "" : " (" + std::to_string(bytes.size()) + " bytes of blanks)";
        lang::log::log("GameLua", __FILE__, __func__, __LINE__, lang::log::WARNING,
                       "The save file %s is empty%s: the game starts fresh without it",
                       path.c_str(), blanks.c_str());
        keepAside(path);
        return lua::LuaTable(getState());
    }

    // The chunk is named by the file's name only: the reason of a failed load
    // goes to analytics, and the folder names the user.
    lua::LuaTable table;
    std::string error;
    // Why each attempt failed, for the log line of a save that no attempt
    // reads: the last one alone (plain text) rarely tells what went wrong.
    std::string attempts;
    const struct {
        const char* name;
        const std::vector<unsigned char>& key;
    } keys[] = {{"the save key", m_saveKey},
                {"the build tree's save key", m_buildTreeSaveKey},
                {"the device key", m_deviceKey}};
    bool saveKeyDeciphers = false;
    std::string reason;
    std::vector<unsigned char> plain;
    for (const auto& attempt : keys) {
        if (attempt.key.empty()) continue;
        if (!decrypt(attempt.key, bytes, plain)) {
            attempts += std::string("\n- ") + attempt.name + " does not decipher it";
            continue;
        }
        saveKeyDeciphers = saveKeyDeciphers || &attempt.key == &m_saveKey;
        if (runSave(plain, fileName, table, error)) {
            if (&attempt.key == &m_buildTreeSaveKey)
                lang::log::log("GameLua", __FILE__, __func__, __LINE__, lang::log::INFO,
                               "The save file %s was made with the save key of %s, from before "
                               "each user had a key of their own: its next save is made with "
                               "the key of %s",
                               path.c_str(), m_app->cipherKeys().buildTreeFile.c_str(),
                               m_app->cipherKeys().saveFile.c_str());
            return table;
        }
        while (!error.empty() && error.back() == '\n') error.pop_back();
        attempts += std::string("\n- with ") + attempt.name + ": " + error;
        reason = error;
    }
    // A save that deciphered with the save key but did not run is reported
    // when it reads as text after all.
    if (runSave(bytes, fileName, table, error)) {
        if (saveKeyDeciphers)
            m_app->flurry()->logEvent("Load failed", {{"Filename", fileName}, {"Reason", reason}});
        return table;
    }
    while (!error.empty() && error.back() == '\n') error.pop_back();
    attempts += "\n- as text: " + error;
    // Whole cipher blocks that nothing reads are most likely the save of
    // another key file, whether or not a key here happened to pass the
    // padding check (about one in 256 does, for any file).
    if (bytes.size() % 16 == 0)
        attempts += "\nIt may have been made with another key file than " +
                    m_app->cipherKeys().saveFile +
                    ": with that one back in its place, the copy kept aside reads again once "
                    "renamed back to " +
                    path;
    lang::log::log("GameLua", __FILE__, __func__, __LINE__, lang::log::ERROR,
                   "The save file %s reads neither with a key nor as text:%s", path.c_str(),
                   attempts.c_str());
    keepAside(path);
    return lua::LuaTable(getState());
}

namespace {

// Whether a text reads as the game reads a save.
bool readsAsSave(const std::vector<unsigned char>& text, const std::string& name) {
    try {
        lua::LuaState state;
        lua::LuaTable table(&state);
        io::ByteArrayInputStream in(text.data(), static_cast<int>(text.size()));
        lua::LuaDataReader::read(in, name, table);
        return true;
    } catch (const lang::Exception&) {
        return false;
    }
}

// Only reading tells: a wrong key passes the padding check of about one
// file in 256.
bool readsWith(const std::vector<unsigned char>& key, const std::vector<unsigned char>& bytes,
               const std::string& name) {
    std::vector<unsigned char> plain;
    return !key.empty() && decrypt(key, bytes, plain) && readsAsSave(plain, name);
}

}  // namespace

std::vector<std::string> GameLua::savesOfAnotherKey(const CipherKeys& keys) {
    std::vector<std::string> found;
    const std::string folder = io::detail::appdataPath();
    const std::vector<unsigned char> deviceKey = CipherKeys::deviceKey(keys.bundle, getUniqueID());
    for (const LoadedSave& save : LOADED_SAVES) {
        const std::string name = save.file;
        const std::string path = folder + "/" + name;
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0 ||
            info.st_size % 16 != 0 || info.st_size > io::DATA_FILE.maxSize)
            continue;
        std::vector<unsigned char> bytes;
        try {
            const std::string text = io::readRegularFile(path, io::DATA_FILE);
            bytes.assign(text.begin(), text.end());
        } catch (const lang::Exception&) {
            continue;
        }
        if (!readsWith(keys.buildTreeSave, bytes, name) && !readsWith(deviceKey, bytes, name) &&
            !readsAsSave(bytes, name))
            found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

void GameLua::keepAside(const std::string& path) {
    io::detail::keepAside(path, "save");
}
