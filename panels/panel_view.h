// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Pieces the Field and Graphics panels draw alike.
#pragma once

#include <string>

namespace vdt {

// A wrapped line in the muted hint colour.
void hintLine(const char* text);

// A wrapped line in the amber warning colour.
void warningLine(const std::string& text);

// A label on its own line above a full-width combo whose entries are `names`;
// entries must differ (or carry "##" and a
// position); returns the entry chosen this frame, or -1.
int comboBelowLabel(const char* label, const char* id, const char* closedText, const char* const* names, int count,
                    int current);

} // namespace vdt
