#pragma once

#include <game/IFont.h>
#include <game/SpriteSheet.h>
#include <lang/Ptr.h>

#include <map>
#include <set>
#include <string>

namespace game {

// A font whose glyphs are sprites of one image, described by a "FONT"
// chunk. Texts are indexed by character; a character without a glyph is
// neither drawn nor advanced over, but counts one tracking in widths. The
// first draw that leaves a character out says so in a WARNING.
class BitmapFont : public IFont {
public:
    // Reads a font file of the bundle; its image is a bundle file named
    // relative to the font file's folder.
    BitmapFont(gr::Context* context, const std::string& fileName);
    ~BitmapFont() override;

    void drawString(gr::Context* context, const std::string& text, float x, float y,
                    Anchor anchor) override;
    void drawString(gr::Context* context, const std::string& text, int start, int count, float x,
                    float y, Anchor anchor) override;
    std::string filter(const std::string& text) override;
    bool isCharacterSupported(int code) override;
    int getStringWidth(const std::string& text, int start, int count) override;
    int getMaxAscending() override { return m_maxAscent; }
    int getMaxDescending() override { return m_maxDescent; }
    int getLeading() override { return m_leading; }
    int getTracking() override { return m_tracking; }

    SpriteSheet* getSheet() const { return m_sheet.ptr(); }
    // The glyph of a character code, or null.
    Sprite* getGlyph(int code) const;

    // The most characters that a font's warnings name; one more says so.
    static constexpr size_t MAX_REPORTED = 32;

private:
    int width(const std::u32string& text, size_t start, size_t count) const;
    void reportMissing(char32_t code);

    std::string m_fileName;
    std::map<int, Sprite*> m_glyphs;  // owned by the sheet
    std::set<char32_t> m_reported;    // characters it lacks, warned of once
    lang::Ptr<SpriteSheet> m_sheet;
    int m_tracking;
    int m_maxAscent;
    int m_maxDescent;
    int m_leading;
};

}  // namespace game
