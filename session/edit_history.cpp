// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "session/edit_history.h"

#include <algorithm>

#include "session/session_state.h"

namespace vdt {

namespace {

// The scene without what is not the operator's edit.
SceneSettings editedPart(SceneSettings scene) {
    // Fixed values here keep these fields from ever making two states differ in same(). restore()
    // must put back the live value of each field reset here, so the two lists change together.
    scene.onAir = false;
    scene.holdPicture = false;
    scene.generationSeen = 0;
    scene.measureLens = false;
    scene.lensCurve = 0;
    scene.colourMeasured = 0;
    scene.fieldColour = {};
    scene.lineColour = {};
    return scene;
}

EditState editsOf(const SessionState& app) {
    return {editedPart(app.scene), app.graphics.contents, app.graphics.selected};
}

// Contents are shared pictures and players: the same ones, or not.
bool sameContent(const GraphicContent& a, const GraphicContent& b) {
    return a.picture.data == b.picture.data && a.name == b.name && a.moving == b.moving && a.model == b.model &&
           a.isBoard == b.isBoard && a.board == b.board && a.repeat == b.repeat;
}

bool same(const EditState& a, const EditState& b) {
    // The sizes are compared first, so the loop below can index both lists with one counter.
    if (!(a.scene == b.scene) || a.selected != b.selected || a.contents.size() != b.contents.size())
        return false;
    for (size_t i = 0; i < a.contents.size(); i++)
        if (!sameContent(a.contents[i], b.contents[i]))
            return false;
    return true;
}

// Settings and contents are matched by position, and the shorter list sets the limit. The pointer
// leads into `state` and lasts only as long as that does.
const GraphicContent* contentOf(const EditState& state, uint64_t id) {
    for (size_t i = 0; i < state.scene.graphics.size() && i < state.contents.size(); i++)
        if (state.scene.graphics[i].id == id)
            return &state.contents[i];
    return nullptr;
}

// Puts `target` in place, handing the engine the contents it does not have.
void restore(SessionState& app, const EditState& target) {
    // Taken before anything changes, to tell which contents differ. They are compared by id, so a
    // mere change of order posts nothing.
    EditState now = editsOf(app);
    for (size_t i = 0; i < target.scene.graphics.size() && i < target.contents.size(); i++) {
        const GraphicContent* current = contentOf(now, target.scene.graphics[i].id);
        if (!current || !sameContent(*current, target.contents[i]))
            app.pipeline.postContent(target.scene.graphics[i].id, target.contents[i]);
    }
    for (const GraphicSettings& graphic : now.scene.graphics)
        if (!contentOf(target, graphic.id))
            app.pipeline.postContent(graphic.id, GraphicContent{}); // an empty content removes it
    SceneSettings scene = target.scene;
    const SceneSettings& live = app.scene;
    // The target carries the reset values of editedPart; without these copies an undo would take
    // the graphics off air and drop the measurements.
    scene.onAir = live.onAir;
    scene.holdPicture = live.holdPicture;
    scene.generationSeen = live.generationSeen;
    scene.measureLens = live.measureLens;
    scene.lensCurve = live.lensCurve;
    scene.colourMeasured = live.colourMeasured;
    scene.fieldColour = live.fieldColour;
    scene.lineColour = live.lineColour;
    app.scene = scene;
    app.graphics.contents = target.contents;
    // Keeps the selection within the list, and at 0 for an empty one, where size() - 1 would wrap
    // around.
    app.graphics.selected = std::min(target.selected, target.contents.empty() ? 0 : target.contents.size() - 1);
}

} // namespace

void EditHistory::commitPending(const EditState& now) {
    // The first state after a start or forget() is only the base to compare with, not a step.
    if (!committed) {
        committed = now;
        return;
    }
    if (same(now, *committed))
        return;
    undos.push_back(std::move(*committed));
    if (undos.size() > steps)
        undos.pop_front();
    // A new edit leaves the undone states without a place to return to.
    redos.clear();
    committed = now;
    edits++;
}

void EditHistory::follow(const SessionState& app, bool settling) {
    if (app.statusCopy.generation != generation) {
        forget();
        generation = app.statusCopy.generation;
    }
    // With no base yet, one is taken even in the middle of a drag.
    if (!settling || !committed)
        commitPending(editsOf(app));
}

bool EditHistory::undo(SessionState& app) {
    // An edit still being dragged or typed becomes a step first, so that this undo takes back that
    // edit and not the one before.
    commitPending(editsOf(app));
    if (undos.empty())
        return false;
    // With A and B in undos and C committed, this leaves A in undos, B committed and C in redos.
    redos.push_back(std::move(*committed));
    committed = std::move(undos.back());
    undos.pop_back();
    restore(app, *committed);
    // Counts up, not down, so an undo after a save also reads as unsaved.
    edits++;
    return true;
}

bool EditHistory::redo(SessionState& app) {
    // A pending edit clears redos here, and the redo then returns false.
    commitPending(editsOf(app));
    if (redos.empty())
        return false;
    // Needs no limit: a redo step came out of undos, so both together hold at most `steps`.
    undos.push_back(std::move(*committed));
    committed = std::move(redos.back());
    redos.pop_back();
    restore(app, *committed);
    edits++;
    return true;
}

// Leaves the edit counts alone, so unsaved() still answers as before.
void EditHistory::forget() {
    undos.clear();
    redos.clear();
    committed.reset();
}

} // namespace vdt
