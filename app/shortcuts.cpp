#include "app/shortcuts.h"

#include <SDL.h>

#include "panels/operator_view.h"

namespace vdt {

bool takeShortcut(OperatorView& ui, const SDL_Event& event, bool typing) {
    if (event.type != SDL_KEYDOWN || event.key.repeat)
        return false;
    SDL_Scancode key = event.key.keysym.scancode;
    bool ctrl = (event.key.keysym.mod & KMOD_CTRL) != 0;
    if (key == SDL_SCANCODE_F1) {
        ui.onAirKeyPresses++;
        return false;
    }
    bool shift = (event.key.keysym.mod & KMOD_SHIFT) != 0;
    // A text field being typed in keeps its own undo.
    if (ctrl && !typing && (key == SDL_SCANCODE_Z || key == SDL_SCANCODE_Y)) {
        (key == SDL_SCANCODE_Y || shift ? ui.redoKeyPresses : ui.undoKeyPresses)++;
        return true;
    }
    if (ctrl) {
        if (key == SDL_SCANCODE_O)
            ui.openKeyPresses++;
        else if (key == SDL_SCANCODE_S)
            ui.saveKeyPresses++;
        else if (key == SDL_SCANCODE_Q)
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
