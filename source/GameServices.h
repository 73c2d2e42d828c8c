#pragma once

// A stand-in, to be replaced: the services that the game class and the game
// object call but that come from classes still being built. Every service
// has arrived, so it holds nothing.
class GameServices {
public:
    virtual ~GameServices();

};
