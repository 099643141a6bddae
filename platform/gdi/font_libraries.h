// FreeType and fontconfig, opened when the first font is realized or the
// font dialog first lists the faces (see platform/base/lazy_library.h).
// Private to platform/gdi and the font dialog.
#pragma once

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include "platform/base/lazy_library.h"

namespace tz::gdi {

#define TZ_FREETYPE_CALLS(X)                                                                                   \
    X(FT_Init_FreeType) X(FT_New_Face) X(FT_Done_Face) X(FT_Set_Char_Size) X(FT_Load_Glyph) X(FT_Get_Char_Index) \
    X(FT_Get_First_Char) X(FT_Get_Next_Char) X(FT_Get_Sfnt_Table) X(FT_Outline_New) X(FT_Outline_Done)          \
    X(FT_Outline_Copy) X(FT_Outline_Embolden) X(FT_Outline_Transform) X(FT_Outline_Translate)                    \
    X(FT_Outline_Get_CBox) X(FT_Outline_Get_Bitmap)
TZ_LAZY_LIBRARY(FreeTypeCalls, TZ_FREETYPE_CALLS);

#define TZ_FONTCONFIG_CALLS(X)                                                                                  \
    X(FcInit) X(FcPatternCreate) X(FcPatternDestroy) X(FcPatternAddString) X(FcPatternAddInteger)               \
    X(FcPatternAddBool) X(FcPatternAddCharSet) X(FcPatternGetString) X(FcPatternGetInteger)                     \
    X(FcPatternGetCharSet) X(FcCharSetCreate) X(FcCharSetAddChar) X(FcCharSetHasChar) X(FcCharSetDestroy)       \
    X(FcConfigSubstitute) X(FcDefaultSubstitute) X(FcFontSort) X(FcFontList) X(FcFontSetDestroy)                \
    X(FcObjectSetBuild) X(FcObjectSetDestroy) X(FcWeightFromOpenType)
TZ_LAZY_LIBRARY(FontconfigCalls, TZ_FONTCONFIG_CALLS);

// The libraries' calls; null when a library cannot be loaded.
inline const FreeTypeCalls* FreeType() { return tz::lazy::Calls<FreeTypeCalls>(TZ_FREETYPE_LIBRARY); }
inline const FontconfigCalls* Fontconfig() { return tz::lazy::Calls<FontconfigCalls>(TZ_FONTCONFIG_LIBRARY); }

}  // namespace tz::gdi
