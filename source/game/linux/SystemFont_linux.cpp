#include "../SystemFontImpl.h"
#include "SystemFontNames_linux.h"

#include <lang/Exception.h>
#include <lang/log.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <set>

#include "FontCalls_linux.h"

namespace game {

struct SystemFont::Impl::Face {
    FT_Face face = nullptr;

    Face() = default;
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    ~Face() {
        if (face) FT_Done_Face(face);
    }
};

namespace {

// Light hinting keeps the shapes close to the device's unhinted look; the
// same flags measure and draw, so labels are exactly as wide as measured.
const FT_Int32 LOAD_FLAGS = FT_LOAD_TARGET_LIGHT;

FT_Library freetype() {
    static FT_Library library = [] {
        std::string why;
        if (!FontLibrary::get(&why))
            throw lang::Exception(lang::Format("FreeType could not be started: {0}", why));
        FT_Library made = nullptr;
        if (FT_Init_FreeType(&made) != 0)
            throw lang::Exception(lang::Format("FreeType could not be started"));
        return made;
    }();
    return library;
}

// Kept for the process and given back at exit: fontconfig's own state is
// freed only with its configuration. Fonts made from it no longer need it.
FcConfig* fontconfig() {
    static struct Fonts {
        FcConfig* config = FontLibrary::get() ? FcInitLoadConfigAndFonts() : nullptr;
        ~Fonts() {
            if (config) FcConfigDestroy(config);
        }
    } fonts;
    return fonts.config;
}

const char* styleWord(int style) {
    return style == 1 ? "Bold" : style == 2 ? "Italic" : "Unknown";
}

// fontconfig's own matching ignores case and blanks, and its best match
// always finds something: names are compared here byte for byte.
bool carries(FcPattern* font, const char* object, const std::string& name) {
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(font, object, i, &value) == FcResultMatch; ++i)
        if (name == reinterpret_cast<const char*>(value)) return true;
    return false;
}

// How far a face of a family is from its plain upright face.
int distanceFromRegular(FcPattern* font) {
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, width = FC_WIDTH_NORMAL;
    FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(font, FC_SLANT, 0, &slant);
    FcPatternGetInteger(font, FC_WIDTH, 0, &width);
    return (slant != FC_SLANT_ROMAN ? 1000 : 0) + std::abs(weight - FC_WEIGHT_REGULAR) +
           std::abs(width - FC_WIDTH_NORMAL);
}

// The file and face index of the installed font with this PostScript name,
// else full name, else family name (its most regular face).
bool findInstalled(const std::string& name, std::string* file, int* index) {
    FcConfig* config = fontconfig();
    if (!config || name.empty() || name.find('\0') != std::string::npos) return false;
    for (const char* object : {FC_POSTSCRIPT_NAME, FC_FULLNAME, FC_FAMILY}) {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, object, reinterpret_cast<const FcChar8*>(name.c_str()));
        FcObjectSet* objects = FcObjectSetBuild(object, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT,
                                                FC_WIDTH, static_cast<char*>(nullptr));
        FcFontSet* set = FcFontList(config, pattern, objects);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
        int bestRank = INT_MAX;
        for (int i = 0; set && i < set->nfont; ++i) {
            FcPattern* font = set->fonts[i];
            FcChar8* path = nullptr;
            if (!carries(font, object, name) ||
                FcPatternGetString(font, FC_FILE, 0, &path) != FcResultMatch)
                continue;
            const int rank = distanceFromRegular(font);
            const std::string candidate = reinterpret_cast<const char*>(path);
            // Ties go to the first path, whatever order fontconfig lists in.
            if (rank < bestRank || (rank == bestRank && candidate < *file)) {
                bestRank = rank;
                *file = candidate;
                *index = 0;
                FcPatternGetInteger(font, FC_INDEX, 0, index);
            }
        }
        if (set) FcFontSetDestroy(set);
        if (bestRank != INT_MAX) return true;
    }
    return false;
}

FT_Face openFace(const std::string& name, int size) {
    std::string file;
    int index = 0;
    if (!findInstalled(name, &file, &index)) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(freetype(), file.c_str(), index, &face) != 0) return nullptr;
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)) != 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    return face;
}

// Strict UTF-8: a text with a stray, overlong, surrogate or out-of-range
// sequence is not a text the platform can draw.
bool decodeUTF8(const std::string& text, std::u32string* out) {
    out->clear();
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        int more;
        char32_t c, least;
        if (b < 0x80) {
            more = 0, c = b, least = 0;
        } else if ((b & 0xE0) == 0xC0) {
            more = 1, c = b & 0x1F, least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            more = 2, c = b & 0x0F, least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            more = 3, c = b & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (n - i <= static_cast<size_t>(more)) return false;
        for (int k = 1; k <= more; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            c = c << 6 | (next & 0x3F);
        }
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        out->push_back(c);
        i += static_cast<size_t>(more) + 1;
    }
    return true;
}

// Control characters (a newline in a one-line label) take no room and show
// nothing, where a font would draw its missing-glyph box.
bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

FT_Pos kerning(FT_Face face, FT_UInt previous, FT_UInt glyph) {
    if (!previous || !FT_HAS_KERNING(face)) return 0;
    FT_Vector delta;
    if (FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &delta) != 0) return 0;
    return delta.x;
}

// Coverage 0..255 of pixel column of a rendered glyph row.
int coverageAt(const FT_Bitmap& bitmap, const unsigned char* row, unsigned column) {
    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
        return (row[column >> 3] >> (7 - (column & 7)) & 1) * 255;
    if (bitmap.num_grays > 1 && bitmap.num_grays != 256)
        return row[column] * 255 / (bitmap.num_grays - 1);
    return row[column];
}

}  // namespace

SystemFont::Impl::Impl(const std::string& name, int size, int colour, int style)
    : m_name(name), m_size(size), m_colour(colour), m_style(style) {
    FT_Face face = nullptr;
    if (size > 0) {
        face = openFace(name, size);
        const char* standIn = face ? nullptr : standInFontName(name);
        if (standIn) {
            face = openFace(standIn, size);
            if (face)
                lang::log::log("SystemFont", __FILE__, __func__, __LINE__, lang::log::DEBUG,
                               "Font %s stands in for %s", standIn, name.c_str());
        }
    }
    if (!face) throw lang::Exception(lang::Format("Font {0} is not available.", name));
    m_face.reset(new Face);
    m_face->face = face;
    if (style != 0)
        throw lang::Exception(
            lang::Format("Style {0} is not available for font {1}.", styleWord(style), name));
    const FT_Size_Metrics& metrics = face->size->metrics;
    m_ascent = static_cast<int>(metrics.ascender / 64);
    m_descent = static_cast<int>(-metrics.descender / 64);
    // A label is one line high, its baseline a descent above its bottom, so
    // the leading is the whole line.
    m_leading = m_ascent + m_descent;
    created();
}

SystemFont::Impl::~Impl() {
    destroyed();
}

bool SystemFont::Impl::measure(const std::string& utf8, int* width) const {
    *width = 0;
    std::u32string text;
    if (!decodeUTF8(utf8, &text)) return false;
    FT_Face face = m_face->face;
    FT_Pos pen = 0;
    FT_UInt previous = 0;
    for (char32_t c : text) {
        if (isControl(c)) continue;
        const FT_UInt glyph = FT_Get_Char_Index(face, c);
        pen += kerning(face, previous, glyph);
        if (FT_Load_Glyph(face, glyph, LOAD_FLAGS) == 0) pen += face->glyph->advance.x;
        previous = glyph;
    }
    *width = static_cast<int>(std::min<FT_Pos>(std::max<FT_Pos>(pen / 64, 0), INT_MAX));
    return true;
}

void SystemFont::Impl::rasterize(const std::string& utf8, int width, int height,
                                 uint8_t* coverage) const {
    std::u32string text;
    if (!decodeUTF8(utf8, &text)) return;
    FT_Face face = m_face->face;
    const long baseline = height - m_descent;
    FT_Pos pen = 0;
    FT_UInt previous = 0;
    for (char32_t c : text) {
        if (isControl(c)) continue;
        const FT_UInt glyph = FT_Get_Char_Index(face, c);
        pen += kerning(face, previous, glyph);
        previous = glyph;
        if (FT_Load_Glyph(face, glyph, LOAD_FLAGS | FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        const long left = pen / 64 + slot->bitmap_left;
        const long top = baseline - slot->bitmap_top;
        pen += slot->advance.x;
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.pixel_mode != FT_PIXEL_MODE_MONO)
            continue;
        const long step = std::labs(bitmap.pitch);
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            const long y = top + static_cast<long>(row);
            if (y < 0 || y >= height) continue;
            // A negative pitch stores the rows bottom first.
            const unsigned char* source =
                bitmap.buffer + (bitmap.pitch >= 0 ? row : bitmap.rows - 1 - row) * step;
            for (unsigned column = 0; column < bitmap.width; ++column) {
                const long x = left + static_cast<long>(column);
                if (x < 0 || x >= width) continue;
                uint8_t& pixel = coverage[y * width + x];
                pixel =
                    static_cast<uint8_t>(std::max<int>(pixel, coverageAt(bitmap, source, column)));
            }
        }
    }
}

std::vector<std::string> SystemFont::Impl::listFontNames() {
    std::vector<std::string> names;
    FcConfig* config = fontconfig();
    if (!config) return names;
    FcPattern* all = FcPatternCreate();
    FcObjectSet* objects =
        FcObjectSetBuild(FC_FAMILY, FC_POSTSCRIPT_NAME, FC_FULLNAME, static_cast<char*>(nullptr));
    FcFontSet* set = FcFontList(config, all, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(all);
    // fontconfig's order changes with its caches: families and their fonts
    // are sorted.
    std::map<std::string, std::set<std::string>> families;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* family = nullptr;
        FcChar8* name = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch) continue;
        if (FcPatternGetString(set->fonts[i], FC_POSTSCRIPT_NAME, 0, &name) != FcResultMatch &&
            FcPatternGetString(set->fonts[i], FC_FULLNAME, 0, &name) != FcResultMatch)
            continue;
        families[reinterpret_cast<const char*>(family)].insert(reinterpret_cast<const char*>(name));
    }
    if (set) FcFontSetDestroy(set);
    std::set<std::string> listed;
    for (const auto& family : families)
        for (const std::string& name : family.second)
            if (listed.insert(name).second) names.push_back(name);
    return names;
}

}  // namespace game
