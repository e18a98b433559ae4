// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "session/graphic_operations.h"

#include "graphics/moving.h"
#include "graphics/scoreboard.h"
#include "session/session_state.h"

namespace vdt {

namespace {

// Changes the session's graphics, which live in two parallel lists: settings in scene.graphics and
// contents in graphics.contents, one index meaning the same graphic in both. graphicHooks supplies
// the callbacks that post a picture to the engine and make a moving view. addBoard draws a new
// board before adding it, while showGraphic and editBoard change a graphic in place and do nothing
// when the index is outside either list.
FieldSize fieldOf(const SessionState& app) {
    return {app.scene.fieldWidth, app.scene.fieldLength};
}

} // namespace

// The hooks hold `app` by reference and must not outlive it; the stop flag is the one set when
// this is called.
GraphicHooks graphicHooks(SessionState& app) {
    GraphicHooks hooks;
    hooks.postContent = [&app](uint64_t id, const GraphicContent& content) { app.pipeline.postContent(id, content); };
    hooks.makeMoving = [](GraphicContent& content) {
        if (content.isBoard)
            content.moving = makeBoardView(content.board);
        else if (content.isMoving())
            content.moving = makePlayer(movingSourceOf(content));
    };
    hooks.stop = app.loadStop;
    return hooks;
}

Animation* animationOf(const GraphicContent& content) {
    return dynamic_cast<Animation*>(content.moving.get());
}

void addBoard(SessionState& app, bool startClockNow) {
    GraphicHooks hooks = graphicHooks(app);
    GraphicContent board;
    board.isBoard = true;
    if (startClockNow)
        startClock(board.board.clock, nowMs());
    // Drawn before the list is touched, so a failed drawing leaves a message and no half-made
    // graphic.
    board.picture = drawBoard(board.board, nowMs());
    if (board.picture.empty()) {
        app.graphics.graphicMessage = boardDrawFailure;
        return;
    }
    app.graphics.graphicMessage.clear();
    addScoreboard(app.graphics, app.scene.graphics, std::move(board), fieldOf(app), hooks);
}

void showGraphic(SessionState& app, size_t index, bool shown) {
    if (index >= app.scene.graphics.size() || index >= app.graphics.contents.size())
        return;
    bool& flag = app.scene.graphics[index].shown;
    // Worked out before the flag is overwritten: only going from hidden to shown can restart an
    // animation, not showing it twice.
    bool turnedOn = shown && !flag;
    flag = shown;
    // An animation that stopped at its end starts from its first frame
    // when it is turned on again.
    const GraphicContent& content = app.graphics.contents[index];
    if (Animation* animation = animationOf(content); turnedOn && animation && restartsWhenShown(content))
        animation->restart();
}

void editBoard(SessionState& app, size_t index, const BoardSettings& board) {
    GraphicList& list = app.graphics;
    if (index >= list.contents.size() || index >= app.scene.graphics.size())
        return;
    GraphicContent& content = list.contents[index];
    if (board == content.board)
        return;
    // Compared before content.board is overwritten. Other edits reach the view alone; these two
    // also need a new picture posted to the engine.
    bool resized = board.shape != content.board.shape || board.showClock != content.board.showClock;
    content.board = board;
    if (auto* view = dynamic_cast<Scoreboard*>(content.moving.get()))
        view->show(board);
    if (!resized)
        return;
    cv::Mat picture = drawBoard(board, nowMs());
    if (picture.empty()) {
        list.graphicMessage = boardDrawFailure;
        return;
    }
    content.picture = picture;
    app.pipeline.postContent(app.scene.graphics[index].id, content);
}

} // namespace vdt
