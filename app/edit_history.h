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

class App;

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
    void follow(const App& app, bool settling);
    bool undo(App& app);
    bool redo(App& app);
    void forget();
    size_t undoSteps() const { return undos.size(); }
    size_t redoSteps() const { return redos.size(); }

private:
    void commitPending(const EditState& now);
    std::deque<EditState> undos, redos;
    std::optional<EditState> committed; // what the last step left
    uint64_t generation = 0;
};

} // namespace vdt
