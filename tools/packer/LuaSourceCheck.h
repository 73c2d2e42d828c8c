#pragma once

#include <string>

// Compiles a Lua source with the game's own Lua, without running it, so that a
// mistake in a script or a level stops the data build rather than the game.
// Empty when it compiles, else the compiler's message under the path given
// ("path:12: '}' expected near 'x'"). A precompiled chunk is refused, as the
// game refuses it.
std::string luaSourceProblem(const std::string& text, const std::string& path);
