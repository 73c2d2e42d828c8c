/*
 * Draws and measures text with a bitmap font read from a chunk file. The constructor reads the
 * font record, loads its image into a sprite sheet and makes one sprite per glyph, keyed by
 * character code, with its pivot on the glyph's baseline. Drawing and measuring both decode UTF-8
 * to code points, cut the asked range with cutRange and look each code up in the glyph map.
 * Missing glyphs go to reportMissing. The largest ascent and descent, gathered at load, place the
 * baseline for vertical anchors.
 */
#include <game/BitmapFont.h>
#include <game/ChunkFile.h>
#include <game/FontChunk.h>
#include <gr/Context.h>
#include <io/PathName.h>
#include <lang/Format.h>
#include <lang/log.h>
#include <lang/string.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>

namespace game {

namespace {

// Cuts a range to the characters of the text; negative numbers count as 0.
void cutRange(size_t length, int start, int count, size_t* begin, size_t* n) {
    *begin = std::min(length, static_cast<size_t>(std::max(start, 0)));
    *n = std::min(length - *begin, static_cast<size_t>(std::max(count, 0)));
}

}  // namespace

BitmapFont::BitmapFont(gr::Context* context, const std::string& fileName)
    : m_fileName(fileName), m_tracking(0), m_maxAscent(0), m_maxDescent(0), m_leading(0) {
    const ChunkFile file(fileName);
    const FontChunk font = FontChunk::read(file);
    // The image name in the font record is relative to the font file's own folder.
    const std::string folder = io::PathName(fileName).parent().path();
    m_sheet =
        new SpriteSheet(context->createImagefromBundle(io::PathName(folder, font.image).path()));
    m_leading = font.leading;
    m_tracking = font.tracking;
    // Every glyph rectangle goes through checkInImage, named by its code and the file, before the
    // first sprite is made.
    for (const FontChunk::Glyph& glyph : font.glyphs)
        m_sheet->checkInImage(lang::Format("Glyph {0}", glyph.code).format(), file.name(), glyph.x,
                              glyph.y, glyph.width, glyph.height);
    // Ascent is the rows above the baseline and descent the rows below. A glyph 12 high with
    // baseline 9 gives 9 and 3, and each maximum is taken over all glyphs.
    for (const FontChunk::Glyph& glyph : font.glyphs) {
        m_maxAscent = std::max(m_maxAscent, glyph.baseline);
        m_maxDescent = std::max(m_maxDescent, glyph.height - glyph.baseline);
        // Codes are read as unsigned 16-bit, so at most five digits and the terminator fit in the
        // buffer.
        char name[8];
        std::snprintf(name, sizeof name, "%u", static_cast<unsigned>(glyph.code));
        // A pivot of (0, baseline) puts the glyph's left edge and its baseline on the point it is
        // drawn at.
        m_glyphs[glyph.code] = m_sheet->createSprite(name, glyph.x, glyph.y, glyph.width,
                                                     glyph.height, 0, glyph.baseline);
    }
}

BitmapFont::~BitmapFont() = default;

Sprite* BitmapFont::getGlyph(int code) const {
    auto it = m_glyphs.find(code);
    return it == m_glyphs.end() ? nullptr : it->second;
}

void BitmapFont::drawString(gr::Context* context, const std::string& text, float x, float y,
                            Anchor anchor) {
    // INT_MAX as the count draws from the first character to the end, because cutRange clamps it
    // to the text.
    drawString(context, text, 0, INT_MAX, x, y, anchor);
}

void BitmapFont::drawString(gr::Context* context, const std::string& text, int start, int count,
                            float x, float y, Anchor anchor) {
    if (text.empty()) return;
    const std::u32string characters = lang::string::toUTF32string(text);
    size_t begin, n;
    // The range counts code points, not bytes. With five characters, start 3 and count 10 give
    // begin 3 and n 2, and start 7 gives n 0.
    cutRange(characters.size(), start, count, &begin, &n);

    float baseline = y;
    // Here y names the anchored edge, and the switch turns it into the baseline. For VCENTER with
    // ascent 10 and descent 4, the baseline moves down 10 - 7 = 3, so the middle of the tallest
    // extent sits on y. BASELINE and VPIVOT keep y as it is.
    switch (anchor.vertical) {
        case Anchor::TOP:
            baseline += m_maxAscent;
            break;
        case Anchor::VCENTER:
            baseline += m_maxAscent - ((m_maxAscent + m_maxDescent) >> 1);
            break;
        case Anchor::BOTTOM:
            baseline -= m_maxDescent;
            break;
        default:
            break;
    }
    // Horizontal anchors move the start left by the whole measured width or by half of it. LEFT
    // and HPIVOT start at x.
    if (anchor.horizontal == Anchor::RIGHT)
        x -= width(characters, begin, n);
    else if (anchor.horizontal == Anchor::HCENTER)
        x -= width(characters, begin, n) >> 1;

    // Each glyph is drawn at its own pivot, since x and the baseline are already resolved.
    const Anchor atPivot(Anchor::VPIVOT, Anchor::HPIVOT);
    for (size_t i = begin; i < begin + n; ++i) {
        Sprite* glyph = getGlyph(static_cast<int>(characters[i]));
        if (!glyph) {
            reportMissing(characters[i]);
            continue;
        }
        glyph->draw(context, x, baseline, atPivot);
        // The pen advances by the glyph's width plus tracking; a missing glyph adds nothing.
        x += glyph->getWidth() + m_tracking;
    }
}

void BitmapFont::reportMissing(char32_t code) {
    // Texts are drawn every frame: each character is named once, and a font
    // short of many names only the first of them.
    if (m_reported.size() > MAX_REPORTED || !m_reported.insert(code).second) return;
    // This branch is reached once, by the insert that first takes the set past MAX_REPORTED; later
    // calls leave at the first test. With a limit of 2, the first two new characters are named,
    // the third gives this line and the fourth gives nothing.
    if (m_reported.size() > MAX_REPORTED) {
        lang::log::log("Font", __FILE__, __func__, __LINE__, lang::log::WARNING,
                       "Font %s lacks more characters than the %u named: they are left out unnamed",
                       m_fileName.c_str(), static_cast<unsigned>(MAX_REPORTED));
        return;
    }
    // Shown as itself too unless it would act on the terminal.
    const std::string character = lang::string::toUTF8string(std::u32string(1, code));
    const std::string shown =
        lang::string::shown(character) == character ? "\"" + character + "\" " : "";
    lang::log::log("Font", __FILE__, __func__, __LINE__, lang::log::WARNING,
                   "Font %s has no glyph for %s(U+%04X): it is left out of the texts that have it",
                   m_fileName.c_str(), shown.c_str(), static_cast<unsigned>(code));
}

// Keeps, in order, the code points that have a glyph and re-encodes them as UTF-8. A text with
// none of them gives an empty string.
std::string BitmapFont::filter(const std::string& text) {
    std::u32string kept;
    for (char32_t c : lang::string::toUTF32string(text))
        if (getGlyph(static_cast<int>(c))) kept.push_back(c);
    return lang::string::toUTF8string(kept);
}

bool BitmapFont::isCharacterSupported(int code) {
    return m_glyphs.count(code) != 0;
}

// Uses the same range rules as drawString. An empty text gives 0 before any decoding.
int BitmapFont::getStringWidth(const std::string& text, int start, int count) {
    if (text.empty()) return 0;
    const std::u32string characters = lang::string::toUTF32string(text);
    size_t begin, n;
    cutRange(characters.size(), start, count, &begin, &n);
    return width(characters, begin, n);
}

// Adds one tracking gap between each pair of neighbouring characters in the range, plus the width
// of each character that has a glyph. Three characters of widths 5, 6 and 7 with tracking 1 give 2
// + 18 = 20. A negative tracking can make the sum negative, hence the clamp at both ends.
int BitmapFont::width(const std::u32string& text, size_t start, size_t count) const {
    if (count == 0) return 0;
    // Wide enough for any text a string can hold; the result is clamped.
    int64_t sum = static_cast<int64_t>(m_tracking) * static_cast<int64_t>(count - 1);
    for (size_t i = start; i < start + count; ++i)
        if (Sprite* glyph = getGlyph(static_cast<int>(text[i]))) sum += glyph->getWidth();
    return static_cast<int>(std::max<int64_t>(INT_MIN, std::min<int64_t>(INT_MAX, sum)));
}

}  // namespace game
