// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// On air through a hold of the picture: a real SRT receiver's pictures keep
// the scoreboard and a screen logo from the operator's session on the demo.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <opencv2/imgcodecs.hpp>

#include "graphics/scoreboard.h"
#include "session/input_choices.h"
#include "session/operator_session.h"
#include "tests/outputs/helpers.h"

using namespace vdt;

namespace {

constexpr int width = 320, height = 180; // as the receiver scales the pictures
const cv::Vec3b logoColour(0, 220, 255); // BGR

// The share of a BGR picture's pixels in `area` near `colour`.
double shareNear(const cv::Mat& picture, cv::Rect area, cv::Vec3b colour) {
    int near = 0;
    for (int y = area.y; y < area.y + area.height; y++)
        for (int x = area.x; x < area.x + area.width; x++) {
            cv::Vec3b p = picture.at<cv::Vec3b>(y, x);
            near += std::abs(p[0] - colour[0]) + std::abs(p[1] - colour[1]) + std::abs(p[2] - colour[2]) < 90;
        }
    return double(near) / area.area();
}

// Where a screen graphic of that picture size lies in the received pictures.
cv::Rect onScreen(const GraphicSettings& g, cv::Size picture) {
    double w = g.screenWidth * width, h = w * picture.height / picture.width;
    return {int(g.screenX * width - w / 2), int(g.screenY * height - h / 2), int(w), int(h)};
}

// Steps the session every 5 ms for `ms`.
void stepFor(OperatorSession& app, double ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(ms);
    while (std::chrono::steady_clock::now() < end) {
        app.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

TEST(HeldOnAir, AReceiverKeepsTheScoreboardAndTheLogoThroughAHold) {
    OperatorSession app;
    app.startInput(demoChoice());
    ASSERT_TRUE(test::eventually(
        [&] {
            app.step();
            return app.status().hasVideo;
        },
        60));

    app.addBoard();
    size_t board = app.graphics().contents.size() - 1;
    ASSERT_TRUE(app.graphics().contents[board].isBoard) << app.graphics().graphicMessage;

    test::TempFile logoFile(".png");
    ASSERT_TRUE(cv::imwrite(logoFile.path, cv::Mat(48, 48, CV_8UC3, cv::Scalar(logoColour))));
    ASSERT_TRUE(app.openFile(logoFile.path)) << app.graphics().graphicMessage;
    size_t logo = app.graphics().contents.size() - 1;
    GraphicSettings logoSettings = app.scene().graphics[logo];
    logoSettings.onScreen = true;
    logoSettings.screenX = 0.85f;
    logoSettings.screenY = 0.2f;
    logoSettings.screenWidth = 0.1f;
    logoSettings.look.strength = 1;
    logoSettings.look.playersInFront = false;
    app.changeGraphic(logo, logoSettings);

    OutputSettings outputs = typedOutputSettings(app.outputPanel());
    outputs.srtPort = test::freePort(true);
    app.changeOutputSettings(outputs);
    app.startStreamOutput(srtOutput);
    ASSERT_TRUE(app.streamOutput(srtOutput)) << app.message();
    stepFor(app, 2000); // past the graphics' fade in

    test::TempFile received(".bgr");
    test::Process receiver({"ffmpeg", "-nostdin", "-loglevel", "error", "-i",
                            "srt://127.0.0.1:" + std::to_string(outputs.srtPort), "-vf",
                            "scale=" + std::to_string(width) + ":" + std::to_string(height), "-pix_fmt", "bgr24", "-f",
                            "rawvideo", "-y", received.path});
    const auto pictureBytes = uintmax_t(width) * height * 3;
    auto pictures = [&] {
        std::error_code error;
        auto size = std::filesystem::file_size(received.path, error);
        return error ? uintmax_t(0) : size / pictureBytes;
    };
    ASSERT_TRUE(test::eventually(
        [&] {
            app.step();
            return pictures() > 0 || !receiver.running();
        },
        30))
        << receiver.output();
    ASSERT_TRUE(receiver.running()) << receiver.output();

    app.setHoldPicture(true);
    ASSERT_TRUE(test::eventually(
        [&] {
            app.step();
            return app.status().held;
        },
        10));
    uintmax_t holdFrom = pictures();
    stepFor(app, 5000);
    uintmax_t holdTo = pictures();
    app.setHoldPicture(false);
    stepFor(app, 1000);
    receiver.terminate();
    ASSERT_GT(holdTo, holdFrom) << "nothing came during the hold: " << receiver.output();

    cv::Rect boardArea = onScreen(app.scene().graphics[board], boardSize(BoardSettings{}));
    cv::Rect logoArea = onScreen(app.scene().graphics[logo], {48, 48});
    // The logo's middle, away from its softened edges.
    logoArea = {logoArea.x + logoArea.width / 4, logoArea.y + logoArea.height / 4, logoArea.width / 2,
                logoArea.height / 2};
    cv::Rect whole(0, 0, width, height);
    ASSERT_EQ(boardArea & whole, boardArea);
    ASSERT_EQ(logoArea & whole, logoArea);
    FILE* file = std::fopen(received.path.c_str(), "rb");
    ASSERT_TRUE(file);
    cv::Mat picture(height, width, CV_8UC3);
    for (uintmax_t n = 0; std::fread(picture.data, pictureBytes, 1, file) == 1; n++) {
        bool inHold = n >= holdFrom && n < holdTo;
        EXPECT_GT(shareNear(picture, boardArea, {20, 20, 20}), 0.5)
            << boardArea << "picture " << n << (inHold ? " of the hold" : "") << " has no scoreboard";
        EXPECT_GT(shareNear(picture, logoArea, logoColour), 0.9)
            << "picture " << n << (inHold ? " of the hold" : "") << " has no logo";
    }
    std::fclose(file);
}
