// Save files: Lua table text enciphered with the save key into the app-data
// folder, read back with the save key, then the device key, then as text.

#include "GameLua.h"

#include "BundleLuaFile.h"
#include "DallowmereKova.h"
#include "encrypt.h"

#include <flurry/Flurry.h>
#include <io/AppDataInputStream.h>
#include <io/AppDataOutputStream.h>
#include <io/ByteArrayInputStream.h>
#include <io/ByteArrayOutputStream.h>
#include <io/detail.h>
#include <lang/Exception.h>
#include <lang/log.h>
#include <lua/LuaException.h>
#include <lua/LuaState.h>

#include <sys/stat.h>

#include <memory>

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
        getTable(tableName).write(text, 0);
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
    std::unique_ptr<io::AppDataInputStream> in;
    try {
        in = std::make_unique<io::AppDataInputStream>(fileName, io::DATA_FILE);
        path = in->toString();
    } catch (const lang::Exception& e) {
        // A missing save is a first start; one that is there but refused (a
        // FIFO, a device, too long) is kept, not replaced by the next save.
        struct stat info;
        try {
            path = io::detail::rootPath(io::detail::appdataPath(), fileName);
        } catch (const lang::Exception&) {
            return lua::LuaTable(getState());
        }
        if (::lstat(path.c_str(), &info) != 0) return lua::LuaTable(getState());
        lang::log::log("GameLua", __FILE__, __func__, __LINE__, lang::log::ERROR,
                       "The save file %s cannot be read: %s", path.c_str(), e.what());
        keepAside(path);
        return lua::LuaTable(getState());
    }
    try {
        bytes = BundleLuaFile::read(*in);
    } catch (const lang::Exception& e) {
        // Kept, not replaced by the next save: it may be read another way.
        in.reset();
        lang::log::log("GameLua", __FILE__, __func__, __LINE__, lang::log::ERROR,
                       "The save file %s cannot be read: %s", path.c_str(), e.what());
        keepAside(path);
        return lua::LuaTable(getState());
    }
    in.reset();
    if (bytes.empty()) return lua::LuaTable(getState());

    // The chunk is named by the file's name only: the reason of a failed load
    // goes to analytics, and the folder names the user.
    lua::LuaTable table;
    std::string error;
    // Why each attempt failed, for the log line of a save that no attempt
    // reads: the last one alone (plain text) rarely tells what went wrong.
    std::string attempts;
    auto failed = [&](const char* attempt) {
        while (!error.empty() && error.back() == '\n') error.pop_back();
        attempts += std::string("\n- ") + attempt + ": " + error;
    };
    std::vector<unsigned char> plain;
    const bool saveKey = decrypt(m_saveKey, bytes, plain);
    if (saveKey) {
        if (runSave(plain, fileName, table, error)) return table;
        failed("with the save key");
        std::string reason = error;
        if (decrypt(m_deviceKey, bytes, plain)) {
            if (runSave(plain, fileName, table, error)) return table;
            failed("with the device key");
            reason = error;
        } else {
            attempts += "\n- the device key does not decipher it";
        }
        if (runSave(bytes, fileName, table, error)) {
            m_app->flurry()->logEvent("Load failed", {{"Filename", fileName}, {"Reason", reason}});
            return table;
        }
    } else {
        attempts += "\n- the save key does not decipher it";
        if (decrypt(m_deviceKey, bytes, plain)) {
            if (runSave(plain, fileName, table, error)) return table;
            failed("with the device key");
        } else {
            attempts += "\n- the device key does not decipher it";
        }
        if (runSave(bytes, fileName, table, error)) return table;
    }
    failed("as text");
    lang::log::log("GameLua", __FILE__, __func__, __LINE__, lang::log::ERROR,
                   "The save file %s reads neither with a key nor as text:%s", path.c_str(),
                   attempts.c_str());
    keepAside(path);
    return lua::LuaTable(getState());
}

void GameLua::keepAside(const std::string& path) {
    io::detail::keepAside(path, "save");
}
