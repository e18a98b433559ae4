// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// What a graphic is: its settings (where and how it is drawn) and its content
// (what it shows). The two lists run side by side in drawing order, last on top.
// Each setting's name, ranges and label: graphics/graphic_fields.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace vdt {

class Model;

// Anything whose picture changes over time: animations, videos, scoreboards.
class Moving {
public:
    virtual ~Moving() = default;
    // The picture to show at `timeMs` on the steady clock; empty when nothing new.
    virtual cv::Mat frameAt(double timeMs) = 0;
};

enum PlayersMode : int32_t {
    PlayersByPosition = 0, // "In front or behind, by where they stand"
    PlayersBehind = 1,     // "Always behind it"
    PlayersInFront = 2,    // "Always in front of it"
};

struct Look {
    float strength = 0.88f;
    float matchWhite = 0.85f;
    float brightness = 0;
    float contrast = 1;
    float saturation = 1;
    float hue = 0;
    float warmth = 0;
    float sharpness = 0;
    float edgeSoftness = 0.15f;
    float groundTexture = 0.7f;
    float followLight = 0.7f;
    float grain = 0;
    bool playersInFront = true;
    float keyTolerance = 0.6f;
    float keySoftness = 0.35f;
    bool operator==(const Look&) const = default;
};

struct GraphicSettings {
    uint64_t id = 0;
    bool shown = true;
    float x = 10, y = 6; // centre on the ground, metres
    float width = 10;    // metres
    float turn = 0;      // degrees about the vertical
    float bend = 0;      // -1 to 1
    bool onScreen = false;
    float screenX = 0.5f, screenY = 0.5f;
    float screenWidth = 0.3f;
    Look look;
    float standAngle = 0; // degrees: 0 lying, 90 standing straight
    float thickness = 0;  // metres
    float aboveGround = 0;
    float spin = 0; // turns a minute
    float shadow = 0.5f;
    int32_t players = PlayersByPosition;
    bool operator==(const GraphicSettings&) const = default;
};

struct MatchClock {
    bool running = false;
    bool countDown = false;
    double valueMs = 0;
    double sinceMs = 0;

    bool operator==(const MatchClock&) const = default;
};

struct BoardSettings {
    int32_t shape = 0; // 0 "Bar", 1 "Panel"
    std::string homeName = "HOME";
    std::string awayName = "AWAY";
    std::string period = "1ST HALF";
    int32_t homeScore = 0;
    int32_t awayScore = 0;
    uint32_t homeColour = 0xD6323C;
    uint32_t awayColour = 0x2C6BD9;
    bool showClock = true;
    MatchClock clock;

    bool operator==(const BoardSettings&) const = default;
};

struct GraphicContent {
    cv::Mat picture; // 8-bit BGRA, straight alpha
    std::string name;
    std::string movingFile;
    std::shared_ptr<const std::vector<uint8_t>> movingData;
    bool repeat = true;
    bool isBoard = false;
    BoardSettings board;
    std::shared_ptr<Moving> moving;
    std::shared_ptr<const Model> model;

    bool isMoving() const { return movingData || !movingFile.empty(); }
};

} // namespace vdt
