// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "app/shortcuts.h"

#include <SDL.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "panels/operator_view.h"

namespace vdt {

bool textFieldHasKeyboard() {
    if (!ImGui::GetCurrentContext())
        return false;
    ImGuiID active = ImGui::GetActiveID();
    return ImGui::GetIO().WantTextInput || (active != 0 && ImGui::GetInputTextState(active) != nullptr);
}

bool takeShortcut(OperatorView& ui, const SDL_Event& event, bool typing) {
    if (event.type != SDL_KEYDOWN || event.key.repeat)
        return false;
    // Letters go by the letter printed on the key (the layout's key code), so
    // that Ctrl+Z is undo on a German keyboard too; the other keys go by
    // their place, as the digits are shifted on a French one.
    SDL_Scancode key = event.key.keysym.scancode;
    SDL_Keycode letter = event.key.keysym.sym;
    bool ctrl = (event.key.keysym.mod & KMOD_CTRL) != 0;
    if (key == SDL_SCANCODE_F1) {
        ui.onAirKeyPresses++;
        return false;
    }
    bool shift = (event.key.keysym.mod & KMOD_SHIFT) != 0;
    // A text field being typed in keeps its own undo.
    if (ctrl && !typing && (letter == SDLK_z || letter == SDLK_y)) {
        (letter == SDLK_y || shift ? ui.redoKeyPresses : ui.undoKeyPresses)++;
        return true;
    }
    if (ctrl) {
        if (letter == SDLK_o)
            ui.openKeyPresses++;
        else if (letter == SDLK_s)
            ui.saveKeyPresses++;
        else if (letter == SDLK_q)
            ui.askToClose();
        return false;
    }
    if (typing)
        return false;
    // Space holds the picture or lets it go; the toolkit would otherwise
    // also press the button that has the focus.
    if (key == SDL_SCANCODE_SPACE) {
        ui.holdKeyPresses++;
        return true;
    }
    // The tabs show their numbers.
    if (key >= SDL_SCANCODE_1 && key <= SDL_SCANCODE_4 && !(event.key.keysym.mod & (KMOD_ALT | KMOD_GUI))) {
        ui.tabKey = Tab(key - SDL_SCANCODE_1);
        return true;
    }
    return false;
}

} // namespace vdt
