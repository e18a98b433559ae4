// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The interface's two typefaces, found through fontconfig.
#pragma once

#include <functional>
#include <string>

namespace vdt {

// The file of the face of `family` with `style` ("Regular", "SemiBold"); empty
// when fontconfig knows no such face (its nearest substitute is not taken).
std::string findFontFile(const std::string& family, const std::string& style);

// The files of the interface's regular and bold faces. An empty regular file
// means the toolkit's own font; the bold face falls back to Noto Sans Bold
// (SemiBold is not in Debian's core Noto package), then to the regular one.
struct InterfaceFonts {
    std::string regular, bold;
};
using FontLookup = std::function<std::string(const std::string& family, const std::string& style)>;
InterfaceFonts interfaceFonts(const FontLookup& lookup = findFontFile);

} // namespace vdt
