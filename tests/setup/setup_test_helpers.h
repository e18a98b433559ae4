// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Whole setups for the setup tests: every field away from its default, eight
// graphics of every kind that exists, stored views with and without masks,
// and a field-by-field comparison that checks floats bit for bit.
#pragma once

#include <bit>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "models/model.h"
#include "setup/setup_file.h"

namespace vdt::test {

inline const char* const texturedModel = "/usr/share/assimp/models/glTF2/BoxTextured-glTF-Binary/BoxTextured.glb";

inline cv::Mat noisePicture(int width, int height, int type, unsigned seed) {
    cv::Mat picture(height, width, type);
    cv::RNG random(seed);
    random.fill(picture, cv::RNG::UNIFORM, 0, 256);
    return picture;
}

// A grey view picture with smooth structure, so that JPEG keeps it close.
inline cv::Mat viewPicture(cv::Size size, int seed) {
    cv::Mat picture(size, CV_8UC1);
    for (int y = 0; y < size.height; y++)
        for (int x = 0; x < size.width; x++)
            picture.at<uint8_t>(y, x) = uint8_t(128 + 100 * std::sin((x + seed) * 0.05) * std::cos(y * 0.03));
    return picture;
}

inline GraphicSettings oddSettings(int i) {
    GraphicSettings g;
    g.shown = i % 2 == 0;
    g.x = 0.1f * float(i + 1);
    g.y = -1.0f / 3.0f * float(i);
    g.width = 7.25f + float(i);
    g.turn = 12.345678f * float(i);
    g.bend = -0.3f;
    g.onScreen = i == 3;
    g.screenX = 0.71f;
    g.screenY = 0.13f;
    g.screenWidth = 0.27f;
    g.look = {0.51f, 0.62f, -0.2f, 1.3f, 0.8f, 33.3f, -0.4f, 0.11f, 0.22f, 0.33f, 0.44f, 0.05f, false, 1.7f, 0.09f};
    g.standAngle = 45.5f;
    g.thickness = 0.2f;
    g.aboveGround = 1.5f;
    g.spin = -3.5f;
    g.shadow = 0.77f;
    g.players = i % 3;
    return g;
}

// Eight graphics: pictures, a model held in memory, a scoreboard, an
// animation held in memory and one by path; three views, two with masks.
inline Setup wholeSetup() {
    Setup setup;
    SceneSettings& s = setup.scene;
    s.corners = {cv::Point2f(100.1f, 200.2f), cv::Point2f(1180.7f, 190.3f), cv::Point2f(1250.9f, 650.4f),
                 cv::Point2f(20.05f, 660.6f)};
    s.fieldWidth = 40.3f;
    s.fieldLength = 16.5f;
    s.postHeight = 1.1f;
    s.postLean = -2.5f;
    s.viewAngle = 54.2f;
    s.colourMeasured = 1;
    s.fieldColour = {0.21f, 0.52f, 0.19f};
    s.lineColour = {0.93f, 0.94f, 0.95f};
    s.lightFrom = 123.4f;
    s.lightHeight = 33.3f;
    s.learning = false;
    s.fieldOrder = FieldSetting::BottomFirst;
    s.graphics.clear();
    for (int i = 0; i < 8; i++) {
        s.graphics.push_back(oddSettings(i));
        GraphicContent content;
        content.name = "Graphic " + std::to_string(i);
        content.picture = noisePicture(40 + i, 30, CV_8UC4, unsigned(i));
        setup.contents.push_back(content);
    }
    setup.contents[1].model = std::make_shared<Model>(readModelFile(texturedModel));
    GraphicContent& board = setup.contents[2];
    board.isBoard = true;
    board.board.shape = 1;
    board.board.homeName = "LIONS";
    board.board.awayName = "BEARS";
    board.board.period = "2ND HALF";
    board.board.homeScore = 3;
    board.board.awayScore = 11;
    board.board.homeColour = 0x123456;
    board.board.awayColour = 0xABCDEF;
    board.board.showClock = false;
    board.board.clock = {false, true, 2'700'000, 0};
    setup.contents[3].movingData = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{1, 2, 3, 0, 255});
    setup.contents[3].movingFile = "/videos/small.webm";
    setup.contents[3].repeat = false;
    setup.contents[4].movingFile = "/videos/large match intro.mov";
    setup.inputChoice = {InputKind::Demo, "Demo pitch", "", 0};
    OutputSettings& o = setup.outputSettings;
    o.srtMode = SrtMode::Caller;
    o.srtPort = 9123;
    o.srtLatency = 450;
    o.srtAddress = "srt://192.0.2.10:9000?latency=200";
    o.rtspMode = RtspMode::Push;
    o.rtspPort = 8600;
    o.rtspAddress = "rtsp://192.0.2.11:8554/live";
    o.ndiName = "Studio B";
    o.bitrate = 25;
    FieldMemory& scan = setup.scan;
    scan.pictureWidth = 1280;
    scan.pictureHeight = 720;
    scan.lensCurve = 0.0123;
    cv::Size size(960, 540);
    for (int i = 0; i < 3; i++) {
        StoredView view;
        view.picture = viewPicture(size, i * 40);
        if (i != 1)
            view.ground = noisePicture(size.width, size.height, CV_8UC1, 100u + unsigned(i)) > 100;
        view.homography = {1.0 + 0.1 * i, 0.01, 12.5 * i, -0.02, 0.99, 3.25, 1e-5, -2e-6, 1};
        scan.views.push_back(view);
    }
    s.lensCurve = scan.lensCurve;
    return setup;
}

template <typename T> void expectBits(T a, T b, const char* what) {
    if constexpr (std::is_same_v<T, float>)
        EXPECT_EQ(std::bit_cast<uint32_t>(a), std::bit_cast<uint32_t>(b)) << what << ": " << a << " vs " << b;
    else if constexpr (std::is_same_v<T, double>)
        EXPECT_EQ(std::bit_cast<uint64_t>(a), std::bit_cast<uint64_t>(b)) << what << ": " << a << " vs " << b;
    else
        EXPECT_EQ(a, b) << what;
}

inline bool samePixels(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && (a.empty() || cv::norm(a, b, cv::NORM_INF) == 0);
}

inline void expectSameModel(const Model& a, const Model& b) {
    ASSERT_EQ(a.vertices.size(), b.vertices.size());
    EXPECT_EQ(0, std::memcmp(a.vertices.data(), b.vertices.data(), a.vertices.size() * sizeof(ModelVertex)));
    EXPECT_EQ(a.indices, b.indices);
    ASSERT_EQ(a.parts.size(), b.parts.size());
    EXPECT_EQ(0, std::memcmp(a.parts.data(), b.parts.data(), a.parts.size() * sizeof(ModelPart)));
    ASSERT_EQ(a.textures.size(), b.textures.size());
    for (size_t i = 0; i < a.textures.size(); i++)
        EXPECT_TRUE(samePixels(a.textures[i], b.textures[i]));
    expectBits(a.width, b.width, "model width");
    expectBits(a.depth, b.depth, "model depth");
    expectBits(a.height, b.height, "model height");
}

inline void expectSameGraphic(const GraphicSettings& a, const GraphicSettings& b) {
    expectBits(a.shown, b.shown, "shown");
    const float* fa[] = {&a.x,           &a.y,          &a.width,     &a.turn,        &a.bend, &a.screenX, &a.screenY,
                         &a.screenWidth, &a.standAngle, &a.thickness, &a.aboveGround, &a.spin, &a.shadow};
    const float* fb[] = {&b.x,           &b.y,          &b.width,     &b.turn,        &b.bend, &b.screenX, &b.screenY,
                         &b.screenWidth, &b.standAngle, &b.thickness, &b.aboveGround, &b.spin, &b.shadow};
    for (size_t i = 0; i < std::size(fa); i++)
        expectBits(*fa[i], *fb[i], "graphic setting");
    expectBits(a.onScreen, b.onScreen, "onScreen");
    expectBits(a.players, b.players, "players");
    const Look &la = a.look, &lb = b.look;
    const float* ka[] = {&la.strength,    &la.matchWhite, &la.brightness,   &la.contrast,     &la.saturation,
                         &la.hue,         &la.warmth,     &la.sharpness,    &la.edgeSoftness, &la.groundTexture,
                         &la.followLight, &la.grain,      &la.keyTolerance, &la.keySoftness};
    const float* kb[] = {&lb.strength,    &lb.matchWhite, &lb.brightness,   &lb.contrast,     &lb.saturation,
                         &lb.hue,         &lb.warmth,     &lb.sharpness,    &lb.edgeSoftness, &lb.groundTexture,
                         &lb.followLight, &lb.grain,      &lb.keyTolerance, &lb.keySoftness};
    for (size_t i = 0; i < std::size(ka); i++)
        expectBits(*ka[i], *kb[i], "look setting");
    expectBits(la.playersInFront, lb.playersInFront, "playersInFront");
}

inline void expectSameContent(const GraphicContent& a, const GraphicContent& b) {
    EXPECT_EQ(a.name, b.name);
    EXPECT_TRUE(samePixels(a.picture, b.picture)) << a.name;
    EXPECT_EQ(a.repeat, b.repeat);
    EXPECT_EQ(a.isBoard, b.isBoard);
    if (a.isBoard) {
        const BoardSettings &x = a.board, &y = b.board;
        EXPECT_EQ(x.shape, y.shape);
        EXPECT_EQ(x.homeName, y.homeName);
        EXPECT_EQ(x.awayName, y.awayName);
        EXPECT_EQ(x.period, y.period);
        EXPECT_EQ(x.homeScore, y.homeScore);
        EXPECT_EQ(x.awayScore, y.awayScore);
        EXPECT_EQ(x.homeColour, y.homeColour);
        EXPECT_EQ(x.awayColour, y.awayColour);
        EXPECT_EQ(x.showClock, y.showClock);
        EXPECT_EQ(x.clock.countDown, y.clock.countDown);
        EXPECT_FALSE(y.clock.running);
        if (!x.clock.running) {
            EXPECT_EQ(x.clock.valueMs, y.clock.valueMs);
        }
    }
    EXPECT_EQ(bool(a.model), bool(b.model));
    if (a.model && b.model)
        expectSameModel(*a.model, *b.model);
    EXPECT_EQ(bool(a.movingData), bool(b.movingData));
    if (a.movingData && b.movingData)
        EXPECT_EQ(*a.movingData, *b.movingData);
    else
        EXPECT_EQ(a.movingFile, b.movingFile);
}

// `b` as read back from `a`: pictures of views through JPEG, so within a few levels.
inline void expectSameSetup(const Setup& a, const Setup& b) {
    const SceneSettings &s = a.scene, &t = b.scene;
    for (size_t i = 0; i < 4; i++) {
        expectBits(s.corners[i].x, t.corners[i].x, "corner x");
        expectBits(s.corners[i].y, t.corners[i].y, "corner y");
    }
    const float* sa[] = {&s.fieldWidth,    &s.fieldLength,   &s.postHeight,     &s.postLean,       &s.viewAngle,
                         &s.lightFrom,     &s.lightHeight,   &s.fieldColour[0], &s.fieldColour[1], &s.fieldColour[2],
                         &s.lineColour[0], &s.lineColour[1], &s.lineColour[2]};
    const float* ta[] = {&t.fieldWidth,    &t.fieldLength,   &t.postHeight,     &t.postLean,       &t.viewAngle,
                         &t.lightFrom,     &t.lightHeight,   &t.fieldColour[0], &t.fieldColour[1], &t.fieldColour[2],
                         &t.lineColour[0], &t.lineColour[1], &t.lineColour[2]};
    for (size_t i = 0; i < std::size(sa); i++)
        expectBits(*sa[i], *ta[i], "scene setting");
    EXPECT_EQ(s.colourMeasured, t.colourMeasured);
    EXPECT_EQ(s.learning, t.learning);
    EXPECT_EQ(s.fieldOrder, t.fieldOrder);
    expectBits(s.lensCurve, t.lensCurve, "lens curve");
    ASSERT_EQ(s.graphics.size(), t.graphics.size());
    ASSERT_EQ(a.contents.size(), b.contents.size());
    for (size_t i = 0; i < s.graphics.size(); i++) {
        expectSameGraphic(s.graphics[i], t.graphics[i]);
        expectSameContent(a.contents[i], b.contents[i]);
    }
    EXPECT_EQ(a.inputChoice, b.inputChoice);
    const OutputSettings &o = a.outputSettings, &p = b.outputSettings;
    EXPECT_EQ(o.srtMode, p.srtMode);
    EXPECT_EQ(o.srtPort, p.srtPort);
    EXPECT_EQ(o.srtLatency, p.srtLatency);
    EXPECT_EQ(o.srtAddress, p.srtAddress);
    EXPECT_EQ(o.rtspMode, p.rtspMode);
    EXPECT_EQ(o.rtspPort, p.rtspPort);
    EXPECT_EQ(o.rtspAddress, p.rtspAddress);
    EXPECT_EQ(o.ndiName, p.ndiName);
    EXPECT_EQ(o.bitrate, p.bitrate);
    EXPECT_EQ(a.scan.pictureWidth, b.scan.pictureWidth);
    EXPECT_EQ(a.scan.pictureHeight, b.scan.pictureHeight);
    expectBits(a.scan.lensCurve, b.scan.lensCurve, "scan lens curve");
    ASSERT_EQ(a.scan.views.size(), b.scan.views.size());
    for (size_t i = 0; i < a.scan.views.size(); i++) {
        const StoredView &v = a.scan.views[i], &w = b.scan.views[i];
        for (size_t k = 0; k < 9; k++)
            expectBits(v.homography[k], w.homography[k], "view homography");
        ASSERT_EQ(v.picture.size(), w.picture.size());
        ASSERT_EQ(w.picture.type(), CV_8UC1);
        EXPECT_LE(cv::norm(v.picture, w.picture, cv::NORM_INF), 12);
        EXPECT_TRUE(samePixels(v.ground, w.ground)) << "view " << i;
    }
}

} // namespace vdt::test
