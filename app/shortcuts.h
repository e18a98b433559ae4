// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The operator window's keys that act on the whole window rather than on the
// widget that has the focus.
#pragma once

union SDL_Event;

namespace vdt {

struct OperatorView;

// Whether a text field has the keyboard as of the last frame. The toolkit's
// own WantTextInput says so only from the frame after the field was clicked,
// so a key typed at once would still count as a shortcut.
bool textFieldHasKeyboard();

// Counts a shortcut key into the window's state for the next operator frame to take.
// `typing`: a text field has the keyboard, so plain keys belong to it. True
// when the event was a shortcut the toolkit must not see as well.
bool takeShortcut(OperatorView& ui, const SDL_Event& event, bool typing);

} // namespace vdt
