// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The compositor's layers on the GPU held against the plain C++ reference
// (composite_reference.h) on a small test pitch, and the rules a layer keeps.
// Map: the test pitch and graphic, the fixture; uploads and the ground
// picture; one layer against the reference over a table of looks; layers
// that change nothing; graphics fixed on the screen (also over the demo);
// the key's half-tolerance rule and a player's mixed edge; stacked and
// standing graphics (the grass's texture stays off solids; also a real slab
// from the 3D renderer); the scissor
// rectangle and the lens curve.
#include "compositor/composite.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "compositor/compositor.h"
#include "compositor/gpu_context.h"
#include "graphics/graphic.h"
#include "inputs/demo.h"
#include "models/prepare.h"
#include "solids/solid_renderer.h"
#include "tests/compositor/composite_reference.h"

namespace vdt {
namespace {

constexpr int W = 64, H = 64;
const std::array<float, 3> grass = {76 / 255.0f, 115 / 255.0f, 64 / 255.0f};

cv::Vec4b bgr(int r, int g, int b) {
    return cv::Vec4b(uchar(b), uchar(g), uchar(r), 255);
}

// A small pitch: mown stripes with a little noise, a painted line, one
// player in a dark red shirt with a white number, and a running track along
// the bottom.
cv::Mat testPitch() {
    cv::Mat picture(H, W, CV_8UC4);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            double stripe = (y / 16) % 2 ? 1.08 : 0.93;
            int noise = int((x * 7 + y * 13) % 9) - 4;
            picture.at<cv::Vec4b>(y, x) =
                bgr(int(76 * stripe) + noise, int(115 * stripe) + noise, int(64 * stripe) + noise);
        }
    cv::rectangle(picture, cv::Rect(0, 33, W, 2), cv::Scalar(235, 235, 235, 255), cv::FILLED);
    cv::rectangle(picture, cv::Rect(0, 54, W, 10), cv::Scalar(70, 90, 170, 255), cv::FILLED);
    cv::rectangle(picture, cv::Rect(28, 14, 8, 11), cv::Scalar(40, 30, 170, 255), cv::FILLED);
    cv::rectangle(picture, cv::Rect(31, 17, 2, 4), cv::Scalar(230, 230, 230, 255), cv::FILLED);
    cv::rectangle(picture, cv::Rect(29, 25, 2, 6), cv::Scalar(40, 40, 40, 255), cv::FILLED);
    cv::rectangle(picture, cv::Rect(33, 25, 2, 6), cv::Scalar(40, 40, 40, 255), cv::FILLED);
    return picture;
}

// A 24 x 16 graphic: red and blue halves, a soft left edge, a hole.
cv::Mat testGraphic() {
    cv::Mat graphic(16, 24, CV_8UC4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            cv::Vec4b c = x < 12 ? bgr(220, 40, 30) : bgr(30, 60, 200);
            c[3] = x == 1 ? 128 : (x == 16 && y == 8 ? 0 : 255);
            graphic.at<cv::Vec4b>(y, x) = c;
        }
    return graphic;
}

// A quadrilateral in perspective from (u, v) in 0..1 to straight pixels.
std::array<double, 9> quadrilateral(std::array<cv::Point2f, 4> corners) {
    std::array<cv::Point2f, 4> square = {cv::Point2f(0, 0), {1, 0}, {1, 1}, {0, 1}};
    cv::Matx33d m = cv::getPerspectiveTransform(square.data(), corners.data());
    m *= 1 / m(2, 2);
    return {m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2), m(2, 0), m(2, 1), m(2, 2)};
}

const std::array<double, 9> lyingOnThePitch = quadrilateral({{{12, 6}, {52, 8}, {60, 50}, {4, 48}}});

std::array<float, 12> lookOf(const Look& look) {
    return {look.strength, look.matchWhite, look.brightness,   look.contrast,      look.saturation,  look.hue,
            look.warmth,   look.sharpness,  look.edgeSoftness, look.groundTexture, look.followLight, look.grain};
}

// Strength 1 and every other value neutral.
Look neutralLook() {
    Look look;
    look.strength = 1;
    look.matchWhite = 0;
    look.edgeSoftness = 0;
    look.groundTexture = 0;
    look.followLight = 0;
    look.playersInFront = false;
    return look;
}

DrawItem flatItem(uint64_t id, const Look& look, std::array<double, 9> toPicture = lyingOnThePitch) {
    DrawItem item;
    item.id = id;
    item.toPicture = toPicture;
    item.look = lookOf(look);
    item.playersInFront = look.playersInFront;
    item.keyTolerance = look.keyTolerance;
    item.keySoftness = look.keySoftness;
    item.alpha = 1;
    return item;
}

// The standing solid of these tests: the graphic's own texture over a
// rectangle of straight pixels whose bottom edge is the foot line.
class TestSolids final : public SolidLayers {
public:
    const Texture* texture = nullptr;
    Placement placement;
    SolidPicture shadow(const DrawItem&) override { return {}; }
    SolidPicture standing(const DrawItem&, const StraightExtent&, bool) override {
        return {texture, placement, placement};
    }
};

std::array<double, 9> placedMatrix(const Placement& p) {
    return {p.scale[0], 0, p.offset[0] - 0.5, 0, p.scale[1], p.offset[1] - 0.5, 0, 0, 1};
}

class CompositeTest : public ::testing::Test {
protected:
    struct Current {
        explicit Current(GpuContext& context) { context.makeCurrent(); }
    };
    ~CompositeTest() override {
        compositor.reset();
        GpuContext::releaseCurrent();
    }

    // The output texture as display values, red first.
    std::vector<reference::Vec3> output() {
        std::vector<float> texels = readFloatTexels(compositor->outputTexture());
        std::vector<reference::Vec3> pixels;
        for (size_t i = 0; i < texels.size(); i += 4)
            pixels.push_back({texels[i], texels[i + 1], texels[i + 2]});
        return pixels;
    }

    void draw(const std::vector<DrawItem>& items, bool colourMeasured, double k, uint32_t seed) {
        compositor->upload(frameOfPicture(pitch), grass, colourMeasured);
        compositor->drawItems(frameOfPicture(pitch), items, {colourMeasured, grass, {1, 1, 1}}, seed, k);
    }

    GpuContext context;
    Current current{context};
    std::unique_ptr<Compositor> compositor = std::make_unique<Compositor>();
    cv::Mat pitch = testPitch();
    reference::Image picture = reference::pictureOf(pitch);
    reference::Mips pictureMips = reference::Mips::of(picture, reference::tenBits);
    reference::Vec3 field{grass[0], grass[1], grass[2]};
    reference::Mips ground = reference::groundOf(picture, field);
};

// The reference's picture, and where it is sure of it.
struct Expected {
    std::vector<reference::Vec3> pixels;
    std::vector<bool> settled;
    int drawn = 0; // settled pixels where the layer changes the picture
};

Expected expectedLayer(const reference::CompositeReference& layer, const reference::Image& before) {
    Expected expected;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            reference::Vec3 c = layer.pixel(x, y);
            expected.pixels.push_back(c);
            expected.settled.push_back(layer.settled);
            double change = reference::length(reference::operator-(c, reference::rgb(before.at(x, y))));
            expected.drawn += layer.settled && change > 2 / 255.0;
        }
    return expected;
}

// Largest difference in codes of 255 between the output and the reference,
// where the reference is settled.
double worstDifference(const std::vector<reference::Vec3>& got, const Expected& expected) {
    double worst = 0;
    for (size_t i = 0; i < got.size(); ++i)
        for (size_t c = 0; c < 3 && expected.settled[i]; ++c)
            worst = std::max(worst, std::abs(got[i][c] - expected.pixels[i][c]) * 255);
    return worst;
}

// Largest difference in codes between two outputs.
double worstDifference(const std::vector<reference::Vec3>& a, const std::vector<reference::Vec3>& b) {
    return worstDifference(a, Expected{b, std::vector<bool>(b.size(), true)});
}

TEST_F(CompositeTest, LoadAndGroundMatchTheReference) {
    cv::Mat graphic = testGraphic();
    compositor->uploadGraphic(1, graphic);
    compositor->upload(frameOfPicture(pitch), grass, true);

    const GraphicTexture* uploaded = compositor->graphicTexture(1);
    ASSERT_NE(uploaded, nullptr);
    EXPECT_EQ(uploaded->width, 24);
    EXPECT_DOUBLE_EQ(uploaded->aspect, 1.5);
    reference::Image loaded = reference::loadGraphic(graphic);
    std::vector<float> texels = readFloatTexels(uploaded->texture);
    ASSERT_EQ(texels.size(), size_t(24) * 16 * 4);
    for (size_t i = 0; i < loaded.texels.size(); ++i)
        for (size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(texels[i * 4 + c], loaded.texels[i][c], 2e-3) << "texel " << i;

    for (int level : {0, 1, 3}) {
        const reference::Image& expected = ground.levels[size_t(level)];
        std::vector<float> got = readFloatTexels(compositor->groundTexture(), level);
        ASSERT_EQ(got.size(), expected.texels.size() * 4) << "level " << level;
        for (size_t i = 0; i < expected.texels.size(); ++i)
            for (size_t c = 0; c < 4; ++c)
                EXPECT_NEAR(got[i * 4 + c], expected.texels[i][c], 2e-3) << "level " << level << " texel " << i;
    }
}

TEST_F(CompositeTest, PicturesOfOneAndTwoPixelsUploadWhollyClear) {
    for (int size : {1, 2}) {
        cv::Mat tiny(size, size, CV_8UC4, cv::Scalar(255, 255, 255, 255));
        compositor->uploadGraphic(7, tiny);
        std::vector<float> texels = readFloatTexels(compositor->graphicTexture(7)->texture);
        EXPECT_EQ(texels.size(), size_t(size) * size * 4);
        for (float t : texels)
            EXPECT_EQ(t, 0) << size << " x " << size;
    }
}

TEST_F(CompositeTest, UploadsReuseTexturesOfTheSameSizeAndForgetEmptyPictures) {
    compositor->uploadGraphic(3, testGraphic());
    unsigned first = compositor->graphicTexture(3)->texture.id();
    uint64_t version = compositor->graphicTexture(3)->version;
    compositor->uploadGraphic(3, testGraphic());
    EXPECT_EQ(compositor->graphicTexture(3)->texture.id(), first);
    EXPECT_GT(compositor->graphicTexture(3)->version, version);
    compositor->uploadGraphic(3, cv::Mat(20, 30, CV_8UC4, cv::Scalar::all(255)));
    EXPECT_EQ(compositor->graphicTexture(3)->width, 30);
    compositor->uploadGraphic(3, cv::Mat());
    EXPECT_EQ(compositor->graphicTexture(3), nullptr);
}

struct Row {
    const char* name;
    Look look;
    bool colourMeasured = true;
    double k = 0;
    float bend = 0;
    float alpha = 1;
    uint32_t seed = 0;
    std::array<double, 9> toPicture = lyingOnThePitch;
    bool onScreen = false;
};

Row row(const char* name, void (*change)(Row&)) {
    Row r{name, Look{}};
    change(r);
    return r;
}

TEST_F(CompositeTest, OneLayerMatchesTheReference) {
    const Row rows[] = {
        row("default look", [](Row&) {}),
        row("neutral look", [](Row& r) { r.look = neutralLook(); }),
        row("strength 0", [](Row& r) { r.look.strength = 0; }),
        row("alpha 0", [](Row& r) { r.alpha = 0; }),
        row("hue, saturation, contrast, brightness, warmth",
            [](Row& r) {
                r.look.hue = 90;
                r.look.saturation = 1.5f;
                r.look.contrast = 1.2f;
                r.look.brightness = 0.05f;
                r.look.warmth = 0.5f;
            }),
        row("lens curve and bend",
            [](Row& r) {
                r.k = 0.08;
                r.bend = 0.3f;
            }),
        row("full ground texture and light",
            [](Row& r) {
                r.look.groundTexture = 1;
                r.look.followLight = 1;
            }),
        row("no measured field colour", [](Row& r) { r.colourMeasured = false; }),
        row("tight key",
            [](Row& r) {
                r.look.keyTolerance = 0.3f;
                r.look.keySoftness = 0.1f;
            }),
        row("grain",
            [](Row& r) {
                r.look.grain = 1;
                r.seed = 1234;
            }),
        row("sharpness",
            [](Row& r) {
                r.look.sharpness = 0.8f;
                r.look.edgeSoftness = 0;
            }),
        row("seen from behind beyond the horizon",
            [](Row& r) {
                // The far edge's corners lie beyond the horizon.
                r.toPicture = {40, 0, 12, 0, 40, 6, 0, -1.5, 1};
            }),
        row("on the screen, where the lens curve does not apply",
            [](Row& r) {
                r.onScreen = true;
                r.k = 0.08;
                r.toPicture = {36, 0, 8, 0, 24, 20, 0, 0, 1};
            }),
        row("on the screen over the player, every effect of the pitch asked for",
            [](Row& r) {
                r.onScreen = true;
                r.toPicture = {36, 0, 14, 0, 24, 10, 0, 0, 1};
                r.look.groundTexture = 1;
                r.look.followLight = 1;
                r.look.grain = 1;
                r.look.sharpness = 0.5f;
                r.seed = 99;
            }),
    };
    cv::Mat graphic = testGraphic();
    compositor->uploadGraphic(1, graphic);
    reference::Image loaded = reference::loadGraphic(graphic);
    int drawn = 0; // pixels held against the reference where a layer changed the picture
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        DrawItem item = flatItem(1, r.look, r.toPicture);
        item.alpha = r.alpha;
        item.bend = r.bend;
        item.onScreen = r.onScreen;
        draw({item}, r.colourMeasured, r.k, r.seed);
        std::vector<reference::Vec3> got = output();

        reference::Layer layer{&picture,         &pictureMips, r.colourMeasured ? &ground : nullptr,
                               &loaded,          &picture,     item,
                               item.toPicture,   field,        {1, 1, 1},
                               r.colourMeasured, r.k,          r.seed};
        Expected want = expectedLayer(reference::CompositeReference(layer), picture);
        EXPECT_LE(worstDifference(got, want), 2.0);
        drawn += want.drawn;
    }
    EXPECT_GT(drawn, 2000);
}

TEST_F(CompositeTest, LayersThatChangeNothingLeaveThePictureExact) {
    compositor->uploadGraphic(1, testGraphic());
    Look faint;
    faint.strength = 0;
    DrawItem none = flatItem(1, Look{});
    none.alpha = 0;
    for (const auto& items : {std::vector<DrawItem>{}, std::vector<DrawItem>{flatItem(1, faint)},
                              std::vector<DrawItem>{none}, std::vector<DrawItem>{flatItem(99, Look{})}}) {
        draw(items, true, 0, 0);
        std::vector<reference::Vec3> got = output();
        for (int i = 0; i < W * H; ++i)
            for (size_t c = 0; c < 3; ++c)
                ASSERT_EQ(std::lround(got[size_t(i)][c] * 255), std::lround(picture.texels[size_t(i)][c] * 255))
                    << "pixel " << i;
    }
}

TEST_F(CompositeTest, TheNeutralLookGivesBackTheGraphicsColour) {
    cv::Mat plain(8, 12, CV_8UC4, cv::Scalar(50, 160, 210, 255));
    compositor->uploadGraphic(1, plain);
    draw({flatItem(1, neutralLook())}, true, 0, 0);
    std::vector<reference::Vec3> got = output();
    // Well inside the graphic, away from its clear outermost texels.
    for (auto [x, y] : {std::pair{32, 28}, {24, 20}, {40, 34}}) {
        auto c = got[size_t(y * W + x)];
        EXPECT_NEAR(c[0] * 255, 210, 1);
        EXPECT_NEAR(c[1] * 255, 160, 1);
        EXPECT_NEAR(c[2] * 255, 50, 1);
    }
}

TEST_F(CompositeTest, GraphicsFixedOnTheScreenTakeNothingFromThePitch) {
    // Over the player, the painted line and both stripes, with every effect
    // of the pitch asked for and lines painted off-white: only the colour
    // adjustments apply.
    cv::Mat plain(8, 12, CV_8UC4, cv::Scalar(50, 160, 210, 255));
    compositor->uploadGraphic(1, plain);
    Look look;
    look.strength = 1;
    look.brightness = 0.1f;
    look.edgeSoftness = 0;
    look.groundTexture = 1;
    look.followLight = 1;
    look.matchWhite = 1;
    look.grain = 1;
    DrawItem item = flatItem(1, look, {36, 0, 14, 0, 24, 10, 0, 0, 1});
    item.onScreen = true;
    compositor->upload(frameOfPicture(pitch), grass, true);
    compositor->drawItems(frameOfPicture(pitch), {item}, {true, grass, {0.8f, 0.7f, 0.6f}}, 77, 0);
    std::vector<reference::Vec3> got = output();
    // Brightness 0.1 adds 25.5 codes. Each texel is 3 pixels wide; the clear
    // outermost ones blend in up to 7 pixels from the edge.
    for (int y = 17; y < 28; ++y)
        for (int x = 21; x < 44; ++x) {
            auto c = got[size_t(y * W + x)];
            ASSERT_NEAR(c[0] * 255, 235.5, 1) << x << ", " << y;
            ASSERT_NEAR(c[1] * 255, 185.5, 1) << x << ", " << y;
            ASSERT_NEAR(c[2] * 255, 75.5, 1) << x << ", " << y;
        }
}

TEST_F(CompositeTest, GraphicsFixedOnTheScreenHideTheDemosPlayers) {
    // The same screen graphic over a demo frame with and without its players:
    // inside it, nothing of the picture shows.
    const double t = 2.0;
    DemoScene withPlayers = buildDemoScene(640, 360, true, 2.5);
    DemoScene withoutPlayers = buildDemoScene(640, 360, false, 2.5);
    cv::Mat picture = renderDemo(withPlayers, t), ground = renderDemo(withoutPlayers, t);
    cv::Vec3d foot =
        demoProjection(withPlayers, t) * cv::Vec4d(demoPlayerPosition(4, t).x, demoPlayerPosition(4, t).y, 0, 1);
    cv::Point2d at(foot[0] / foot[2], foot[1] / foot[2]);
    ASSERT_TRUE(cv::Rect(60, 80, 520, 270).contains(cv::Point(at))) << "the player stands in the picture";
    compositor->uploadGraphic(1, cv::Mat(16, 24, CV_8UC4, cv::Scalar(30, 60, 200, 255)));
    Look look; // the default look, wholly opaque
    look.strength = 1;
    DrawItem item = flatItem(1, look, {96, 0, at.x - 48, 0, 64, at.y - 54, 0, 0, 1});
    item.onScreen = true;
    std::array<float, 3> field{0.27f, 0.45f, 0.19f};
    auto drawOver = [&](const cv::Mat& bgra) {
        compositor->upload(frameOfPicture(bgra), field, true);
        compositor->drawItems(frameOfPicture(bgra), {item}, {true, field, {0.9f, 0.9f, 0.9f}}, 5, 0);
        std::vector<uint8_t> texels = readTexels(compositor->outputTexture(), TexelLayout::RGBA);
        return cv::Mat(360, 640, CV_8UC4, texels.data()).clone();
    };
    cv::Mat over = drawOver(picture), overGround = drawOver(ground);
    cv::Rect inside(int(at.x) - 38, int(at.y) - 46, 76, 48); // clear of the soft outermost texels
    cv::Mat players;
    cv::absdiff(picture, ground, players);
    ASSERT_GT(cv::countNonZero(players(inside).reshape(1)), 100) << "the player is under the graphic";
    EXPECT_LE(cv::norm(over(inside), overGround(inside), cv::NORM_INF), 1);
}

TEST_F(CompositeTest, PixelsLessUnlikeTheGroundThanHalfTheToleranceAreNeverPlayers) {
    // Grass a little off the measured colour, within half the tolerance.
    Look look = Look{};
    look.strength = 1;
    cv::Mat offGrass(H, W, CV_8UC4, cv::Scalar(60, 118, 80, 255));
    reference::Vec3 n{80 / 255.0, 118 / 255.0, 60 / 255.0};
    double d = reference::unlike(n, reference::lum(n), 1.1, field);
    ASSERT_LT(d, look.keyTolerance / 2);
    pitch = offGrass;
    cv::Mat plain(8, 12, CV_8UC4, cv::Scalar(50, 160, 210, 255));
    compositor->uploadGraphic(1, plain);
    look.groundTexture = 0;
    look.followLight = 0;
    look.matchWhite = 0;
    look.edgeSoftness = 0;
    DrawItem keyed = flatItem(1, look);
    draw({keyed}, true, 0, 0);
    std::vector<reference::Vec3> withKey = output();
    keyed.playersInFront = false;
    draw({keyed}, true, 0, 0);
    std::vector<reference::Vec3> withoutKey = output();
    EXPECT_LE(worstDifference(withKey, withoutKey), 0.5);
}

TEST_F(CompositeTest, APlayersEdgeMixesThePlayerWithTheGraphicAsMuchAsItCoversThePixel) {
    // Grass varying in brightness, a shirt from column 30 to 40, and its
    // edges drawn as mixtures: a quarter shirt in column 29, six tenths in 41.
    const cv::Vec3d shirt(200, 90, 30), grassColour(76, 115, 64);
    const std::pair<int, double> edges[] = {{29, 0.25}, {41, 0.6}};
    pitch = cv::Mat(H, W, CV_8UC4);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            double brightness = 1 + 0.06 * std::sin(x * 1.7 + y * 2.3);
            cv::Vec3d c = grassColour * brightness;
            if (x >= 30 && x <= 40)
                c = shirt;
            for (auto [column, part] : edges)
                if (x == column)
                    c = shirt * part + c * (1 - part);
            pitch.at<cv::Vec4b>(y, x) = bgr(int(std::lround(c[0])), int(std::lround(c[1])), int(std::lround(c[2])));
        }
    cv::Mat plain(8, 12, CV_8UC4, cv::Scalar(210, 160, 50, 255)); // (50, 160, 210) in red, green, blue
    compositor->uploadGraphic(1, plain);
    Look look = neutralLook();
    look.playersInFront = true;
    draw({flatItem(1, look, {40, 0, 12, 0, 40, 12, 0, 0, 1})}, true, 0, 0);
    std::vector<reference::Vec3> got = output();
    const cv::Vec3d graphic(50, 160, 210);
    for (int y = 20; y < 44; ++y) {
        auto at = [&](int x) { return got[size_t(y * W + x)]; };
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(at(22)[c] * 255, graphic[c], 1) << "grass at row " << y;
            EXPECT_NEAR(at(35)[c] * 255, shirt[c], 1) << "shirt at row " << y;
            // The mixture of the shirt and the graphic, no grass left in it;
            // counted wholly as player from nine tenths, the key leans a
            // little towards the shirt.
            for (auto [column, part] : edges)
                EXPECT_NEAR(at(column)[c] * 255, shirt[c] * part + graphic[c] * (1 - part), 12)
                    << "edge column " << column << " at row " << y << ", channel " << c;
        }
    }
}

TEST_F(CompositeTest, StackedGraphicsMatchTheReference) {
    // The second graphic overlaps the first over the player: it covers the
    // first where the player does not, and both leave the player out.
    cv::Mat second(24, 24, CV_8UC4, cv::Scalar(40, 200, 240, 255));
    compositor->uploadGraphic(1, testGraphic());
    compositor->uploadGraphic(2, second);
    DrawItem under = flatItem(1, Look{});
    DrawItem over = flatItem(2, Look{}, quadrilateral({{{20, 10}, {46, 12}, {48, 40}, {18, 38}}}));
    // The second layer is held against the reference over the GPU's own first layer.
    draw({under}, true, 0, 0);
    reference::Image between(W, H);
    std::vector<reference::Vec3> first = output();
    for (size_t i = 0; i < first.size(); ++i)
        between.texels[i] = {first[i][0], first[i][1], first[i][2], 1};
    draw({under, over}, true, 0, 0);
    std::vector<reference::Vec3> got = output();

    reference::Image loadedSecond = reference::loadGraphic(second);
    reference::Layer two{&picture,       &pictureMips, &ground,   &loadedSecond, &between, over,
                         over.toPicture, field,        {1, 1, 1}, true,          0,        0};
    Expected want = expectedLayer(reference::CompositeReference(two), between);
    EXPECT_LE(worstDifference(got, want), 2.0);
    EXPECT_GT(want.drawn, 150);
    // The player's shirt stays as it was under both.
    auto shirt = got[size_t(22 * W + 29)];
    EXPECT_NEAR(shirt[0] * 255, 170, 3);
}

TEST_F(CompositeTest, StandingGraphicsMatchTheReference) {
    struct Case {
        const char* name;
        double footY;  // the straight row where the graphic meets the ground
        double height; // of the standing picture, pixels
        bool playerInFront;
        double k = 0;
    };
    const Case cases[] = {
        {"player in front, feet past the foot line", 27.5, 28, true},
        {"player behind, feet above the foot line", 36.5, 28, false},
        {"on the running track, no grass at the foot: shown whole", 58.5, 50, false},
        {"player in front, through the lens curve", 27.5, 28, true, 0.05},
    };
    cv::Mat graphic = testGraphic();
    compositor->uploadGraphic(1, graphic);
    reference::Image loaded = reference::loadGraphic(graphic);
    TestSolids solids;
    solids.texture = &compositor->graphicTexture(1)->texture;
    compositor->setSolidLayers(&solids);
    int drawn = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        solids.placement = {{48, c.height}, {8, c.footY - c.height + 0.5}};
        DrawItem item = flatItem(1, Look{});
        item.kind = DrawStanding;
        item.toPicture = {};
        item.keyTolerance *= 1.5f;
        item.footLeft = {8, c.footY};
        item.footRight = {56, c.footY};
        item.standWidth = 3;
        draw({item}, true, c.k, 0);
        std::vector<reference::Vec3> got = output();

        reference::Layer layer{&picture, &pictureMips, &ground, &loaded, &picture, item, placedMatrix(solids.placement),
                               field,    {1, 1, 1},    true,    c.k,     0};
        Expected want = expectedLayer(reference::CompositeReference(layer), picture);
        EXPECT_LE(worstDifference(got, want), 2.0);
        drawn += want.drawn;
        // The shirt over the graphic's blue half: kept, or covered in blue.
        auto shirt = got[size_t(22 * W + 34)];
        if (c.playerInFront)
            EXPECT_NEAR(shirt[2] * 255, 40, 6);
        else
            EXPECT_GT(shirt[2] * 255, 80);
    }
    EXPECT_GT(drawn, 500);
    compositor->setSolidLayers(nullptr);
}

TEST_F(CompositeTest, StandingSolidsTakeTheLightButNotTheGrassTexture) {
    // A plain picture over the noisy, striped grass with the full ground
    // texture asked for: lying flat it takes on the grass's pattern,
    // standing it keeps its own colour, and both follow the field's light.
    cv::Mat plain(32, 48, CV_8UC4, cv::Scalar(50, 160, 210, 255));
    compositor->uploadGraphic(1, plain);
    TestSolids solids;
    solids.texture = &compositor->graphicTexture(1)->texture;
    solids.placement = {{36, 24}, {14.5, 10.5}}; // where the flat one lies
    compositor->setSolidLayers(&solids);
    Look look = neutralLook();
    look.groundTexture = 1;
    DrawItem flat = flatItem(1, look, {36, 0, 14, 0, 24, 10, 0, 0, 1});
    DrawItem standing = flat;
    standing.kind = DrawStanding;
    standing.toPicture = {};
    // Inside both, clear of the soft outermost texels.
    auto spread = [&](const std::vector<reference::Vec3>& got) {
        double least = 1, most = 0;
        for (int y = 17; y < 28; ++y)
            for (int x = 21; x < 44; ++x) {
                least = std::min(least, double(got[size_t(y * W + x)][0]));
                most = std::max(most, double(got[size_t(y * W + x)][0]));
            }
        return (most - least) * 255;
    };
    draw({flat}, true, 0, 0);
    EXPECT_GT(spread(output()), 8) << "lying flat, the grass's pattern shows";
    draw({standing}, true, 0, 0);
    std::vector<reference::Vec3> stood = output();
    EXPECT_LE(spread(stood), 1) << "standing, it keeps its own colour";
    EXPECT_NEAR(stood[size_t(22 * W + 30)][0] * 255, 210, 1);

    // With the light followed, it matches the reference, which darkens it
    // over the darker stripe as much as the flat one.
    look.followLight = 1;
    standing.look = lookOf(look);
    draw({standing}, true, 0, 0);
    reference::Image loaded = reference::loadGraphic(plain);
    reference::Layer layer{&picture, &pictureMips, &ground, &loaded, &picture, standing, placedMatrix(solids.placement),
                           field,    {1, 1, 1},    true,    0,       0};
    Expected want = expectedLayer(reference::CompositeReference(layer), picture);
    EXPECT_LE(worstDifference(output(), want), 2.0);
    EXPECT_GT(want.drawn, 300);
    compositor->setSolidLayers(nullptr);
}

TEST_F(CompositeTest, ARealStandingSlabIsCutByAPlayerInFrontOnly) {
    cv::Mat graphic = testGraphic();
    compositor->uploadGraphic(1, graphic);
    SolidRenderer solids(compositor.get());
    solids.setModel(1, makeSlab(graphic, true));
    compositor->setSolidLayers(&solids);
    for (double footY : {27.5, 36.5}) {
        bool playerInFront = footY < 31; // the player's feet are on row 31
        SCOPED_TRACE(playerInFront ? "player in front" : "player behind");
        // A camera looking straight along +y at 8 pixels a metre, the ground
        // line at `footY`; a 4 m by 3 m picture standing on x from -2 to 2.
        DrawItem item = flatItem(1, Look{});
        item.kind = DrawStanding;
        item.toPicture = {};
        item.solid.toPicture = {8, 0, 0, 32, 0, 0, -8, footY, 0, 0, 0, 1};
        item.solid.eye = {0, 100, 1};
        item.solid.place = {4, 0, 0, -2, 0, 0, 0.2, -0.1, 0, -3, 0, 3, 0, 0, 0, 1};
        item.solid.light = {0, 0.6, 0.8};
        item.solid.isPicture = true;
        item.keyTolerance *= 1.5f;
        item.footLeft = {16, footY};
        item.footRight = {48, footY};
        item.standWidth = 3;
        draw({item}, true, 0, 0);
        std::vector<reference::Vec3> got = output();
        auto shirt = got[size_t(22 * W + 34)];
        if (playerInFront)
            EXPECT_NEAR(shirt[2] * 255, 40, 6) << "the shirt stays";
        else
            EXPECT_GT(shirt[2] * 255, 80) << "the graphic's blue half covers the shirt";
        // The picture stands where the camera puts it: over the grass at
        // row 20, and not above its top edge, 24 rows over the foot line.
        EXPECT_GT(got[size_t(20 * W + 44)][2] * 255, 80);
        EXPECT_LT(got[size_t(int(footY - 27) * W + 44)][2] * 255, 80);
    }
    compositor->setSolidLayers(nullptr);
}

TEST(ScissorRectangle, CoversTheOutlineWithAMarginOrEverythingPastTheHorizon) {
    // A 10 x 10 square at (20, 30): margin 4 + 1 % of 10 = 4.1 pixels.
    std::array<double, 9> square = {10, 0, 20, 0, 10, 30, 0, 0, 1};
    PixelRect r = scissorRectangle(square, 0, false, 100, 80, 0);
    EXPECT_EQ(r.left, 15);
    EXPECT_EQ(r.top, 25);
    EXPECT_EQ(r.right, 34);
    EXPECT_EQ(r.bottom, 44);
    // Bent by 4 · bend · 0.25 of its height at its ends: with bend 0.5 the
    // bottom corners reach 45 and the margin grows to 4.15.
    EXPECT_EQ(scissorRectangle(square, 0.5f, false, 100, 80, 0).bottom, 49);
    EXPECT_EQ(scissorRectangle(square, 1.0f, false, 100, 80, 0).bottom, 54);
    // Clamped to the picture.
    std::array<double, 9> large = {200, 0, -50, 0, 200, -50, 0, 0, 1};
    PixelRect clamped = scissorRectangle(large, 0, false, 100, 80, 0);
    EXPECT_EQ(clamped.left, 0);
    EXPECT_EQ(clamped.right, 100);
    EXPECT_EQ(clamped.bottom, 80);
    // Beyond the picture: empty.
    std::array<double, 9> away = {10, 0, 500, 0, 10, 30, 0, 0, 1};
    EXPECT_TRUE(scissorRectangle(away, 0, false, 100, 80, 0).empty());
    // Part of the outline behind the camera: the whole picture.
    std::array<double, 9> horizon = {40, 0, 12, 0, 40, 6, 0, -1.5, 1};
    PixelRect whole = scissorRectangle(horizon, 0, false, 100, 80, 0);
    EXPECT_EQ(whole.left, 0);
    EXPECT_EQ(whole.top, 0);
    EXPECT_EQ(whole.right, 100);
    EXPECT_EQ(whole.bottom, 80);
}

TEST(LensCurve, UnstraighteningUndoesStraighteningAndTheExtentGrowsWithTheCurve) {
    for (double k : {-0.1, 0.05, 0.2})
        for (auto p : {std::array<double, 2>{0, 0}, {1279, 719}, {640, 100}}) {
            auto back = unstraightenPoint(straightenPoint(p, k, 1280, 720), k, 1280, 720);
            EXPECT_NEAR(back[0], p[0], 1e-6);
            EXPECT_NEAR(back[1], p[1], 1e-6);
        }
    StraightExtent plain = straightExtent(1280, 720, 0);
    EXPECT_EQ(plain.x, -1);
    EXPECT_EQ(plain.width, 1282);
    EXPECT_LT(straightExtent(1280, 720, 0.1).x, -1);
    EXPECT_GT(straightExtent(1280, 720, 0.1).width, 1282);
}

} // namespace
} // namespace vdt
