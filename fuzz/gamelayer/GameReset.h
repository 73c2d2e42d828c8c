#pragma once

// What a run of natives leaves in a game object that serves the next input
// too, and its return to the state of a new game object, so that an input
// behaves as it does in a fresh process. The reset makes the physics world
// anew in its memory, puts back the game table's fields, the settings the
// harness can set again (the game's, the zoom, the window's) and the render
// state, and empties the two folders, as they are for a new game object;
// then it compares what it can see of the rest (the tables the fields hold,
// the game's and the application's settings, the world) with a new game
// object. A game that still differs must be replaced. What the natives left
// to a new game object change in the application alone (the zoom limit and
// smoothing, the wheel's simulation, the analytics client) nothing that the
// harness runs reads: the application's own frame never runs.

#include "FuzzGame.h"

#include <cstdint>
#include <string>
#include <vector>

struct lua_State;

namespace gamefuzz {

class GameReset {
public:
    // Takes the state of a new game object whose script ran, and resets it
    // once, as it does the game after each input.
    GameReset(Environment& environment, GameLua& game);
    ~GameReset();
    GameReset(const GameReset&) = delete;
    GameReset& operator=(const GameReset&) = delete;

    // False when the game still differs from a new one.
    bool reset(GameLua& game);
    // What the harness sees of the game and the folders: equal text for
    // equal states.
    std::string describe(GameLua& game) const;
    // A hash of what describe writes but the folders, and that of a new game
    // object after its reset.
    uint64_t fingerprint(GameLua& game) const;
    uint64_t fresh() const { return m_fingerprint; }

private:
    template <class Take>
    void walk(GameLua& game, Take take, std::string& out) const;
    void restoreFields(GameLua& game) const;
    bool emptyFolders() const;
    // Each entry of the two folders, as "folder/path size", or "folder/path /"
    // for a folder, sorted.
    std::vector<std::string> files() const;

    Environment& m_environment;
    // A copy of the new game's table, in the registry.
    int m_fields;
    bool m_editing;
    bool m_deterministicPhysics;
    float m_simulationScale;
    float m_topLeftX;
    float m_topLeftY;
    float m_worldScale;
    uint64_t m_fingerprint = 0;
    // Kept, so that each fingerprint does not allocate it anew.
    mutable std::string m_rest;
};

// A Lua value as text: tables with their pairs in the order Lua walks them
// (to a few levels, each table once), numbers to every digit, functions and
// userdata by kind only; a table met again, or the one left out, reads
// "{again}". Addresses are left out, so that equal values give equal text in
// any process.
void describeValue(lua_State* lua, int index, std::string& out, const void* leftOut = nullptr);

}  // namespace gamefuzz
