#pragma once

#include <game/Anchor.h>
#include <lang/Object.h>

#include <string>

namespace gr {
class Context;
}

namespace game {

// A font that draws and measures UTF-8 text at float screen positions. The
// operations are declared in this order on purpose: the game layer's text
// natives and the resource registry call fonts only through it.
class IFont : public lang::Object {
public:
    ~IFont() override = default;

    // The whole text.
    virtual void drawString(gr::Context* context, const std::string& text, float x, float y,
                            Anchor anchor) = 0;
    // A range of the text; what start and count count is the font's own.
    virtual void drawString(gr::Context* context, const std::string& text, int start, int count,
                            float x, float y, Anchor anchor) = 0;
    // The text without the characters the font cannot draw.
    virtual std::string filter(const std::string& text) = 0;
    virtual bool isCharacterSupported(int code) = 0;
    virtual int getStringWidth(const std::string& text, int start, int count) = 0;
    virtual int getMaxAscending() = 0;
    virtual int getMaxDescending() = 0;
    virtual int getLeading() = 0;
    virtual int getTracking() = 0;
};

}  // namespace game
