// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <algorithm>
#include <cmath>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/fields.h"
#include "engine/pipeline.h"
#include "inputs/demo.h"
#include "tests/engine_wait.h"

using namespace vdt;

namespace {

// A woven frame whose every byte tells its plane and row: the value of row r
// of plane p is 10 + 3 r + 60 p (of a small picture, so it stays in a byte).
struct WovenFrame {
    std::vector<std::vector<uint8_t>> planes;
    std::shared_ptr<VideoFrame> frame = std::make_shared<VideoFrame>();

    WovenFrame(PixelFormat format, int width, int height, const std::vector<std::pair<int, int>>& shapes) {
        frame->format = format;
        frame->width = width;
        frame->height = height;
        frame->time = 1000;
        frame->number = 7;
        frame->fields = FieldOrder::TopFirst;
        for (size_t p = 0; p < shapes.size(); p++) {
            auto [rows, bytes] = shapes[p];
            planes.emplace_back(size_t(rows * (bytes + 8)));
            for (int r = 0; r < rows; r++)
                std::fill_n(planes[p].begin() + r * (bytes + 8), bytes, uint8_t(value(int(p), r)));
            frame->planes[p] = planes[p].data();
            frame->strides[p] = bytes + 8; // padded, as decoders give them
        }
    }
    static int value(int plane, int row) { return 10 + 3 * row + 60 * plane; }
};

struct FormatCase {
    PixelFormat format;
    std::vector<std::pair<int, int>> shapes; // rows and bytes of each plane of an 8 x 10 picture
};

const FormatCase formats[] = {
    {PixelFormat::NV12, {{10, 8}, {5, 8}}}, {PixelFormat::I420, {{10, 8}, {5, 4}, {5, 4}}},
    {PixelFormat::YUY2, {{10, 16}}},        {PixelFormat::UYVY, {{10, 16}}},
    {PixelFormat::BGRA, {{10, 32}}},
};

// What row r of a plane of `rows` rows holds in the field of `parity`: its
// own rows as they were; the others from the field's rows around them, which
// on these evenly rising rows is the value between, and near the edges the
// value the clamped field rows give.
int expectedRow(int plane, int row, int rows, int parity) {
    if ((row & 1) == parity)
        return WovenFrame::value(plane, row);
    int first = parity, last = (rows - 1 - parity) / 2 * 2 + parity;
    auto at = [&](int r) { return WovenFrame::value(plane, std::clamp(r, first, last)); };
    int sum = 9 * (at(row - 1) + at(row + 1)) - at(row - 3) - at(row + 3);
    return std::clamp((sum + 8) >> 4, 0, 255);
}

} // namespace

TEST(Fields, EachFieldKeepsItsOwnLinesOfEveryPlaneAndFillsTheOthers) {
    for (const FormatCase& c : formats)
        for (FieldOrder order : {FieldOrder::TopFirst, FieldOrder::BottomFirst}) {
            WovenFrame woven(c.format, 8, 10, c.shapes);
            std::array<FramePtr, 2> fields = splitFields(woven.frame, order, 20);
            int firstParity = order == FieldOrder::TopFirst ? 0 : 1;
            for (int f = 0; f < 2; f++) {
                const VideoFrame& field = *fields[size_t(f)];
                SCOPED_TRACE(testing::Message()
                             << "format " << int(c.format) << ", order " << int(order) << ", field " << f);
                EXPECT_EQ(field.format, c.format);
                EXPECT_EQ(field.fields, FieldOrder::Progressive);
                EXPECT_EQ(field.number, 7u);
                EXPECT_DOUBLE_EQ(field.time, f == 0 ? 1000 : 1020) << "the second field comes later";
                int parity = f == 0 ? firstParity : 1 - firstParity;
                for (size_t p = 0; p < c.shapes.size(); p++) {
                    auto [rows, bytes] = c.shapes[p];
                    for (int r = 0; r < rows; r++)
                        for (int b = 0; b < bytes; b += std::max(1, bytes - 1))
                            ASSERT_EQ(field.planes[p][r * field.strides[p] + b], expectedRow(int(p), r, rows, parity))
                                << "plane " << p << ", row " << r << ", byte " << b;
                }
            }
        }
}

TEST(Fields, TheOrderInForceIsTheSourcesUnlessOneIsForced) {
    struct Case {
        FieldOrder source;
        FieldSetting setting;
        FieldOrder expected;
    } cases[] = {
        {FieldOrder::TopFirst, FieldSetting::Automatic, FieldOrder::TopFirst},
        {FieldOrder::BottomFirst, FieldSetting::Automatic, FieldOrder::BottomFirst},
        {FieldOrder::TopFirst, FieldSetting::Progressive, FieldOrder::Progressive},
        {FieldOrder::Progressive, FieldSetting::BottomFirst, FieldOrder::BottomFirst},
        {FieldOrder::BottomFirst, FieldSetting::TopFirst, FieldOrder::TopFirst},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fieldOrderInForce(c.source, c.setting), c.expected) << int(c.source) << " " << int(c.setting);
}

TEST(Fields, WeavingTakesEvenLinesFromTheTopFieldAndOddOnesFromTheBottom) {
    auto filled = [](uint8_t luma, uint8_t chroma, double time) {
        uint8_t* pixels = nullptr;
        std::shared_ptr<VideoFrame> frame = makeOutputFrame(6, 8, &pixels);
        std::fill_n(pixels, 6 * 8, luma);
        std::fill_n(pixels + 6 * 8, 6 * 4, chroma);
        frame->time = time;
        frame->number = 3;
        return frame;
    };
    for (FieldOrder order : {FieldOrder::TopFirst, FieldOrder::BottomFirst}) {
        auto top = filled(20, 50, order == FieldOrder::TopFirst ? 100 : 120);
        auto bottom = filled(200, 150, order == FieldOrder::TopFirst ? 120 : 100);
        FramePtr woven = weaveFields(*top, *bottom, order);
        ASSERT_TRUE(woven);
        EXPECT_EQ(woven->fields, order) << "the outputs signal the order";
        EXPECT_DOUBLE_EQ(woven->time, 100) << "the first field's time";
        EXPECT_EQ(woven->number, 3u);
        for (int r = 0; r < 8; r++)
            EXPECT_EQ(woven->planes[0][r * woven->strides[0] + 3], r % 2 == 0 ? 20 : 200) << "luma row " << r;
        for (int r = 0; r < 4; r++)
            EXPECT_EQ(woven->planes[1][r * woven->strides[1] + 2], r % 2 == 0 ? 50 : 150) << "chroma row " << r;
    }
    auto other = filled(0, 0, 0);
    other->width = 4;
    EXPECT_FALSE(weaveFields(*filled(0, 0, 0), *other, FieldOrder::TopFirst)) << "pictures of two sizes";
}

namespace {

// The demo's penalty area as the field, at 960 × 540: a white square lies on
// it, and each field of the output is measured against the demo camera at
// that field's own time.
struct PanningPitch {
    static constexpr int width = 960, height = 540;
    static constexpr double rate = 25, fieldSeconds = 0.02;
    DemoScene scene = buildDemoScene(width, height, false, 2.5);
    cv::Matx33d fieldToGround{-1, 0, demoPenaltyAreaDepth, 0, 1, demoPenaltyAreaFrom, 0, 0, 1};
    GraphicSettings square;

    PanningPitch() {
        square.x = -14; // beyond the penalty area, in the middle of the picture
        square.y = 31;
        square.width = 6;
        square.look.strength = 1;
        square.look.playersInFront = false;
        square.look.edgeSoftness = 0;
        square.look.groundTexture = 0;
        square.look.followLight = 0;
        square.look.matchWhite = 0;
        square.shadow = 0;
    }

    // Where the square's corners are at time t, in picture pixels.
    std::array<cv::Point2d, 4> squareAt(double t) const {
        cv::Matx33d toPicture = demoGroundToPicture(scene, t) * fieldToGround;
        double h = square.width / 2;
        const cv::Point2d field[4] = {{square.x - h, square.y - h},
                                      {square.x + h, square.y - h},
                                      {square.x + h, square.y + h},
                                      {square.x - h, square.y + h}};
        std::array<cv::Point2d, 4> corners;
        for (int i = 0; i < 4; i++) {
            cv::Vec3d p = toPicture * cv::Vec3d(field[i].x, field[i].y, 1);
            corners[size_t(i)] = {p[0] / p[2], p[1] / p[2]};
        }
        return corners;
    }
};

// The left and right ends of a convex polygon along picture row y, if it crosses it.
bool spanAt(const std::array<cv::Point2d, 4>& polygon, double y, double* left, double* right) {
    *left = 1e9;
    *right = -1e9;
    for (size_t i = 0; i < 4; i++) {
        cv::Point2d a = polygon[i], b = polygon[(i + 1) % 4];
        if ((a.y - y) * (b.y - y) > 0 || a.y == b.y)
            continue;
        double x = a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y);
        *left = std::min(*left, x);
        *right = std::max(*right, x);
    }
    return *left < *right;
}

// Where a row's luma crosses `level`, between pixel centres, from `from`
// towards `step`; NaN when it does not.
double crossing(const uint8_t* row, int width, int from, int step, double level) {
    for (int x = from; x + step >= 0 && x + step < width; x += step)
        if (row[x] < level && row[x + step] >= level)
            return x + step * (level - row[x]) / double(row[x + step] - row[x]);
    return NAN;
}

// The mean distance of the square's measured left and right edges, on the
// rows of one field of an NV12 picture, from where they truly are.
double edgeError(const VideoFrame& output, int parity, const std::array<cv::Point2d, 4>& truth) {
    // Only the rows the left and right sides bound, clear of the corners.
    std::array<double, 4> heights;
    for (size_t i = 0; i < 4; i++)
        heights[i] = truth[i].y;
    std::sort(heights.begin(), heights.end());
    double top = heights[1], bottom = heights[2];
    double sum = 0;
    int count = 0;
    for (int y = int(std::ceil(top)) + 3; y < bottom - 3; y++) {
        if ((y & 1) != parity || y < 0 || y >= output.height)
            continue;
        double left, right;
        if (!spanAt(truth, y, &left, &right))
            continue;
        const uint8_t* row = output.planes[0] + y * output.strides[0];
        int middle = int(std::lround((left + right) / 2));
        double level = 170; // between the grass and the white square
        double measuredLeft = crossing(row, output.width, int(left) - 6, 1, level);
        double measuredRight = crossing(row, output.width, int(right) + 6, -1, level);
        if (std::isnan(measuredLeft) || std::isnan(measuredRight) || measuredLeft > middle || measuredRight < middle)
            return 1e9; // no square on this row
        sum += std::abs(measuredLeft - left) + std::abs(measuredRight - right);
        count += 2;
    }
    return count > 0 ? sum / count : 1e9;
}

} // namespace

// A panning interlaced camera: the graphic of each field of the output lies
// where that field's camera sees it, so that its edges do not comb.
TEST(FieldsInTheEngine, EachFieldsGraphicLiesWhereItsOwnCameraSeesIt) {
    PanningPitch pitch;
    Pipeline pipeline;
    auto slot = std::make_shared<FrameSlot>();
    pipeline.setOutputs({slot});
    GraphicContent content;
    // Fine enough that the half texel its edges are drawn short of is a small part of a pixel.
    content.picture = cv::Mat(1024, 1024, CV_8UC4, cv::Scalar(255, 255, 255, 255));
    SceneSettings scene;
    scene.corners = demoPenaltyArea(pitch.scene, 0);
    scene.fieldWidth = float(demoPenaltyAreaDepth);
    scene.fieldLength = float(demoPenaltyAreaTo - demoPenaltyAreaFrom);
    scene.graphics[0] = pitch.square;
    scene.generationSeen = 1; // the generation the first frame starts
    pipeline.pushSettings(scene);
    pipeline.postContent(scene.graphics[0].id, content);

    // Frame by frame, each once the one before is through, a little slower
    // than real time so that the fades are complete by the frames measured.
    const int frames = 24, measuredFrom = 16;
    int measured = 0;
    double largestMove = 0, worstError = 0;
    for (int n = 0; n < frames; n++) {
        double t = n / PanningPitch::rate;
        auto picture = std::make_shared<cv::Mat>(renderDemoWoven(pitch.scene, t, PanningPitch::fieldSeconds));
        auto frame = std::make_shared<VideoFrame>(*frameOfPicture(picture, nowMs(), uint64_t(n + 1)));
        frame->fields = FieldOrder::TopFirst;
        uint64_t before = pipeline.readStatus().processedFrames;
        pipeline.input.put(frame);
        EngineStatus status = test::waitFor(pipeline, [&](auto& s) { return s.processedFrames >= before + 2; });
        ASSERT_EQ(status.field, 2) << "the second field was processed last";
        FramePtr output = slot->take(nowMs() + 2000);
        ASSERT_TRUE(output);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        if (n < measuredFrom)
            continue;
        ASSERT_TRUE(status.tracking.tracked);
        EXPECT_EQ(output->fields, FieldOrder::TopFirst);
        std::array<cv::Point2d, 4> topTruth = pitch.squareAt(t), bottomTruth = pitch.squareAt(t + 0.02);
        double topError = edgeError(*output, 0, topTruth), bottomError = edgeError(*output, 1, bottomTruth);
        EXPECT_LT(topError, 1) << "frame " << n << ": the top field's square, px from its truth";
        EXPECT_LT(bottomError, 1) << "frame " << n << ": the bottom field's square, px from its truth";
        worstError = std::max({worstError, topError, bottomError});
        for (size_t i = 0; i < 4; i++)
            largestMove = std::max(largestMove, cv::norm(topTruth[i] - bottomTruth[i]));
        measured++;
    }
    EXPECT_EQ(measured, frames - measuredFrom);
    std::printf("The farthest field's square was %.3f px from its truth.\n", worstError);
    EXPECT_GT(largestMove, 3) << "the camera moves enough between the fields that one graphic for both would comb";
}

// The operator's setting overrides what the source says, both ways, and the
// outputs get the order in force.
TEST(FieldsInTheEngine, AForcedOrderOverridesTheSources) {
    struct Case {
        bool interlacedSource;
        FieldSetting setting;
        bool byFields;
        FieldOrder output;
    } cases[] = {
        {true, FieldSetting::Automatic, true, FieldOrder::TopFirst},
        {true, FieldSetting::Progressive, false, FieldOrder::Progressive},
        {false, FieldSetting::Automatic, false, FieldOrder::Progressive},
        {false, FieldSetting::BottomFirst, true, FieldOrder::BottomFirst},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "interlaced " << c.interlacedSource << ", setting " << int(c.setting));
        Pipeline pipeline;
        auto slot = std::make_shared<FrameSlot>();
        pipeline.setOutputs({slot});
        SceneSettings scene;
        scene.fieldOrder = c.setting;
        pipeline.pushSettings(scene);
        DemoSource source(&pipeline.input, DemoMode{320, 180, 25, c.interlacedSource});
        EngineStatus status = test::waitFor(pipeline, [](auto& s) { return s.processedFrames >= 6; });
        std::set<int32_t> fieldsSeen;
        for (int i = 0; i < 12; i++) {
            fieldsSeen.insert(pipeline.readStatus().field);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        if (c.byFields)
            EXPECT_FALSE(fieldsSeen.count(0)) << "every picture processed is a field";
        else
            EXPECT_EQ(fieldsSeen, std::set<int32_t>{0});
        FramePtr output = slot->take(nowMs() + 5000);
        ASSERT_TRUE(output);
        EXPECT_EQ(output->fields, c.output);
        EXPECT_EQ(output->width, 320);
        EXPECT_EQ(output->height, 180);
    }
}
