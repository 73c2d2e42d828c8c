/*
 * Turns each fontconfig and FreeType name into the member of the same name in the FontLibrary
 * table. Code written against the libraries' headers then calls the loaded functions rather than
 * linked ones. Each use calls FontLibrary::get() again, which returns the same static table after
 * its first load.
 */
#pragma once

// From here on fontconfig's and FreeType's names call the functions of the loaded
// libraries; only valid once FontLibrary::get() has succeeded. Include last.

#include "FontLibrary_linux.h"

// This list matches KB_FONT_FUNCTIONS; a function added there without a macro here would still
// call the linked symbol.
#define FcConfigDestroy (::game::FontLibrary::get()->FcConfigDestroy)
#define FcFontList (::game::FontLibrary::get()->FcFontList)
#define FcFontSetDestroy (::game::FontLibrary::get()->FcFontSetDestroy)
#define FcInitLoadConfigAndFonts (::game::FontLibrary::get()->FcInitLoadConfigAndFonts)
#define FcObjectSetBuild (::game::FontLibrary::get()->FcObjectSetBuild)
#define FcObjectSetDestroy (::game::FontLibrary::get()->FcObjectSetDestroy)
#define FcPatternAddString (::game::FontLibrary::get()->FcPatternAddString)
#define FcPatternCreate (::game::FontLibrary::get()->FcPatternCreate)
#define FcPatternDestroy (::game::FontLibrary::get()->FcPatternDestroy)
#define FcPatternGetInteger (::game::FontLibrary::get()->FcPatternGetInteger)
#define FcPatternGetString (::game::FontLibrary::get()->FcPatternGetString)
#define FT_Done_Face (::game::FontLibrary::get()->FT_Done_Face)
#define FT_Get_Char_Index (::game::FontLibrary::get()->FT_Get_Char_Index)
#define FT_Get_Kerning (::game::FontLibrary::get()->FT_Get_Kerning)
#define FT_Init_FreeType (::game::FontLibrary::get()->FT_Init_FreeType)
#define FT_Load_Glyph (::game::FontLibrary::get()->FT_Load_Glyph)
#define FT_New_Face (::game::FontLibrary::get()->FT_New_Face)
#define FT_Set_Pixel_Sizes (::game::FontLibrary::get()->FT_Set_Pixel_Sizes)
