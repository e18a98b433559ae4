// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Undo and redo of the operator's edits: the corners and the rectangle's
// size, the graphics with their contents, order and selection, and every
// panel value of the scene. What the engine measures or the operator only
// switches (on air, holding the picture, the lens and colour measurements)
// is not an edit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "graphics/graphic.h"
#include "records/scene.h"

namespace vdt {

struct SessionState;

struct EditState {
    SceneSettings scene;
    std::vector<GraphicContent> contents;
    size_t selected = 0;
};

class EditHistory {
public:
    static constexpr size_t steps = 50;

    // Once a pass, after the panels and the preview: a change becomes one
    // step once nothing is dragged or typed any more (`settling` false), so
    // that one drag is one step. A new tracking generation starts the
    // history again, as the corners are then in another reference picture.
    void follow(const SessionState& app, bool settling);
    bool undo(SessionState& app);
    bool redo(SessionState& app);
    void forget();
    size_t undoSteps() const { return undos.size(); }
    size_t redoSteps() const { return redos.size(); }

    // Whether an edit, an undo or a redo came since the setup was last opened
    // or saved (or since the start), so that closing asks to save first.
    bool unsaved() const { return edits != savedEdits; }
    // A save takes the edits made until it begins; they count as saved once
    // it has succeeded. An opened setup is saved as it is.
    void saveBegins() { savingEdits = edits; }
    void saveSucceeded() { savedEdits = savingEdits; }
    void markSaved() { savedEdits = edits; }

private:
    void commitPending(const EditState& now);
    std::deque<EditState> undos, redos;
    std::optional<EditState> committed; // what the last step left
    uint64_t generation = 0;
    uint64_t edits = 0, savedEdits = 0, savingEdits = 0; // counts of steps, undos and redos
};

} // namespace vdt
