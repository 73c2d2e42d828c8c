#pragma once

#include <string>

namespace game {

class Sprite;

// Finds registered sprites by name; composite sprite sets resolve their parts
// through it.
class SpriteProvider {
public:
    // Null when no sprite has the name.
    virtual Sprite* getSprite(const std::string& name) = 0;

protected:
    ~SpriteProvider() = default;
};

}  // namespace game
