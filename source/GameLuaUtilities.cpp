// The plain utilities of the scripts: local time and differences of times,
// and tables of the game table as JSON text.

#include "GameLua.h"

#include <lang/Debug.h>
#include <lang/Format.h>
#include <lua/JSONExporter.h>
#include <lua/JSONImporter.h>
#include <lua/LuaException.h>
#include <lua/LuaState.h>
#include <util/JSONVisitor.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <exception>

namespace {

// A calendar time of a script's table, taken as local standard time.
std::time_t calendarTime(const lua::LuaTable& table) {
    // Hour, minutes and seconds are optional, so a missing or non-number field counts as 0, while
    // year, month and day are read unconditionally; the cast truncates, so 12.9 becomes 12.
    auto part = [&table](const char* name) {
        return static_cast<int>(table.isNumber(name) ? table.getNumber(name) : 0.f);
    };
    std::tm time = {};
    // std::tm counts years from 1900 and months from 0, so year 2024, month 3 becomes 124 and 2.
    time.tm_year = static_cast<int>(table.getNumber("year")) - 1900;
    time.tm_mon = static_cast<int>(table.getNumber("month")) - 1;
    time.tm_mday = static_cast<int>(table.getNumber("day"));
    time.tm_hour = part("hour");
    time.tm_min = part("minutes");
    time.tm_sec = part("seconds");
    // With tm_isdst at 0, mktime takes the fields as standard time and normalises out-of-range
    // ones, so day 32 of month 1 becomes day 1 of month 2.
    time.tm_isdst = 0;
    return std::mktime(&time);
}

}  // namespace

// Writes the same field names that calendarTime reads, so a script can pass this table straight
// back to getTimeDifference; localtime_r fills a local std::tm instead of shared static storage.
lua::LuaTable GameLua::getCurrentTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    localtime_r(&now, &local);
    lua::LuaTable table(getState());
    table.setNumber("year", static_cast<float>(local.tm_year + 1900));
    table.setNumber("month", static_cast<float>(local.tm_mon + 1));
    table.setNumber("day", static_cast<float>(local.tm_mday));
    table.setNumber("hour", static_cast<float>(local.tm_hour));
    table.setNumber("minutes", static_cast<float>(local.tm_min));
    table.setNumber("seconds", static_cast<float>(local.tm_sec));
    return table;
}

// Both Lua stack arguments must be tables before either is read, and the error names the calling
// native; the result is the first time minus the second in seconds, positive when the first is
// later.
double GameLua::timeDifference(lua::LuaState* lua, const char* native) {
    for (int argument = 1; argument <= 2; ++argument)
        if (!lua->isTable(argument))
            throw lua::LuaException(
                lang::Format("{0}: argument {1} must be a table of a time", native, argument));
    return std::difftime(calendarTime(lua->toTable(1)), calendarTime(lua->toTable(2)));
}

int GameLua::getTimeDifference(lua::LuaState* lua) {
    const double difference = timeDifference(lua, "getTimeDifference");
    // The difference is truncated to whole seconds and made non-negative, with its sign kept in
    // "direction": -90061 gives direction -1, 1 day, 1 hour (25 % 24), 1 minute (1501 % 60) and 1
    // second.
    const long long s = std::llabs(static_cast<long long>(difference));
    lua::LuaTable result(lua);
    result.setNumber("direction", difference > 0 ? 1.f : difference < 0 ? -1.f : 0.f);
    result.setNumber("days", static_cast<float>(s / 86400));
    result.setNumber("hours", static_cast<float>((s / 3600) % 24));
    result.setNumber("minutes", static_cast<float>((s / 60) % 60));
    result.setNumber("seconds", static_cast<float>(s % 60));
    // One table is pushed, and the returned 1 tells Lua there is one result.
    lua::LuaState::pushTable(lua->luaState(), &result);
    return 1;
}

int GameLua::getTimeDifferenceInSeconds(lua::LuaState* lua) {
    const double difference = timeDifference(lua, "getTimeDifferenceInSeconds");
    // A float holds whole seconds exactly only up to 16777216.
    lua->pushNumber(static_cast<float>(difference));
    return 1;
}

std::string GameLua::exportLuaTableAsJSON(std::string tableName) {
    // A name that is not a table gives an empty string without running the exporter.
    if (!isTable(tableName)) return std::string();
    lua::JSONExporter exporter;
    try {
        // If the traversal throws, the message is logged and whatever the exporter holds at that
        // point is still returned.
        getTable(tableName).traverse(exporter);
    } catch (const std::exception&) {
        lang::Debug::printf("AN EXCEPTION WAS THROWN\n");
    }
    return exporter.getJSON();
}

void GameLua::importJSONToLuaTable(std::string json, std::string tableName) {
    // The table check and lookup sit inside the try as well, and a failure is only logged: the
    // caller gets no sign of it.
    try {
        if (!isTable(tableName)) return;
        lua::LuaTable table = getTable(tableName);
        lua::JSONImporter importer(table);
        util::traverseJSON(json.c_str(), importer);
    } catch (const std::exception&) {
        lang::Debug::printf("JSON import to lua table failed!\n");
    }
}
