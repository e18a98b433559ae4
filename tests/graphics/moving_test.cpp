// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Animations and videos, read from real files that the ffmpeg command makes
// when the tests start, and played through the real player.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <sys/resource.h>
#include <thread>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "graphics/animation_decoder.h"
#include "graphics/load.h"
#include "graphics/moving.h"
#include "graphics/scoreboard.h"
#include "tests/inputs/peer.h"
#include "tests/test_files.h"

using namespace vdt;

namespace {

namespace fs = std::filesystem;

// Frames whose grey level tells which one they are: frame N is step × N.
std::string numberedFrames(const char* size, double seconds, int step) {
    std::string grey = "'N*" + std::to_string(step) + "'";
    return std::string("color=c=black:s=") + size + ":r=10:d=" + std::to_string(seconds) +
           ",format=rgb24,geq=r=" + grey + ":g=" + grey + ":b=" + grey;
}

// How each test file is made; a file is made the first time a test asks for it.
const std::map<std::string, std::vector<std::string>>& recipes() {
    static const std::map<std::string, std::vector<std::string>> made = {
        // A GIF whose own loop count says to play it once.
        {"once.gif", {"-f", "lavfi", "-i", numberedFrames("100x50", 0.5, 40), "-loop", "-1"}},
        {"grey.apng", {"-f", "lavfi", "-i", numberedFrames("64x32", 2, 10), "-plays", "0", "-f", "apng"}},
        {"moving.webp",
         {"-f", "lavfi", "-i", "testsrc=size=80x60:rate=10:duration=1", "-c:v", "libwebp_anim", "-loop", "0"}},
        {"still.png", {"-f", "lavfi", "-i", "testsrc=size=80x60:rate=10", "-frames:v", "1"}},
        {"alpha.webm",
         {"-f", "lavfi", "-i",
          "testsrc2=size=160x90:rate=25:duration=1,format=yuva420p,geq=lum='lum(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)':a='if("
          "lt(X,80),255,60)'",
          "-c:v", "libvpx-vp9", "-pix_fmt", "yuva420p"}},
        {"uhd.mp4",
         {"-f", "lavfi", "-i", "testsrc2=size=3840x2160:rate=30:duration=0.2", "-c:v", "libx264", "-preset",
          "ultrafast", "-pix_fmt", "yuv420p"}},
        {"one.mp4",
         {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30", "-frames:v", "1", "-c:v", "libx264", "-pix_fmt",
          "yuv420p"}},
        // Raw pictures make a file beyond 32 MiB in a moment.
        {"large.avi",
         {"-f", "lavfi", "-i", "testsrc2=size=640x480:rate=25", "-frames:v", "80", "-c:v", "rawvideo", "-pix_fmt",
          "yuv420p"}},
    };
    return made;
}

class MovingFiles : public testing::Test {
protected:
    static void SetUpTestSuite() {
        files = std::make_unique<test::TempFolder>("moving");
        folder = files->path;
    }
    static void TearDownTestSuite() { files.reset(); }

    // The path of a test file, made now if it is not there yet; names
    // without a recipe are files that do not exist.
    static std::string path(const std::string& name) {
        fs::path file = folder / name;
        auto recipe = recipes().find(name);
        if (recipe != recipes().end() && !fs::exists(file)) {
            std::vector<std::string> arguments = recipe->second;
            arguments.push_back(file.string());
            EXPECT_TRUE(test::ffmpeg(arguments)) << "ffmpeg could not make " << name;
        }
        return file.string();
    }

    static inline std::unique_ptr<test::TempFolder> files;
    static inline fs::path folder;
};

int frameNumber(const cv::Mat& picture, int step) {
    cv::Scalar mean = cv::mean(picture);
    return int(std::lround(mean[1] / step));
}

double lowestAlpha(const cv::Mat& picture) {
    cv::Mat alpha;
    cv::extractChannel(picture, alpha, 3);
    double lowest = 0;
    cv::minMaxLoc(alpha, &lowest);
    return lowest;
}

// Asks the player at engine time `t`, after giving its thread time to decode ahead.
// The player's answer at engine time t. A call the player counts as late (its
// picture was due but not decoded yet) means the test outran the decoding
// thread, which a busy machine slows down: the same moment is asked again.
cv::Mat askAt(Animation& player, double t) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    for (int tries = 0;; tries++) {
        uint64_t late = playerStatistics(player).lateFrames;
        cv::Mat picture = player.frameAt(t);
        if (!picture.empty() || playerStatistics(player).lateFrames == late || tries == 250)
            return picture;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::shared_ptr<Animation> playerFor(const std::string& path, bool repeat = true) {
    MovingSource source;
    cv::Mat first;
    EXPECT_TRUE(readMoving(path, source, first)) << path;
    source.repeat = repeat;
    return makePlayer(source);
}

} // namespace

TEST_F(MovingFiles, EachKindLoadsAsItShould) {
    struct Case {
        const char* name;
        bool loads, moving, inMemory;
        int width, height;
        bool seeThrough;
    } cases[] = {
        {"once.gif", true, true, true, 100, 50, false},
        {"grey.apng", true, true, true, 64, 32, false},
        {"moving.webp", true, true, true, 80, 60, false},
        {"still.png", true, false, false, 80, 60, false},
        {"alpha.webm", true, true, true, 160, 90, true},
        {"uhd.mp4", true, true, true, 1920, 1080, false},  // capped at 1920 on the longer side
        {"one.mp4", false, false, false, 0, 0, false},     // not moving: refused
        {"large.avi", true, true, false, 640, 480, false}, // beyond 32 MiB: played from the file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphicContent content;
        std::string message;
        ASSERT_EQ(loadGraphic(path(c.name), content, message), c.loads);
        if (!c.loads)
            continue;
        EXPECT_EQ(content.name, c.name);
        EXPECT_EQ(content.isMoving(), c.moving);
        EXPECT_EQ(content.movingData != nullptr, c.inMemory);
        if (c.moving) {
            EXPECT_EQ(content.movingFile, path(c.name));
        }
        EXPECT_EQ(content.picture.cols, c.width);
        EXPECT_EQ(content.picture.rows, c.height);
        EXPECT_EQ(content.picture.type(), CV_8UC4);
        EXPECT_EQ(lowestAlpha(content.picture) < 250, c.seeThrough);
        EXPECT_TRUE(content.repeat);
    }
    EXPECT_GT(fs::file_size(path("large.avi")), movingInMemoryBytes);
}

TEST_F(MovingFiles, AGifMeantToPlayOnceLoopsWithoutAJumpWhileRepeatIsOn) {
    auto player = playerFor(path("once.gif"));
    // One call a frame, a little early or late as input frames come: every
    // call shows the next frame, across the loops too.
    for (int k = 0; k < 14; k++) {
        cv::Mat picture = askAt(*player, 1000 + 100.0 * k + (k % 2 ? -4 : 3));
        ASSERT_FALSE(picture.empty()) << "call " << k;
        EXPECT_EQ(frameNumber(picture, 40), k % 5) << "call " << k;
    }
    EXPECT_GE(playerStatistics(*player).passes, 2u);
    EXPECT_EQ(player->problem(), "");
}

TEST_F(MovingFiles, RepeatSwitchedOnAfterTheEndStartsFromTheFirstFrame) {
    auto player = playerFor(path("once.gif"), false);
    for (int k = 0; k < 5; k++)
        ASSERT_EQ(frameNumber(askAt(*player, 1000 + 100.0 * k), 40), k);
    EXPECT_TRUE(askAt(*player, 1500).empty()) << "stopped on its last frame";
    EXPECT_TRUE(askAt(*player, 1600).empty());
    player->setRepeat(true);
    cv::Mat picture = askAt(*player, 1700);
    ASSERT_FALSE(picture.empty());
    EXPECT_EQ(frameNumber(picture, 40), 0);
    EXPECT_EQ(frameNumber(askAt(*player, 1800), 40), 1);

    player->restart();
    picture = askAt(*player, 1900);
    ASSERT_FALSE(picture.empty());
    EXPECT_EQ(frameNumber(picture, 40), 0) << "Play it from the start";
}

TEST_F(MovingFiles, AStallDoesNotSkipAheadAndAShortPauseCatchesUp) {
    auto player = playerFor(path("grey.apng"));
    EXPECT_EQ(frameNumber(askAt(*player, 1000), 10), 0);
    EXPECT_EQ(frameNumber(askAt(*player, 1100), 10), 1);
    // Two seconds without a frame: the animation goes on where it was.
    EXPECT_TRUE(askAt(*player, 3100).empty());
    EXPECT_EQ(frameNumber(askAt(*player, 3200), 10), 2);
    // 300 ms is no stall: the frames due meanwhile are skipped.
    EXPECT_EQ(frameNumber(askAt(*player, 3500), 10), 5);
    EXPECT_EQ(frameNumber(askAt(*player, 3600), 10), 6);
}

TEST(PassClock, FramesWithoutATimeStampLandOneFrameAfterThePrevious) {
    PassClock clock;
    clock.msPerTick = 10;
    clock.defaultFrameMs = 40;
    struct Step {
        int64_t pts;
        double expected;
    } steps[] = {
        {500, 0},                 // the first frame is the pass's zero
        {504, 40},                //
        {PassClock::noTime, 80},  // one default frame on
        {PassClock::noTime, 120}, //
        {510, 120},               // a time stamp that goes back stays put
        {520, 200},               //
    };
    for (const Step& step : steps)
        EXPECT_DOUBLE_EQ(clock.place(step.pts), step.expected);
}

TEST(PassClock, PicturesAreCappedAt1920OnTheLongerSide) {
    EXPECT_EQ(cappedSize(3840, 2160), cv::Size(1920, 1080));
    EXPECT_EQ(cappedSize(2160, 3840), cv::Size(1080, 1920));
    EXPECT_EQ(cappedSize(100, 50), cv::Size(100, 50));
    EXPECT_EQ(cappedSize(5000, 1), cv::Size(1920, 1));
}

TEST_F(MovingFiles, ADamagedFileCanNoLongerBeRead) {
    std::ifstream file(path("alpha.webm"), std::ios::binary);
    std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(file), {});
    bytes.resize(300); // the header survives, the pictures do not
    MovingSource source{path("alpha.webm"), std::make_shared<std::vector<uint8_t>>(bytes), true};
    auto player = makePlayer(source);
    EXPECT_TRUE(test::eventually([&] { return !player->problem().empty(); }, 10));
    EXPECT_EQ(player->problem(), "This animation can no longer be read.");
    EXPECT_TRUE(player->frameAt(1000).empty());

    // A file beyond 32 MiB that is gone when its player starts.
    MovingSource gone{path("missing.avi"), nullptr, true};
    auto second = makePlayer(gone);
    EXPECT_TRUE(test::eventually([&] { return !second->problem().empty(); }, 10));
}

TEST_F(MovingFiles, VideosBeyond32MiBPlayFromTheirFile) {
    auto player = playerFor(path("large.avi"));
    cv::Mat picture;
    ASSERT_TRUE(test::eventually([&] { return !(picture = player->frameAt(1000)).empty(); }, 10));
    EXPECT_EQ(picture.size(), cv::Size(640, 480));
}

TEST_F(MovingFiles, TheDecoderKeepsTheAlphaLayerOfAVp9WebM) {
    GraphicContent content;
    std::string message;
    ASSERT_TRUE(loadGraphic(path("alpha.webm"), content, message));
    AnimationDecoder decoder(movingSourceOf(content));
    ASSERT_TRUE(decoder.opened());
    DecodedPicture picture;
    ASSERT_TRUE(decoder.next(picture));
    cv::Vec4b left = picture.picture.at<cv::Vec4b>(45, 20), right = picture.picture.at<cv::Vec4b>(45, 140);
    EXPECT_EQ(left[3], 255);
    EXPECT_NEAR(right[3], 60, 6);
    EXPECT_DOUBLE_EQ(picture.timeMs, 0);
    EXPECT_NEAR(picture.durationMs, 40, 1);
}

namespace {

// The nice values of this process's threads, from /proc.
std::vector<int> threadNiceValues() {
    std::vector<int> values;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::string text = test::fileText(task.path() / "stat");
        size_t close = text.rfind(')'); // the name may hold spaces
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        for (int i = 3; i <= 19 && fields >> field; i++)
            if (i == 19)
                values.push_back(std::stoi(field));
    }
    return values;
}

} // namespace

TEST_F(MovingFiles, PlayersAndBoardViewsRunBelowNormalPriority) {
    errno = 0;
    int own = getpriority(PRIO_PROCESS, id_t(gettid()));
    int lowered = std::min(own + 5, 19);
    auto count = [&] {
        auto values = threadNiceValues();
        return std::count(values.begin(), values.end(), lowered);
    };
    long before = count();
    auto player = playerFor(path("once.gif"));
    EXPECT_TRUE(test::eventually([&] { return count() >= before + 1; }, 5)) << "the decoding thread";
    auto view = makeBoardView(BoardSettings{});
    EXPECT_TRUE(test::eventually([&] { return count() >= before + 2; }, 5)) << "the drawing thread";
}
