// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Writing and reading a large setup: eight graphics of 1024 × 1024 pictures
// and 120 stored views of 960 × 540 with their masks, as the background save
// and open handle them (text, file with its flushes, reading back).
#include <filesystem>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>
#include <unistd.h>

#include "setup/setup_file.h"
#include "tracking/tracker.h"

namespace {

// A logo-like picture: soft shapes and text over a gradient, with some grain.
cv::Mat graphicPicture(int seed) {
    // Dividing by 4 spreads 0 to 255 over the 1024 pixels in each direction, and the seed sets the
    // third channel, up to 210 for graphic 7.
    cv::Mat picture(1024, 1024, CV_8UC4);
    for (int y = 0; y < picture.rows; y++)
        for (int x = 0; x < picture.cols; x++)
            picture.at<cv::Vec4b>(y, x) = cv::Vec4b(uint8_t(x / 4), uint8_t(y / 4), uint8_t(seed * 30), 255);
    cv::circle(picture, {512, 400}, 300, cv::Scalar(250, 250, 250, 255), cv::FILLED, cv::LINE_AA);
    cv::putText(picture, "LOGO " + std::to_string(seed), {150, 900}, cv::FONT_HERSHEY_DUPLEX, 5,
                cv::Scalar(20, 40, 200, 255), 12, cv::LINE_AA);
    cv::Mat grain(picture.size(), CV_8UC4);
    // The upper bound is exclusive, so the grain is 0 to 7. OpenCV's addition saturates: 250 + 7
    // stays at 255 instead of wrapping, and the alpha remains 255.
    cv::randu(grain, 0, 8);
    return picture + grain;
}

cv::Mat viewPicture(int seed) {
    cv::Mat picture(540, 960, CV_8UC1);
    cv::randu(picture, 0, 255);
    // A kernel size of 0, 0 makes OpenCV derive it from the sigma, which cycles through 1.5, 2.5
    // and 3.5 with the seed.
    cv::GaussianBlur(picture, picture, {0, 0}, 1.5 + seed % 3);
    cv::line(picture, {0, 100 + seed}, {959, 300 + seed}, cv::Scalar(255), 3);
    return picture;
}

const vdt::Setup& largeSetup() {
    // Built on the first call and shared by the benchmarks below. They fetch it ahead of their
    // loops, so making the pictures is not timed.
    static const vdt::Setup setup = [] {
        vdt::Setup made;
        // One graphic in the scene for each of the eight contents added below.
        made.scene.graphics.resize(8);
        for (int i = 0; i < 8; i++) {
            vdt::GraphicContent content;
            content.name = "Graphic " + std::to_string(i);
            content.picture = graphicPicture(i);
            made.contents.push_back(content);
        }
        made.inputChoice = {vdt::InputKind::Demo, "Demo pitch", "", 0};
        made.scan.pictureWidth = 1920;
        made.scan.pictureHeight = 1080;
        for (int i = 0; i < 120; i++) {
            vdt::StoredView view;
            view.picture = viewPicture(i);
            // The comparison gives a mask of the view's own size, 255 where the picture is
            // brighter than 60 and 0 elsewhere.
            view.ground = view.picture > 60;
            // Row by row, a slight shear and a shift that grow with i: view 0 is the identity, and
            // view 100 has a shear of 0.1 and a shift of 300, 150. The determinant is 1
            // throughout, so each matrix can be inverted.
            view.homography = {1, 0.001 * i, 3.0 * i, 0, 1, 1.5 * i, 0, 0, 1};
            made.scan.views.push_back(view);
        }
        return made;
    }();
    return setup;
}

std::string benchPath() {
    // The process id keeps two runs from sharing a file. Writing and reading use the same path,
    // and each removes the file when its loop is done.
    return (std::filesystem::temp_directory_path() / ("vdt-setup-bench-" + std::to_string(getpid()) + ".vdt")).string();
}

void SetupText(benchmark::State& state) {
    const vdt::Setup& setup = largeSetup();
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = vdt::setupText(setup);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["MB"] = double(bytes) / 1e6;
    state.counters["cores"] = std::thread::hardware_concurrency();
}
BENCHMARK(SetupText)->Unit(benchmark::kMillisecond);

void WriteSetupFile(benchmark::State& state) {
    const vdt::Setup& setup = largeSetup();
    std::string path = benchPath();
    for (auto _ : state) {
        // An empty message means success. Each iteration writes over the same path.
        std::string message = vdt::writeSetupFile(setup, path);
        if (!message.empty())
            state.SkipWithError(message.c_str());
    }
    state.counters["MB"] = double(std::filesystem::file_size(path)) / 1e6;
    std::filesystem::remove(path);
}
BENCHMARK(WriteSetupFile)->Unit(benchmark::kMillisecond);

void ReadSetupFile(benchmark::State& state) {
    std::string path = benchPath();
    // Written once ahead of the loop, so only the reading is timed.
    if (!vdt::writeSetupFile(largeSetup(), path).empty()) {
        state.SkipWithError("the setup could not be written");
        return;
    }
    for (auto _ : state) {
        // A fresh setup each time, so nothing from the previous read is reused.
        vdt::Setup read;
        std::string message = vdt::readSetupFile(path, read);
        if (!message.empty())
            state.SkipWithError(message.c_str());
        benchmark::DoNotOptimize(read.contents.data());
    }
    std::filesystem::remove(path);
}
BENCHMARK(ReadSetupFile)->Unit(benchmark::kMillisecond);

// What installing an opened setup's views costs the engine thread: the
// corners of every view are found again (their SIFT features wait for a search).
void RestoreStoredViews(benchmark::State& state) {
    const vdt::FieldMemory& scan = largeSetup().scan;
    for (auto _ : state) {
        // A new tracker per iteration keeps views from adding up; making and destroying it is part
        // of the measured time.
        vdt::Tracker tracker;
        if (!tracker.restoreMemory(scan))
            state.SkipWithError("the views were refused");
    }
}
BENCHMARK(RestoreStoredViews)->Unit(benchmark::kMillisecond);

} // namespace
