// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "session/operator_session.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/measure.h"
#include "tracking/field.h"
#include "tracking/lens.h"

namespace vdt {

namespace {

// "Sample logo 2", "Sample logo 3"...: the first number no other graphic has.
std::string copyName(const GraphicList& list, const std::string& name) {
    // A number at the end is taken off first, so copying "Sample logo 2" counts on from "Sample
    // logo" and does not give "Sample logo 2 2".
    std::string base = name;
    size_t space = base.find_last_of(' ');
    // The size check keeps a name that ends in a space whole: with nothing after the space, the
    // digit search would also find no other character.
    if (space != std::string::npos && space + 1 < base.size() &&
        base.find_first_not_of("0123456789", space + 1) == std::string::npos)
        base.resize(space);
    // Ends after at most one try more than there are graphics, since each failed try needs a
    // graphic with that name.
    for (int n = 2;; n++) {
        std::string candidate = base + " " + std::to_string(n);
        if (std::none_of(list.contents.begin(), list.contents.end(),
                         [&](const GraphicContent& c) { return c.name == candidate; }))
            return candidate;
    }
}

} // namespace

// The source already feeds the engine, so there is no trial here as in startInput. A trial still
// running is dropped first, so that it cannot take over from the new source later.
void OperatorSession::useSource(std::unique_ptr<Source> source, const InputChoice& choice) {
    in.trial.reset();
    in.source.reset(); // the old source's thread ends before the new one feeds the engine
    in.source = std::move(source);
    in.inputText = choice.name;
    in.currentInput = choice;
}

void OperatorSession::setStreamAddress(const std::string& text) {
    in.streamAddress.fill(0);
    // Copies at most 511 of the 512 characters. With the fill above, the last one stays zero, so
    // the text is always terminated and nothing of a longer earlier address remains.
    std::memcpy(in.streamAddress.data(), text.data(), std::min(text.size(), in.streamAddress.size() - 1));
}

void OperatorSession::setFieldSize(float width, float length) {
    // The vdt:: is needed: inside the class the plain name finds this method and hides the free
    // function.
    vdt::setFieldSize(in.scene, width, length);
}

void OperatorSession::resetCorners() {
    const EngineStatus& status = in.statusCopy;
    vdt::resetCorners(in.scene, status.frameWidth, status.frameHeight);
    // Without a tracked picture of the same generation there is no homography that fits these
    // corners, so they stay as the reset above placed them.
    if (!status.hasVideo || !status.tracking.tracked || in.scene.generationSeen != status.generation)
        return;
    // Into the picture in view, however far the camera has turned since the
    // scan's first picture: taken back through this frame's tracking.
    cv::Matx33d back = toMatx(status.tracking.homography).inv();
    cv::Size picture(status.frameWidth, status.frameHeight);
    // The lens curve is taken out first, then the inverse homography is applied. If the homography
    // only shifted points 100 pixels to the right, each corner would move 100 to the left.
    for (cv::Point2f& corner : in.scene.corners)
        corner = cv::Point2f(mapPoint(back, straighten(cv::Point2d(corner), status.lensNow, picture)));
}

void OperatorSession::setUpright(float postHeight, float postLean) {
    in.scene.postHeight = postHeight;
    in.scene.postLean = postLean;
}

void OperatorSession::changeGraphic(size_t index, const GraphicSettings& settings) {
    if (index >= in.scene.graphics.size())
        return;
    // The engine's pictures are posted under this id, so it has to survive whatever id the edited
    // copy carries.
    uint64_t id = in.scene.graphics[index].id;
    in.scene.graphics[index] = settings;
    in.scene.graphics[index].id = id;
}

bool OperatorSession::addGraphicFromFile(const std::string& path) {
    return vdt::addGraphicFromFile(in.graphics, in.scene.graphics, path, {in.scene.fieldWidth, in.scene.fieldLength},
                                   vdt::graphicHooks(in));
}

bool OperatorSession::replaceSelectedFromFile(const std::string& path) {
    return replaceGraphicFromFile(in.graphics, in.scene.graphics, path, vdt::graphicHooks(in));
}

bool OperatorSession::copySelected() {
    if (!copyGraphic(in.graphics, in.scene.graphics, {in.scene.fieldWidth, in.scene.fieldLength},
                     vdt::graphicHooks(in)))
        return false;
    // Relies on copyGraphic leaving the new graphic at the back. The copy is already in the list,
    // so the name it has now counts as taken too.
    in.graphics.contents.back().name = copyName(in.graphics, in.graphics.contents.back().name);
    return true;
}

bool OperatorSession::moveSelectedToFront() {
    return moveToFront(in.graphics, in.scene.graphics);
}

bool OperatorSession::removeSelected() {
    return removeGraphic(in.graphics, in.scene.graphics, vdt::graphicHooks(in));
}

bool OperatorSession::tipSelectedOver() {
    return vdt::tipSelectedOver(in.graphics, in.scene.graphics, vdt::graphicHooks(in));
}

void OperatorSession::setAnimationRepeat(size_t index, bool repeat) {
    if (index >= in.graphics.contents.size())
        return;
    GraphicContent& content = in.graphics.contents[index];
    // Kept in the content for any graphic; animationOf gives null for a still picture or a
    // scoreboard, and then there is no player to tell.
    content.repeat = repeat;
    if (Animation* animation = animationOf(content))
        animation->setRepeat(repeat);
}

void OperatorSession::setLight(float from, float height) {
    in.scene.lightFrom = from;
    in.scene.lightHeight = height;
}

void OperatorSession::measureLensAgain() {
    // Asking for a new measurement also switches measuring on, in case it was off.
    in.measureLensOn = true;
    in.pipeline.measureLensAgain();
}

void OperatorSession::setRemoteAccess(int port, RemoteReach reach) {
    in.remote.port = port;
    in.remote.reach = reach;
}

void OperatorSession::stopForShutdown() {
    // The outputs are emptied before the input stops, so they do not go on sending while it ends.
    // Writing comes last and so holds the session's final state.
    in.pipeline.setOutputs({});
    in.source.reset();
    in.pipeline.setOutputWindow(NativeWindow{});
    writeRememberedNow(in);
}

} // namespace vdt
