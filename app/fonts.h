// The interface's two typefaces, found through fontconfig.
#pragma once

#include <string>

namespace vdt {

// The file of the face of `family` with `style` ("Regular", "SemiBold"); empty
// when fontconfig knows no such face (its nearest substitute is not taken).
std::string findFontFile(const std::string& family, const std::string& style);

} // namespace vdt
