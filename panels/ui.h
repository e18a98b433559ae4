// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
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
// `whyDisabled`: the tooltip of the disabled button.
bool wideButton(const char* label, bool highlighted, bool enabled, const char* whyDisabled = nullptr);

// The tooltip of the item just drawn when it is disabled and hovered.
void disabledTip(bool disabled, const char* why);

// Sliders whose value never sits under the knob: the value, written with
// `format`, stands on its own line above the track (right of `label` when
// there is one), and the track carries no text.
bool sliderValueAbove(const char* label, const char* id, float* value, float low, float high, const char* format);
bool sliderValueAbove(const char* label, const char* id, int* value, int low, int high, const char* format);

// A section heading that can be folded away; the toolkit remembers whether
// it is open for the rest of the session. False while folded.
bool foldingSection(const char* title);

// A panel's title in the bold font at size 21, its hint wrapped in #969EAA
// under it, then a 6·s gap.
void panelTitle(const char* title, const char* hint);

// A web address drawn as a link (green, underlined under the pointer); true
// when it was clicked. The caller opens the page.
bool linkText(const char* label);

} // namespace vdt
