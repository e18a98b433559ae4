// Pieces the Field and Graphics panels draw alike.
#pragma once

#include <string>

namespace vdt {

// The panel's title, in the larger bold font.
void panelTitle(const char* text);

// A wrapped line in the amber warning colour.
void warningLine(const std::string& text);

// A label on its own line above a full-width combo whose entries are `names`;
// entries must differ (or carry "##" and a
// position); returns the entry chosen this frame, or -1.
int comboBelowLabel(const char* label, const char* id, const char* closedText, const char* const* names, int count,
                    int current);

} // namespace vdt
