// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "engine/pipeline.h"
#include "graphics/load.h"
#include "graphics/moving.h"
#include "graphics/placement.h"
#include "graphics/scoreboard.h"
#include "inputs/demo.h"
#include "tests/engine_wait.h"
#include "tests/inputs/peer.h"

using namespace vdt;

// Of 121 entries the first is dropped. The 120 left span 119 gaps of 40 ms, which makes 25 a
// second; dividing 120 entries by that span would give slightly too much. Entry 60 with its delay
// of 90 is still among them.
TEST(FrameStatistics, KeepsTheNewest120AndCountsTheRate) {
    FrameStatistics history;
    for (int i = 0; i < 121; i++)
        history.add(1000 + 40.0 * i, i == 60 ? 90 : 10);
    EXPECT_EQ(history.size(), 120u);
    EXPECT_DOUBLE_EQ(history.framesPerSecond(), 25.0);
    EXPECT_DOUBLE_EQ(history.longestDelay(), 90.0);
    EXPECT_NEAR(history.averageDelay(), (119 * 10 + 90) / 120.0, 1e-9);
}

// A rate needs a gap between two arrivals, so one entry gives 0. For two at the same time the span
// is raised to 1 ms, which avoids a division by zero and gives 1000.
TEST(FrameStatistics, OneEntryHasNoRate) {
    FrameStatistics history;
    history.add(5, 1);
    EXPECT_EQ(history.framesPerSecond(), 0);
    history.add(5, 1);
    EXPECT_EQ(history.framesPerSecond(), 1000) << "arrivals at the same time count over 1 ms";
}

TEST(Fades, StepIsCappedAndTheFirstIsNominal) {
    // A negative previous time stands for no earlier frame, and the step is then 33 ms whatever
    // the present time is.
    EXPECT_EQ(fadeStep(-1, 500), 33);
    EXPECT_EQ(fadeStep(1000, 1020), 20);
    EXPECT_EQ(fadeStep(1000, 6000), 100) << "a 5 s stall moves fades by 100 ms worth";
    // A clock reading earlier than the last one gives no step, so a fade cannot run backwards.
    EXPECT_EQ(fadeStep(1000, 990), 0);
}

// At 30 ms a frame, ten steps of 0.1 or three of a third bring the fade from 1 to 0. moveFade
// stops at both ends, so rounding cannot carry it below 0, and 0.9 + 0.5 ends at 1.
TEST(Fades, TrackedFieldFadesOutIn300MsAndALostOneIn90) {
    struct Case {
        double perMs;
        int frames;
    } cases[] = {{1 / 300.0, 10}, {1 / 90.0, 3}};
    for (auto& c : cases) {
        float fade = 1;
        for (int i = 0; i < c.frames; i++)
            fade = moveFade(fade, -float(30 * c.perMs));
        EXPECT_FLOAT_EQ(fade, 0);
    }
    EXPECT_FLOAT_EQ(moveFade(0.9f, 0.5f), 1.0f);
}

// The real engine thread fed by the real demo pitch.
class PipelineWithDemo : public testing::Test {
protected:
    static bool hasVideo(const EngineStatus& status) { return status.hasVideo; }

    // The source writes into this pipeline's input, so the pipeline must be declared first:
    // members are destroyed in reverse order, and the source is then gone before the input it
    // points to.
    Pipeline pipeline;
    std::unique_ptr<DemoSource> source = std::make_unique<DemoSource>(&pipeline.input, 320, 180);
};

TEST_F(PipelineWithDemo, ProcessesFramesAndClearsVideoASecondAfterTheLast) {
    EngineStatus status = test::waitFor(pipeline, [](auto& s) { return s.processedFrames >= 10; });
    EXPECT_TRUE(status.hasVideo);
    EXPECT_EQ(status.frameWidth, 320);
    EXPECT_EQ(status.frameHeight, 180);
    EXPECT_EQ(status.generation, 1u) << "the first frame's size starts tracking";
    EXPECT_GT(status.framesPerSecond, 0);
    EXPECT_TRUE(status.error.empty());

    // The source goes before latest() is read, so that the frame held here is the last one and its
    // time is the start of the second being measured.
    source.reset();
    FramePtr last = pipeline.latest();
    ASSERT_TRUE(last);
    test::waitFor(
        pipeline, [](auto& s) { return !s.hasVideo; }, 5000);
    // The wait above bounds the delay from above at 5 s, and this bounds it from below: video must
    // not be reported lost before a full second has passed.
    EXPECT_GE(nowMs() - last->time, 1000);
}

// Each step waits for its own generation number before the next one starts, so every restart is
// seen singly. A rescan, a changed lens curve and a closed input each add one.
TEST_F(PipelineWithDemo, RestartsGrowTheGeneration) {
    test::waitFor(pipeline, [](auto& s) { return s.generation == 1 && s.processedFrames > 0; });
    pipeline.requestRestart(Restart::Rescan);
    test::waitFor(pipeline, [](auto& s) { return s.generation == 2; });

    SceneSettings scene;
    scene.lensCurve = 0.05;
    pipeline.pushSettings(scene);
    EngineStatus status = test::waitFor(pipeline, [](auto& s) { return s.generation == 3; });
    EXPECT_DOUBLE_EQ(status.lensAtRestart, 0) << "the lens in force before the change";
    // Waited for separately, since the status that first shows generation 3 need not carry the new
    // lens yet.
    status = test::waitFor(pipeline, [](auto& s) { return s.lensNow == 0.05; });

    pipeline.closeInput();
    status = test::waitFor(pipeline, [](auto& s) { return s.generation == 4; });
    EXPECT_EQ(status.lensFits, 2u) << "a full restart zeroes the lens fit and counts it";
}

// Installing a setup starts a new generation even when its views do not fit. The status then says
// why they are missing: 1280 x 720 was saved, but the input is 320 x 180.
TEST_F(PipelineWithDemo, ViewsForAnotherPictureSizeAreDiscarded) {
    // The engine has to know the input's size before the setup arrives, or there would be nothing
    // to compare the saved size with.
    test::waitFor(pipeline, [](auto& s) { return s.generation == 1 && s.processedFrames > 0; });
    auto memory = std::make_unique<FieldMemory>();
    memory->pictureWidth = 1280;
    memory->pictureHeight = 720;
    pipeline.installSetup(std::move(memory), SceneSettings{});
    EngineStatus status = test::waitFor(pipeline, [](auto& s) { return s.generation == 2; });
    EXPECT_TRUE(status.otherPictureSize);
    EXPECT_FALSE(status.restoredViews);
}

TEST_F(PipelineWithDemo, ViewsForThisPictureSizeAreInstalled) {
    test::waitFor(pipeline, [](auto& s) { return s.generation == 1 && s.processedFrames > 0; });
    auto memory = std::make_unique<FieldMemory>();
    memory->pictureWidth = 320;
    memory->pictureHeight = 180;
    memory->lensCurve = 0.02;
    // One flat grey view without features is enough here, as the test asks whether views are taken
    // over and not whether they can be matched. Mat takes rows first, hence 180, 320.
    memory->views.push_back({cv::Mat(180, 320, CV_8UC1, cv::Scalar(100)), {}, identityHomography()});
    pipeline.installSetup(std::move(memory), SceneSettings{});
    EngineStatus status = test::waitFor(pipeline, [](auto& s) { return s.generation == 2; });
    EXPECT_TRUE(status.restoredViews);
    EXPECT_FALSE(status.otherPictureSize);
    // The saved lens curve comes back as the lens fit.
    EXPECT_DOUBLE_EQ(status.lensFit.k, 0.02);
    EXPECT_EQ(status.lensFit.pairs, 2);
}

// A tracker rebuilt off the engine thread is taken over as it is when its
// picture size is the input's, and dropped otherwise.
TEST_F(PipelineWithDemo, RebuiltTrackersAreTakenOverOrDropped) {
    test::waitFor(pipeline, [](auto& s) { return s.generation == 1 && s.processedFrames > 0; });
    // Builds the tracker on the test's thread, as a caller would, and hands over its ownership. It
    // uses EXPECT_TRUE because the fatal ASSERT macros cannot be used in a function that returns a
    // value.
    auto rebuiltFor = [](int width, int height) {
        FieldMemory memory;
        memory.pictureWidth = width;
        memory.pictureHeight = height;
        memory.lensCurve = 0.03;
        memory.views.push_back({cv::Mat(height, width, CV_8UC1, cv::Scalar(100)), {}, identityHomography()});
        auto tracker = std::make_unique<Tracker>();
        EXPECT_TRUE(tracker->restoreMemory(memory));
        return tracker;
    };
    pipeline.installSetup(rebuiltFor(640, 360), SceneSettings{});
    EngineStatus status = test::waitFor(pipeline, [](auto& s) { return s.generation == 2; });
    EXPECT_TRUE(status.otherPictureSize);
    EXPECT_FALSE(status.restoredViews);

    // The same pipeline takes a fitting tracker after having dropped one, so the earlier refusal
    // must leave no trace in the status flags.
    pipeline.installSetup(rebuiltFor(320, 180), SceneSettings{});
    status = test::waitFor(pipeline, [](auto& s) { return s.generation == 3; });
    EXPECT_TRUE(status.restoredViews);
    EXPECT_FALSE(status.otherPictureSize);
    EXPECT_DOUBLE_EQ(status.lensFit.k, 0.03);
    EXPECT_DOUBLE_EQ(status.lensNow, 0.03);
    auto answer = pipeline.requestMemory();
    // Waiting with a limit first makes a request that is never answered fail the test, where get()
    // alone would hang it.
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    FieldMemory exported = answer.get();
    EXPECT_EQ(exported.pictureWidth, 320);
    EXPECT_GE(exported.views.size(), 1u) << "the engine's tracker holds the rebuilt one's views";
}

TEST_F(PipelineWithDemo, MemoryRequestsAreAnsweredEvenWithoutVideo) {
    source.reset();
    auto answer = pipeline.requestMemory();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // get() also throws if the promise was dropped or holds an exception, so a future that is
    // ready but without a memory fails here.
    answer.get();
}

namespace {

// A moving picture that remembers the times it was asked for.
class RecordingMoving : public Moving {
public:
    // Called on the engine thread while the test reads the count from its own, so both sides take
    // the mutex.
    cv::Mat frameAt(double timeMs) override {
        std::lock_guard lock(mutex);
        times.push_back(timeMs);
        return cv::Mat(8, 16, CV_8UC4, cv::Scalar(0, 0, 255, 255));
    }
    size_t asked() {
        std::lock_guard lock(mutex);
        return times.size();
    }

private:
    std::mutex mutex;
    std::vector<double> times;
};

} // namespace

TEST_F(PipelineWithDemo, MovingPicturesAreAskedForOnlyWhileTheyCanBeSeen) {
    auto moving = std::make_shared<RecordingMoving>();
    GraphicContent content;
    content.picture = cv::Mat(8, 16, CV_8UC4, cv::Scalar(0, 255, 0, 255));
    content.moving = moving;
    pipeline.postContent(0, content);

    // On air and shown are switched off one at a time, so either of them alone must be enough to
    // stop the requests.
    struct Case {
        bool onAir, shown, asked;
    } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (auto& c : cases) {
        SceneSettings scene;
        scene.onAir = c.onAir;
        scene.graphics[0].shown = c.shown;
        pipeline.pushSettings(scene);
        // A frame already under way may still use the old settings, so the count is compared only
        // after two more frames. If 40 are processed now, the baseline is taken from frame 42 on
        // and checked from 45 on.
        uint64_t settled = test::waitFor(pipeline, [](auto&) { return true; }).processedFrames + 2;
        test::waitFor(pipeline, [&](auto& s) { return s.processedFrames >= settled; }); // the settings are in use
        size_t before = moving->asked();
        uint64_t later = settled + 3;
        test::waitFor(pipeline, [&](auto& s) { return s.processedFrames >= later; });
        EXPECT_EQ(moving->asked() > before, c.asked) << "on air " << c.onAir << ", shown " << c.shown;
    }
}

namespace {

// Mean luma of an NV12 frame over a rectangle.
double meanLuma(const VideoFrame& frame, cv::Rect area) {
    // Rows are addressed by stride, which may be larger than the width. Nothing is clamped, so the
    // area has to lie inside the picture and must not be empty.
    double total = 0;
    for (int y = area.y; y < area.y + area.height; y++)
        for (int x = area.x; x < area.x + area.width; x++)
            total += frame.planes[0][y * frame.strides[0] + x];
    return total / area.area();
}

} // namespace

TEST_F(PipelineWithDemo, AScoreboardsViewReachesTheOutputPictureWithoutAPost) {
    auto slot = std::make_shared<FrameSlot>();
    pipeline.setOutputs({slot});
    GraphicContent content;
    content.isBoard = true;
    content.board.homeName = content.board.awayName = "";
    content.board.showClock = false; // a 1270 × 150 bar, dark where the home name would be
    content.picture = drawBoard(content.board, nowMs());
    // The view is kept in a variable of its own because the test changes the board through it
    // later, while the pipeline holds it as the content's moving picture.
    auto view = makeBoardView(content.board);
    content.moving = view;
    SceneSettings scene;
    scene.graphics[0] = scoreboardSettings(FieldSize{20, 12});
    // Otherwise a player in front of the board could cover the few pixels measured.
    scene.graphics[0].look.playersInFront = false;
    pipeline.pushSettings(scene);
    pipeline.postContent(0, content);

    // On a 320 × 180 picture the bar is 115 pixels wide about (70.4, 14.4);
    // the home name's box lies over columns 17 to 52.
    cv::Rect homeName(22, 10, 24, 8);
    // Waits until the given number of frames is through, then measures the next picture taken from
    // the slot. If none comes within 5 s it returns -1, which fails either comparison below.
    auto lumaOver = [&](uint64_t after) {
        test::waitFor(pipeline, [&](auto& s) { return s.processedFrames >= after; });
        FramePtr frame = slot->take(nowMs() + 5000);
        return frame ? meanLuma(*frame, homeName) : -1.0;
    };
    uint64_t frames = pipeline.readStatus().processedFrames;
    double dark = lumaOver(frames + 30); // past the on-air fade
    // The background's luma is about 22 of 255, which in limited range becomes 16 + 22 × 219 /
    // 255, or about 35.
    EXPECT_NEAR(dark, 35, 8) << "the bar's background (18, 22, 30)";

    BoardSettings named = content.board;
    named.homeName = "WWWWWWWW";
    // Nothing is posted to the pipeline again, so the new name can reach the output through the
    // view alone.
    view->show(named);
    double brighter = lumaOver(pipeline.readStatus().processedFrames + 10);
    EXPECT_GT(brighter, dark + 30) << "the view's new picture, with the name in white, is drawn";
}

TEST(PipelineWithAnimation, AVp9WebMKeepsItsTransparencyOnTheWayToTheOutput) {
    // White, opaque on its left half and fully transparent on its right half.
    std::string path = (std::filesystem::temp_directory_path() / ("vdt-engine-" + std::to_string(getpid()) + ".webm"));
    ASSERT_TRUE(test::ffmpeg({"-f", "lavfi", "-i",
                              "color=c=white:s=320x180:r=25:d=2,format=yuva420p,geq=lum='lum(X,Y)'"
                              ":cb='cb(X,Y)':cr='cr(X,Y)':a='if(lt(X,160),255,0)'",
                              "-c:v", "libvpx-vp9", "-pix_fmt", "yuva420p", path}));
    GraphicContent content;
    std::string message;
    ASSERT_TRUE(loadGraphic(path, content, message));
    std::filesystem::remove(path); // played from memory
    content.moving = makePlayer(movingSourceOf(content));

    Pipeline pipeline;
    auto slot = std::make_shared<FrameSlot>();
    pipeline.setOutputs({slot});
    SceneSettings scene;
    GraphicSettings& g = scene.graphics[0];
    // Centred at full width, the 16:9 animation covers the 16:9 picture exactly, so column 160 of
    // the file is also column 160 of the output.
    g.onScreen = true;
    g.screenX = g.screenY = 0.5f;
    g.screenWidth = 1; // the whole picture
    g.look.strength = 1;
    g.look.playersInFront = false;
    pipeline.pushSettings(scene);
    pipeline.postContent(0, content);
    auto source = std::make_unique<DemoSource>(&pipeline.input, 320, 180);
    test::waitFor(pipeline, [](auto& s) { return s.processedFrames >= 40; }); // past the on-air fade
    source.reset();
    uint64_t seen = 0;
    // The last frame is through when the count has stood still for 150 ms. Stopping earlier could
    // pair an output picture with a newer input in the comparison below.
    while (pipeline.readStatus().processedFrames != seen) { // until the last frame is through
        seen = pipeline.readStatus().processedFrames;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    FramePtr input = pipeline.latest(), output = slot->take(nowMs() + 1000);
    ASSERT_TRUE(input && output);
    // The right half is compared with the pitch behind it, which moves, so input and output must
    // be the same frame.
    ASSERT_EQ(output->number, input->number);
    cv::Mat inputLuma = lumaOf(*input);
    // Both areas keep 20 pixels away from the border between the halves at column 160 and from the
    // picture's edges, where compression and scaling can mix neighbouring pixels.
    cv::Rect left(20, 20, 120, 140), right(180, 20, 120, 140);
    EXPECT_GT(meanLuma(*output, left), 200) << "the opaque half covers the pitch";
    EXPECT_NEAR(meanLuma(*output, right), cv::mean(inputLuma(right))[0], 4) << "the transparent half shows it";
}
