// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// What the compositor is asked to draw each frame: one instruction per graphic
// layer. Plain records, laid out in a fixed order so that they can be copied
// into GPU constant blocks as they are.
#pragma once

#include <array>
#include <cstdint>

namespace vdt {

// One request to the 3D renderer: a model or a picture slab seen by the camera.
struct SolidView {
    std::array<double, 12> toPicture{}; // 3 x 4, metres to straight output pixels (x·w, y·w, w)
    std::array<double, 3> eye{};        // camera position, metres
    std::array<double, 16> place{};     // 4 x 4, the solid's own units to metres
    std::array<double, 3> light{};      // unit vector towards the light
    bool isPicture = false;             // a picture's slab rather than a model
    bool thick = false;                 // the slab's edges are drawn
};

enum DrawKind : int32_t {
    DrawFlat = 0, // flat on the ground or fixed on the screen
    DrawShadow = 1,
    DrawStanding = 2,
};

struct DrawItem {
    uint64_t id = 0;
    std::array<double, 9> toPicture{}; // graphic (u, v, 1) to straight pixels; zero for standing items
    // strength, matchWhite, brightness, contrast, saturation, hue, warmth,
    // sharpness, edgeSoftness, groundTexture, followLight, grain
    std::array<float, 12> look{};
    bool playersInFront = false;
    float keyTolerance = 0;
    float keySoftness = 0;
    float alpha = 0;
    float bend = 0;
    bool onScreen = false;
    int32_t kind = DrawFlat;
    SolidView solid;
    std::array<double, 2> footLeft{}, footRight{}; // pixels, where a standing graphic meets the ground
    double standWidth = 0;                         // pixels; half a person's width at the foot, 0 if unused
};

static_assert(sizeof(DrawItem) == 480, "DrawItem is copied as a block of 480 bytes");

} // namespace vdt
