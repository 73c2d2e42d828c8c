#pragma once

// The game class over a recording context with a script that does nothing
// but define the functions the game calls, its first frame run: the game
// object of the physics benchmarks.

#include "DallowmereKova.h"
#include "GameLua.h"
#include "NullOS.h"
#include "RecordingContext.h"

class BenchGame {
public:
    BenchGame();
    GameLua& game() { return *m_app.game(); }

private:
    NullOS m_os;
    lang::Ptr<gr::RecordingContext> m_context;
    DallowmereKova m_app;
};
