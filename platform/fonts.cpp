// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>

namespace vdt {

// Asks fontconfig for font files by family and style, and settles which two the interface uses.
// interfaceFonts runs its lookup, findFontFile by default, through the fallbacks in order; an
// empty string means not found throughout.
std::string findFontFile(const std::string& family, const std::string& style) {
    std::string file;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(pattern, FC_STYLE, reinterpret_cast<const FcChar8*>(style.c_str()));
    FcObjectSet* wanted = FcObjectSetBuild(FC_FILE, FC_FONTFORMAT, nullptr);
    // A list, unlike a match, holds only faces that really have this family and style.
    FcFontSet* faces = FcFontList(nullptr, pattern, wanted);
    if (faces) {
        for (int i = 0; i < faces->nfont && file.empty(); i++) {
            FcChar8* path = nullptr;
            FcChar8* format = nullptr;
            // Faces in a format other than TrueType or CFF are passed over; one that states no
            // format is still accepted.
            if (FcPatternGetString(faces->fonts[i], FC_FONTFORMAT, 0, &format) == FcResultMatch &&
                std::string(reinterpret_cast<char*>(format)) != "TrueType" &&
                std::string(reinterpret_cast<char*>(format)) != "CFF")
                continue;
            // The string belongs to the font set, so it is copied into `file` before the set is
            // destroyed.
            if (FcPatternGetString(faces->fonts[i], FC_FILE, 0, &path) == FcResultMatch)
                file = reinterpret_cast<char*>(path);
        }
        FcFontSetDestroy(faces);
    }
    FcObjectSetDestroy(wanted);
    FcPatternDestroy(pattern);
    return file;
}

InterfaceFonts interfaceFonts(const FontLookup& lookup) {
    InterfaceFonts fonts{lookup("Noto Sans", "Regular"), lookup("Noto Sans", "SemiBold")};
    if (fonts.bold.empty())
        fonts.bold = lookup("Noto Sans", "Bold");
    // When the regular face is missing as well, both names stay empty.
    if (fonts.bold.empty())
        fonts.bold = fonts.regular;
    return fonts;
}

} // namespace vdt
