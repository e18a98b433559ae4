// Widgets every panel shares, and the fonts they are drawn in.
#pragma once

#include <cstdint>

struct ImFont;

namespace vdt {

// The bold face at the sizes the layout uses, loaded with the other fonts.
struct BoldFonts {
    ImFont* size15 = nullptr;
    ImFont* size17 = nullptr;
    ImFont* size18 = nullptr;
    ImFont* size20 = nullptr;
    ImFont* size21 = nullptr;
};
extern BoldFonts boldFonts;

// Scale of the current frame's measures (DPI ÷ 96).
extern float uiScale;

// An 8·s gap, then the title in the bold font.
void section(const char* title);

// A button as wide as the panel and 36·s high; highlighted ones are green.
bool wideButton(const char* label, bool highlighted, bool enabled);

// A panel's title in the bold font at size 21, its hint wrapped in #969EAA
// under it, then a 6·s gap.
void panelTitle(const char* title, const char* hint);

// A web address drawn as a link (green, underlined under the pointer); true
// when it was clicked. The caller opens the page.
bool linkText(const char* label);

} // namespace vdt
