// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The window's shortcuts: letters by the letter printed on the key on
// keyboards whose letters sit elsewhere, no shortcut while a text field is
// typed in, and a scoreboard's names going on air whole, on Enter or when
// the field is left.
#include "tests/app/demo_window.h"

using namespace vdt;

namespace {

// A key pressed on a keyboard whose layout gives `printed` at the place `place`.
SDL_Event keyDown(SDL_Scancode place, SDL_Keycode printed, Uint16 modifiers) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = place;
    event.key.keysym.sym = printed;
    event.key.keysym.mod = modifiers;
    return event;
}

class Shortcuts : public DemoWindow {
protected:
    // A keystroke as the window system delivers it: the key, the text it
    // types and the release, all before the next frame.
    void keystroke(SDL_Scancode place, const char* text) {
        SDL_Event event = keyDown(place, SDL_GetKeyFromScancode(place), KMOD_NONE);
        event.key.windowID = SDL_GetWindowID(window->sdl());
        SDL_PushEvent(&event);
        SDL_Event typed{};
        typed.type = SDL_TEXTINPUT;
        typed.text.windowID = event.key.windowID;
        std::strncpy(typed.text.text, text, sizeof typed.text.text - 1);
        SDL_PushEvent(&typed);
        event.type = SDL_KEYUP;
        event.key.state = SDL_RELEASED;
        SDL_PushEvent(&event);
    }

    // A key held for a frame, as the toolkit sees keys by their state in each frame.
    void hold(SDL_Scancode place) {
        SDL_Event event = keyDown(place, SDL_GetKeyFromScancode(place), KMOD_NONE);
        event.key.windowID = SDL_GetWindowID(window->sdl());
        SDL_PushEvent(&event);
        frame(last);
        event.type = SDL_KEYUP;
        event.key.state = SDL_RELEASED;
        SDL_PushEvent(&event);
        frame(last);
        frame(last);
    }

    // Where the Score panel's name field of `team` ("home", "away") is.
    std::optional<cv::Point2d> nameField(const char* team) {
        for (double y = 8; y < 812; y += 4) {
            frame({{112 + 120, y}, false});
            ImGuiWindow* panel = windowNamed("operator/panel");
            if (panel && GImGui->HoveredId == ImHashStr("##name", 0, panel->GetID(team)))
                return cv::Point2d(112 + 120, y);
        }
        return std::nullopt;
    }

    const BoardSettings& board() { return app->graphics().contents[1].board; }
};

} // namespace

TEST_F(Shortcuts, LettersFollowThePrintedLetterAndOtherKeysTheirPlace) {
    struct Case {
        const char* keyboard;
        SDL_Scancode place;
        SDL_Keycode printed;
        Uint16 modifiers;
        int undo, redo;
        bool closes;
        std::optional<Tab> tab;
    };
    const Case cases[] = {
        {"German Z (where Y is on US keys), Ctrl", SDL_SCANCODE_Y, SDLK_z, KMOD_LCTRL, 1, 0, false, {}},
        {"German Y (where Z is on US keys), Ctrl", SDL_SCANCODE_Z, SDLK_y, KMOD_LCTRL, 0, 1, false, {}},
        {"German Z, Ctrl and Shift", SDL_SCANCODE_Y, SDLK_z, KMOD_LCTRL | KMOD_LSHIFT, 0, 1, false, {}},
        {"French A (where Q is on US keys), Ctrl", SDL_SCANCODE_Q, SDLK_a, KMOD_LCTRL, 0, 0, false, {}},
        {"French W (where Z is on US keys), Ctrl", SDL_SCANCODE_Z, SDLK_w, KMOD_LCTRL, 0, 0, false, {}},
        {"French Q (where A is on US keys), Ctrl", SDL_SCANCODE_A, SDLK_q, KMOD_LCTRL, 0, 0, true, {}},
        {"French 2 key, which types é", SDL_SCANCODE_2, 0xE9, KMOD_NONE, 0, 0, false, Tab::Field},
        {"US Z, Ctrl", SDL_SCANCODE_Z, SDLK_z, KMOD_LCTRL, 1, 0, false, {}},
    };
    for (const Case& c : cases) {
        view->undoKeyPresses = view->redoKeyPresses = 0;
        view->closeConfirmed = view->closeQuestion = false;
        view->tabKey.reset();
        takeShortcut(*view, keyDown(c.place, c.printed, c.modifiers), false);
        EXPECT_EQ(view->undoKeyPresses, c.undo) << c.keyboard;
        EXPECT_EQ(view->redoKeyPresses, c.redo) << c.keyboard;
        EXPECT_EQ(view->closeConfirmed || view->closeQuestion, c.closes) << c.keyboard;
        EXPECT_EQ(view->tabKey, c.tab) << c.keyboard;
    }
    view->closeConfirmed = false; // this test's window goes on
}

TEST_F(Shortcuts, ANameTypedIsNoShortcutAndGoesOnAirOnEnterOrWhenLeft) {
    app->addBoard();
    app->showTab(Tab::Graphic);
    BoardSettings unnamed = board();
    unnamed.homeName = unnamed.awayName = "";
    app->editBoard(1, unnamed);
    frame(last);

    auto home = nameField("home");
    ASSERT_TRUE(home) << "no home team field";
    // The first key comes at once after the press that gave the field the keyboard.
    frame({*home, true});
    keystroke(SDL_SCANCODE_2, "2");
    frame({*home, false});
    keystroke(SDL_SCANCODE_5, "5");
    frame(last);
    frame(last);
    EXPECT_EQ(app->tab(), Tab::Graphic) << "a digit typed into the name switched the tab";
    EXPECT_EQ(board().homeName, "") << "the name went on air while it was typed";
    hold(SDL_SCANCODE_RETURN);
    EXPECT_EQ(board().homeName, "25") << "Enter did not put the name on air";

    auto away = nameField("away");
    ASSERT_TRUE(away) << "no away team field";
    click(*away);
    type("Lions");
    EXPECT_EQ(board().awayName, "");
    click({112 + 120, 800}); // the panel's empty foot
    frame(last);
    EXPECT_EQ(board().awayName, "Lions") << "leaving the field did not put the name on air";
    EXPECT_EQ(board().homeName, "25");

    click(*away);
    type("X");
    hold(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(board().awayName, "Lions") << "Esc is meant to give the old name back";
}
