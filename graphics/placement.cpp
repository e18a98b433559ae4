// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "graphics/placement.h"

#include <algorithm>
#include <cmath>

namespace vdt {

// Works out where a graphic is and changes its settings when it is placed, added, copied, replaced
// or reset. The placement is not stored but follows from onScreen and standAngle. The default
// strength depends on whether the graphic lies flat, so code that changes the placement, the
// thickness or the model has to bring the strength along. New and copied graphics start from the
// selected one and are moved aside so that both can be seen.
Placement placementOf(const GraphicSettings& g) {
    if (g.onScreen)
        return Placement::Screen;
    return g.standAngle > 0 ? Placement::Standing : Placement::Lying;
}

// Stricter than Placement::Lying: a graphic with a standAngle of 0 but some thickness or height
// above the ground is Lying, yet not flat.
bool liesFlat(const GraphicSettings& g, bool hasModel) {
    return !g.onScreen && !hasModel && g.standAngle <= 0 && g.thickness <= 0 && g.aboveGround <= 0;
}

void choosePlacement(GraphicSettings& g, Placement placement) {
    switch (placement) {
    case Placement::Screen:
        // standAngle is left alone; it has no say in the placement while onScreen is set.
        g.onScreen = true;
        break;
    case Placement::Lying:
        g.onScreen = false;
        g.standAngle = 0;
        break;
    case Placement::Standing:
        g.onScreen = false;
        g.standAngle = 90;
        break;
    }
}

// Call after a change, with `wasFlat` taken from liesFlat before it. Only a strength still equal
// to the old kind's default is switched, so one the operator chose stays.
void strengthFollowsKind(GraphicSettings& g, bool wasFlat, bool hasModel) {
    bool flat = liesFlat(g, hasModel);
    if (flat == wasFlat)
        return;
    if (g.look.strength == (wasFlat ? flatStrength : otherStrength))
        g.look.strength = flat ? flatStrength : otherStrength;
}

double outputAspect(int frameWidth, int frameHeight) {
    if (frameWidth <= 0 || frameHeight <= 0)
        return 16.0 / 9.0;
    return double(frameWidth) / frameHeight;
}

void placeInCorner(GraphicSettings& g, ScreenCorner corner, double outputAspect, const cv::Mat& picture) {
    double w = g.screenWidth;
    double a = picture.empty() ? 1.0 : double(picture.cols) / picture.rows;
    // Height as a fraction of the frame's height. A square picture with w = 0.2 on a 16:9 output
    // gets h = 0.356, and in the top left corner its centre lands at x = 0.14, y = 0.228.
    double h = w * outputAspect / a;
    bool left = corner == ScreenCorner::TopLeft || corner == ScreenCorner::BottomLeft;
    bool top = corner == ScreenCorner::TopLeft || corner == ScreenCorner::TopRight;
    g.screenX = float(left ? 0.04 + w / 2 : 0.96 - w / 2);
    g.screenY = float(top ? 0.05 + h / 2 : 0.95 - h / 2);
}

void centreInRectangle(GraphicSettings& g, const FieldSize& field) {
    g.x = field.width / 2;
    g.y = field.length / 2;
    g.turn = 0;
    g.bend = 0;
}

float leanBack(const GraphicSettings& g) {
    return std::clamp(90 - g.standAngle, 0.0f, 80.0f);
}

void setLeanBack(GraphicSettings& g, float degrees) {
    // The clamp keeps standAngle at 10 or more, so leaning back can never turn a standing graphic
    // into a lying one.
    g.standAngle = 90 - std::clamp(degrees, 0.0f, 80.0f);
}

void placeBeside(GraphicSettings& g, const FieldSize& field) {
    // Steps towards the middle of the field, along the graphic's own turned width. The factor 1.1
    // leaves a gap of a tenth of the width: at turn 0 a graphic 4 wide moves by 4.4.
    double side = g.x > field.width / 2 ? -1 : 1;
    double d = side * 1.1 * g.width;
    double turn = g.turn * M_PI / 180;
    g.x = float(g.x + d * std::cos(turn));
    g.y = float(g.y + d * std::sin(turn));
}

namespace {

// Back to lying on the ground with none of the 3D settings.
void lieDown(GraphicSettings& g) {
    GraphicSettings defaults;
    g.standAngle = defaults.standAngle;
    g.thickness = defaults.thickness;
    g.aboveGround = defaults.aboveGround;
    g.spin = defaults.spin;
    g.shadow = defaults.shadow;
    g.players = defaults.players;
}

} // namespace

GraphicSettings firstGraphicSettings() {
    return GraphicSettings{};
}

GraphicSettings newGraphicSettings(const GraphicSettings& selected, bool selectedHasModel, bool newHasModel,
                                   const FieldSize& field) {
    GraphicSettings t = selected;
    // A screen graphic has no useful place on the ground to start from. One that is not flat
    // passes on its place but not its strength, while a flat one passes on both. This test must
    // come before lieDown, which would make them all look flat.
    if (t.onScreen)
        t = firstGraphicSettings();
    else if (!liesFlat(t, selectedHasModel))
        t.look.strength = flatStrength;
    lieDown(t);
    Look defaults;
    // These corrections were made for the selected picture and would be wrong for another; the
    // rest of its look is kept.
    t.look.brightness = defaults.brightness;
    t.look.contrast = defaults.contrast;
    t.look.saturation = defaults.saturation;
    t.look.hue = defaults.hue;
    t.look.warmth = defaults.warmth;
    t.look.sharpness = defaults.sharpness;
    if (newHasModel) {
        t.look.strength = otherStrength;
        t.turn = 0;
        t.bend = 0;
        t.width = std::min(t.width, 3.0f);
    }
    // Comes last because the step uses the final width and turn.
    placeBeside(t, field);
    return t;
}

GraphicSettings copiedSettings(const GraphicSettings& selected, const FieldSize& field) {
    GraphicSettings copy = selected;
    // Moved down a little so that it does not hide the original, but no further than 0.95: from
    // 0.90 it moves only 0.05.
    if (copy.onScreen)
        copy.screenY = std::min(copy.screenY + 0.12f, 0.95f);
    else
        placeBeside(copy, field);
    return copy;
}

void applyReplace(GraphicSettings& g, bool newHasModel, bool oldHasModel) {
    // A model replacing a model keeps all its settings; only the change from a picture to a model
    // resets them.
    if (newHasModel && !oldHasModel) {
        g.onScreen = false;
        lieDown(g);
        g.look.strength = otherStrength;
        g.width = std::min(g.width, 3.0f);
        g.turn = 0;
        // Asked with `false` because the model is already gone: what remains may now lie flat and
        // need the flat strength.
        g.bend = 0;
    } else if (!newHasModel && oldHasModel && liesFlat(g, false)) {
        g.look.strength = flatStrength;
    }
}

GraphicSettings scoreboardSettings(const FieldSize& field) {
    GraphicSettings g;
    // The place on the ground is filled in too, so a scoreboard taken off the screen appears in
    // the middle at half the field's width.
    g.x = field.width / 2;
    g.y = field.length / 2;
    g.width = field.width / 2;
    g.onScreen = true;
    g.screenX = 0.22f;
    g.screenY = 0.08f;
    g.screenWidth = 0.36f;
    g.look = Look{};
    g.look.strength = otherStrength;
    return g;
}

float resetStrength(const GraphicSettings& g, bool hasModel) {
    return liesFlat(g, hasModel) ? flatStrength : otherStrength;
}

void resetLook(GraphicSettings& g, bool hasModel) {
    float strength = resetStrength(g, hasModel);
    g.look = Look{};
    g.look.strength = strength;
}

bool SeeThroughCheck::thicknessOffered(const GraphicContent& content) {
    if (!content.isMoving() || content.model)
        return true;
    // The pixels are examined again only when the picture's memory or size differs. Holding the
    // picture in `examined` keeps that memory in use, so a new picture cannot get the same address
    // and be mistaken for it.
    if (content.picture.data != examined.data || content.picture.size() != examined.size()) {
        examined = content.picture;
        // Stays 0 for a picture that is empty or has no alpha channel, which makes the answer
        // false.
        double lowest = 0;
        if (!content.picture.empty() && content.picture.channels() == 4) {
            cv::Mat alpha;
            cv::extractChannel(content.picture, alpha, 3);
            cv::minMaxLoc(alpha, &lowest);
        }
        // A few levels below 255 still count as opaque: a lowest alpha of 251 passes, 250 does
        // not.
        answer = lowest > 250;
    }
    return answer;
}

} // namespace vdt
