#pragma once

#include <game/IFont.h>
#include <lang/Ptr.h>

#include <string>
#include <vector>

namespace game {

// A font of the platform, looked up by its exact name (PostScript, full or
// family name); a font the games name that is not installed (Helvetica,
// Arial, Times, Courier, ...) is drawn with an installed stand-in of the same
// widths. Texts are drawn into images once and kept in the label cache
// (game::LabelPool).
class SystemFont : public IFont {
public:
    class Impl;

    // colour is 0xAABBGGRR; only style 0 exists. Throws lang::Exception
    // "Font {0} is not available." for a font that is not installed (also for
    // a size below 1), then "Style {0} is not available for font {1}.".
    SystemFont(gr::Context* context, const std::string& fontName, int size, int colour, int style);
    ~SystemFont() override;

    // The names of every installed font, family by family; built on the
    // first call and kept.
    static const std::vector<std::string>& getAvailableFontNames();

    void drawString(gr::Context* context, const std::string& text, float x, float y,
                    Anchor anchor) override;
    // start and count count bytes of the UTF-8 text.
    void drawString(gr::Context* context, const std::string& text, int start, int count, float x,
                    float y, Anchor anchor) override;
    std::string filter(const std::string& text) override;
    bool isCharacterSupported(int code) override;
    // start and count count characters.
    int getStringWidth(const std::string& text, int start, int count) override;
    int getMaxAscending() override;
    int getMaxDescending() override;
    int getLeading() override;
    int getTracking() override;

private:
    lang::Ptr<Impl> m_impl;
};

}  // namespace game
