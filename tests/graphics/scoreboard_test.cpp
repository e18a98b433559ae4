// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The match clock's arithmetic and texts, the drawn board, and the view's
// redrawing on its own thread.
#include <chrono>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "frame/frame.h"
#include "graphics/scoreboard.h"
#include "tests/shared_helpers.h"

using namespace vdt;

// Checks the scoreboard from the clock's numbers up to the live view. A clock keeps a value in
// milliseconds and the moment that value was true, so the shown time is worked out from the
// current moment and not counted in steps; the clock tests can therefore pass invented moments and
// need no waiting. The board tests draw one picture and examine its size and pixels. The view
// tests run in real time, and frameAt gives out a new picture once and an empty one otherwise.
TEST(MatchClock, TextsOfTheShownSeconds) {
    struct Case {
        bool running, down;
        double value, since, now;
        const char* text;
    } cases[] = {
        {false, false, 0, 0, 5000, "00:00"},       // stopped: no time passes
        {true, false, 0, 1000, 1999, "00:00"},     // counting up from 0 shows 00:00 for the first second
        {true, false, 0, 1000, 2000, "00:01"},     //
        {true, false, 5999000, 0, 1000, "100:00"}, // 99:59 becomes 100:00
        {true, true, 3000, 0, 0, "00:03"},         //
        {true, true, 3000, 0, 1, "00:03"},         // counting down rounds up
        {true, true, 3000, 0, 1000, "00:02"},      //
        {true, true, 3000, 0, 9000, "00:00"},      // and stops at 00:00
        {false, true, 2700000, 0, 99999, "45:00"}, //
        {true, false, 60000, 5000, 4000, "01:00"}, // a clock started later has not moved
    };
    // Counting up drops a part of a second and counting down rounds it up, so 2999 ms left still
    // reads 00:03. 5999000 + 1000 ms is 6000 seconds, shown as 100:00 because minutes do not turn
    // into hours.
    for (const Case& c : cases) {
        MatchClock clock{c.running, c.down, c.value, c.since};
        EXPECT_EQ(clockText(clock, c.now), c.text) << c.value << " at " << c.now;
    }
    EXPECT_DOUBLE_EQ(clockValue({true, true, 3000, 0}, 9000), 0);
}

TEST(MatchClock, TypedTimes) {
    struct Case {
        const char* text;
        double ms;
    } cases[] = {
        {"45", 2700000}, {"45:00", 2700000}, {"7 : 5", 425000}, {" 0:59", 59000}, {"999:59", 59999000}, {"45:60", -1},
        {"1000:00", -1}, {"45:00x", -1},     {"4x5", -1},       {"", -1},         {"-1:00", -1},        {"45:", -1},
    };
    // A number alone is minutes, so 45 gives 45 * 60000 ms, while "7 : 5" is 7 * 60 + 5 = 425
    // seconds. Refused text gives -1, which no accepted time can equal. Seconds end at 59 and
    // minutes at 999.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(parseClock(c.text), c.ms) << '"' << c.text << '"';
}

TEST(MatchClock, PanelEditsKeepWhatTheClockShows) {
    MatchClock clock;
    startClock(clock, 1000);
    EXPECT_EQ(clockText(clock, 4500), "00:03");
    countDown(clock, true, 4500); // frozen at 3.5 s, then down
    EXPECT_TRUE(clock.countDown);
    EXPECT_DOUBLE_EQ(clock.valueMs, 3500);
    EXPECT_TRUE(clock.running);
    // The clock now measures from 4500, so 3000 of its 3500 ms are left here and 2000 at the stop.
    EXPECT_EQ(clockText(clock, 5000), "00:03");
    stopClock(clock, 6000);
    EXPECT_FALSE(clock.running);
    EXPECT_DOUBLE_EQ(clock.valueMs, 2000);
    // Setting a time does not start a stopped clock: had it run on from 7000, it would read 43:28
    // at 99999.
    setClock(clock, parseClock("45:00"), 7000);
    EXPECT_EQ(clockText(clock, 99999), "45:00");

    int32_t score = 0;
    changeScore(score, -1);
    EXPECT_EQ(score, 0);
    score = 998;
    changeScore(score, +1);
    changeScore(score, +1);
    EXPECT_EQ(score, 999);
}

TEST(Board, BothShapesHaveTheirSizesWithAndWithoutTheClock) {
    struct Case {
        int shape;
        bool clock;
        int width, height;
    } cases[] = {{0, true, 1610, 150}, {0, false, 1270, 150}, {1, true, 1000, 570}, {1, false, 1000, 420}};
    for (const Case& c : cases) {
        BoardSettings board;
        board.shape = c.shape;
        board.showClock = c.clock;
        cv::Mat picture = drawBoard(board, 0);
        ASSERT_FALSE(picture.empty());
        EXPECT_EQ(picture.size(), cv::Size(c.width, c.height));
        EXPECT_EQ(picture.type(), CV_8UC4);
        EXPECT_EQ(picture.at<cv::Vec4b>(0, 0)[3], 0) << "outside the rounded corner";
        // In shape 0 the clock adds 340 columns and the home row stays at half of 150. In shape 1
        // it adds 150 rows above the teams, which moves the row read here from 100 to 250.
        int homeRow = c.shape == 0 ? 75 : (c.clock ? 150 : 0) + 100;
        EXPECT_EQ(picture.at<cv::Vec4b>(homeRow, 10), cv::Vec4b(0x3C, 0x32, 0xD6, 255)) << "home colour";
    }
}

namespace {

// The columns of a band of rows in which text in the light colour was drawn.
std::pair<int, int> lightColumns(const cv::Mat& picture, int top, int bottom, int left, int right) {
    // Both stay at -1 when no light pixel is found. The right and bottom limits are not searched
    // themselves.
    int first = -1, last = -1;
    for (int x = left; x < right; x++)
        for (int y = top; y < bottom; y++) {
            cv::Vec4b p = picture.at<cv::Vec4b>(y, x);
            if (p[3] == 255 && p[0] > 200 && p[1] > 200 && p[2] > 200) {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
        }
    return {first, last};
}

} // namespace

TEST(Board, ALongTeamNameIsShrunkIntoItsBox) {
    BoardSettings board;
    board.homeName = "ATHLETIC CLUB OF THE NORTHERN HILLS";
    cv::Mat picture = drawBoard(board, 0);
    ASSERT_FALSE(picture.empty());
    // The columns searched, 22 to 449, reach past both sides of the box, so letters drawn outside
    // it would be found.
    auto [first, last] = lightColumns(picture, 0, 150, 22, 450);
    ASSERT_GE(first, 0);
    EXPECT_GE(first, 40);
    EXPECT_LE(last, 430) << "kept inside its box";
    EXPECT_GT(last - first, 330) << "shrunk to fill the box, not cut off";

    // Shrinking stops at size 8: a name far too long is clipped at the box.
    board.homeName = std::string(300, 'W');
    picture = drawBoard(board, 0);
    auto clipped = lightColumns(picture, 0, 150, 22, 450);
    EXPECT_LE(clipped.second, 430);
    EXPECT_LE(clipped.first, 42);
}

TEST(Board, PartlyCoveredPixelsKeepTheirColour) {
    cv::Mat pixels(1, 3, CV_8UC4);
    // The full colour is the stored value times 255 / alpha, so 64 * 255 / 128 = 127.5 becomes
    // 128. An alpha of 0 cannot be divided by, and that pixel stays as it was.
    pixels.at<cv::Vec4b>(0, 0) = {64, 32, 0, 128};
    pixels.at<cv::Vec4b>(0, 1) = {9, 9, 9, 0};
    pixels.at<cv::Vec4b>(0, 2) = {200, 100, 50, 255};
    unpremultiply(pixels);
    EXPECT_EQ(pixels.at<cv::Vec4b>(0, 0), cv::Vec4b(128, 64, 0, 128));
    EXPECT_EQ(pixels.at<cv::Vec4b>(0, 1), cv::Vec4b(9, 9, 9, 0));
    EXPECT_EQ(pixels.at<cv::Vec4b>(0, 2), cv::Vec4b(200, 100, 50, 255));

    // The board's rounded corner over the light clock box keeps the box's colour.
    cv::Mat picture = drawBoard(BoardSettings{}, 0);
    int edges = 0;
    for (int y = 0; y < 8; y++)
        for (int x = 1580; x < 1610; x++) {
            cv::Vec4b p = picture.at<cv::Vec4b>(y, x);
            // In fainter pixels one step of the stored value is worth more than 255 / 41, about 6,
            // or close to it after the division, so rounding could use up much of the tolerance.
            // Solid pixels are no edge.
            if (p[3] <= 40 || p[3] == 255)
                continue;
            edges++;
            EXPECT_NEAR(p[0], 250, 6);
            EXPECT_NEAR(p[1], 247, 6);
            EXPECT_NEAR(p[2], 245, 6);
        }
    EXPECT_GT(edges, 0);
}

TEST(BoardView, CountingDownFromThreeShowsEachSecondThenStops) {
    BoardSettings board;
    board.clock = {true, true, 3000, nowMs()};
    auto view = makeBoardView(board);
    std::vector<double> handedAt;
    // The loop goes on 1.3 seconds past zero, so that a picture drawn after the clock ran out
    // would be counted.
    double end = nowMs() + 4300;
    while (nowMs() < end) {
        double now = nowMs();
        if (!view->frameAt(now).empty())
            handedAt.push_back(now - board.clock.sinceMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // 00:03 at once, then 00:02, 00:01 and 00:00 each at its second.
    ASSERT_EQ(handedAt.size(), 4u);
    // The first picture is left out, as its moment depends on how soon the thread gets to draw.
    for (int k = 1; k < 4; k++)
        EXPECT_NEAR(handedAt[size_t(k)], 1000.0 * k, 50) << "second " << k;
    BoardStatistics statistics = boardStatistics(*view);
    EXPECT_EQ(statistics.pictures, 4u) << "no drawing once the clock has run out";
    EXPECT_EQ(statistics.timedPictures, 3u);
}

TEST(BoardView, DrawsAgainOnlyWhenTheSettingsChange) {
    BoardSettings board;
    auto view = makeBoardView(board);
    cv::Mat picture;
    // The picture has to be kept inside the condition, because asking again would give an empty
    // one.
    ASSERT_TRUE(test::eventually([&] { return !(picture = view->frameAt(nowMs())).empty(); }, 5));
    EXPECT_EQ(picture.cols, 1610);
    EXPECT_TRUE(view->frameAt(nowMs()).empty()) << "each picture is handed out once";
    view->show(board);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(view->frameAt(nowMs()).empty()) << "the same settings draw nothing";
    board.showClock = false;
    view->show(board);
    ASSERT_TRUE(test::eventually([&] { return !(picture = view->frameAt(nowMs())).empty(); }, 5));
    EXPECT_EQ(picture.cols, 1270);
}

TEST(BoardView, AClockBeyondAnyNumberDoesNotKeepItDrawing) {
    BoardSettings board;
    // Infinity plus the time passed is still infinity, so no next second can be worked out from
    // it. The view must draw once and then rest.
    board.clock = {true, false, std::numeric_limits<double>::infinity(), nowMs()};
    auto view = makeBoardView(board);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(boardStatistics(*view).pictures, 1u);
}
