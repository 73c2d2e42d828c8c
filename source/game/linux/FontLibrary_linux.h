#pragma once

// fontconfig's and FreeType's functions, from the libraries loaded with the
// first system font asked for: a run that draws only bitmap fonts never loads
// them nor what they bring. FontCalls_linux.h routes their names to them.

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

#define KB_FONT_FUNCTIONS(F)    \
    F(FcConfigDestroy)          \
    F(FcFontList)               \
    F(FcFontSetDestroy)         \
    F(FcInitLoadConfigAndFonts) \
    F(FcObjectSetBuild)         \
    F(FcObjectSetDestroy)       \
    F(FcPatternAddString)       \
    F(FcPatternCreate)          \
    F(FcPatternDestroy)         \
    F(FcPatternGetInteger)      \
    F(FcPatternGetString)       \
    F(FT_Done_Face)             \
    F(FT_Get_Char_Index)        \
    F(FT_Get_Kerning)           \
    F(FT_Init_FreeType)         \
    F(FT_Load_Glyph)            \
    F(FT_New_Face)              \
    F(FT_Set_Pixel_Sizes)

namespace game {

struct FontLibrary {
#define KB_MEMBER(name) decltype(&::name) name = nullptr;
    KB_FONT_FUNCTIONS(KB_MEMBER)
#undef KB_MEMBER

    // The libraries, loaded on the first call; null, with the reason in why,
    // when one of them or of their functions is missing.
    static const FontLibrary* get(std::string* why = nullptr);
};

}  // namespace game
