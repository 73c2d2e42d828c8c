#pragma once

#include <game/CompoSprite.h>
#include <lang/Object.h>
#include <lang/Ptr.h>

#include <map>
#include <string>

namespace io {
class InputStream;
}

namespace game {

class ChunkReader;
class SpriteProvider;

// The composite sprites of one file, by name.
class CompoSpriteSet : public lang::Object {
public:
    using CompoSprites = std::map<std::string, lang::Ptr<CompoSprite>>;

    // Reads the "COMP" chunks (versions 1 and 2) of a PZ7W file held whole
    // in the stream, whose toString names it. Part names are looked up
    // through the provider: one that is not there throws lang::Exception
    // "Sprite \"{0}\" not loaded while loading {1}". A file without the
    // magic throws io::IOException "Malformed PZ7W file: {0}".
    CompoSpriteSet(io::InputStream& in, SpriteProvider* provider);
    ~CompoSpriteSet() override;
    CompoSpriteSet(const CompoSpriteSet&) = delete;
    CompoSpriteSet& operator=(const CompoSpriteSet&) = delete;

    CompoSprite* getCompoSprite(const std::string& name) const;
    const CompoSprites& getCompoSprites() const { return m_compoSprites; }

private:
    // One "COMP" payload; returns the number of composite sprites it held.
    int read(ChunkReader& in, int version, SpriteProvider* provider, const std::string& file);

    CompoSprites m_compoSprites;
};

}  // namespace game
