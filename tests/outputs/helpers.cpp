// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "tests/outputs/helpers.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <opencv2/imgproc.hpp>

extern char** environ;

namespace vdt::test {

std::shared_ptr<VideoFrame> stillFrame(int width, int height) {
    cv::Mat bgr(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bgr.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(255 * x / width), uchar(255 * y / height), 128);
    cv::rectangle(bgr, cv::Rect(width / 8, height / 8, width / 4, height / 4), cv::Scalar(20, 200, 40), cv::FILLED);
    cv::circle(bgr, cv::Point(width * 2 / 3, height / 2), height / 5, cv::Scalar(30, 30, 230), cv::FILLED);
    cv::putText(bgr, "Verdanta", cv::Point(width / 10, height * 4 / 5), cv::FONT_HERSHEY_SIMPLEX, height / 200.0,
                cv::Scalar(255, 255, 255), std::max(1, height / 120));

    cv::Mat i420;
    cv::cvtColor(bgr, i420, cv::COLOR_BGR2YUV_I420);
    uint8_t* pixels = nullptr;
    auto frame = makeOutputFrame(width, height, &pixels);
    size_t luma = size_t(width) * height;
    std::memcpy(pixels, i420.data, luma);
    const uint8_t* u = i420.data + luma;
    const uint8_t* v = u + luma / 4;
    for (size_t i = 0; i < luma / 4; ++i) {
        pixels[luma + 2 * i] = u[i];
        pixels[luma + 2 * i + 1] = v[i];
    }
    return frame;
}

std::shared_ptr<VideoFrame> withGrain(const VideoFrame& picture, cv::RNG& random) {
    uint8_t* pixels = nullptr;
    auto frame = makeOutputFrame(picture.width, picture.height, &pixels);
    size_t size = size_t(picture.width) * picture.height * 3 / 2;
    std::memcpy(pixels, picture.planes[0], size);
    cv::Mat luma(picture.height, picture.width, CV_8UC1, pixels), grain(luma.size(), CV_8UC1);
    random.fill(grain, cv::RNG::UNIFORM, 0, 64);
    luma += grain;
    return frame;
}

std::shared_ptr<VideoFrame> wovenFrame(int width, int height, FieldOrder fields, int shift) {
    auto frame = stillFrame(width, height);
    frame->fields = fields;
    if (fields == FieldOrder::Progressive)
        return frame;
    // Only the luma moves: a 4:2:0 chroma row serves a line of each field.
    cv::Mat luma(height, width, CV_8UC1, const_cast<uint8_t*>(frame->planes[0]), size_t(frame->strides[0]));
    cv::Mat still = luma.clone();
    for (int y = fields == FieldOrder::TopFirst ? 1 : 0; y < height; y += 2)
        still.row(y).colRange(shift, width).copyTo(luma.row(y).colRange(0, width - shift));
    return frame;
}

void stampNumber(VideoFrame& frame, uint16_t number) {
    auto* luma = const_cast<uint8_t*>(frame.planes[0]);
    int block = frame.width / 16;
    for (int y = 0; y < 16 && y < frame.height; ++y)
        for (int bit = 0; bit < 16; ++bit)
            std::memset(luma + size_t(y) * frame.strides[0] + size_t(bit) * block,
                        (number >> (15 - bit)) & 1 ? 235 : 16, size_t(block));
}

uint16_t readNumber(const uint8_t* row, int width) {
    int block = width / 16;
    uint16_t number = 0;
    for (int bit = 0; bit < 16; ++bit)
        number = uint16_t(number << 1 | (row[bit * block + block / 2] > 128 ? 1 : 0));
    return number;
}

Feeder::Feeder(std::shared_ptr<FrameSlot> slot, int width, int height, bool noisy)
    : slot(std::move(slot)), picture(stillFrame(width, height)), noisy(noisy) {
    thread = std::thread([this] {
        uint64_t number = 0;
        cv::RNG random(7);
        while (!stop) {
            if (paused) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            std::shared_ptr<VideoFrame> copy;
            {
                std::lock_guard lock(mutex);
                copy = this->noisy ? withGrain(*picture, random) : std::make_shared<VideoFrame>(*picture);
            }
            copy->time = nowMs();
            copy->number = ++number;
            if (numbered) {
                uint8_t* pixels = nullptr;
                auto stamped = makeOutputFrame(copy->width, copy->height, &pixels);
                std::memcpy(pixels, copy->planes[0], size_t(copy->width) * copy->height * 3 / 2);
                stamped->time = copy->time;
                stamped->number = copy->number;
                stamped->fields = copy->fields;
                stampNumber(*stamped, uint16_t(number));
                copy = stamped;
            }
            this->slot->put(copy);
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    });
}

Feeder::~Feeder() {
    stop = true;
    thread.join();
}

void Feeder::resize(int width, int height) {
    auto next = stillFrame(width, height);
    std::lock_guard lock(mutex);
    picture = next;
}

void Feeder::weave(FieldOrder fields) {
    std::lock_guard lock(mutex);
    picture = wovenFrame(picture->width, picture->height, fields);
}

Process::Process(std::vector<std::string> arguments) {
    static std::atomic<int> counter{0};
    logPath = "/tmp/vdt-outputs-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".log";
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
}

Process::~Process() {
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    std::remove(logPath.c_str());
}

int Process::wait(double seconds) {
    if (pid <= 0)
        return -1;
    int status = 0;
    double end = nowMs() + seconds * 1000;
    while (nowMs() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
    return -1;
}

bool Process::running() {
    if (pid <= 0)
        return false;
    if (waitpid(pid, nullptr, WNOHANG) != pid)
        return true;
    pid = -1;
    return false;
}

void Process::terminate() {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    wait(5);
}

std::string Process::output() const {
    return fileText(logPath);
}

TempFile::TempFile(const std::string& suffix) {
    static std::atomic<int> counter{0};
    path = "/tmp/vdt-outputs-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + suffix;
}

TempFile::~TempFile() {
    std::remove(path.c_str());
}

std::vector<std::vector<uint8_t>> readRawFrames(const std::string& path, int width, int height) {
    std::ifstream file(path, std::ios::binary);
    size_t size = size_t(width) * height * 3 / 2;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> frame(size);
    while (file.read(reinterpret_cast<char*>(frame.data()), std::streamsize(size)))
        frames.push_back(frame);
    return frames;
}

double psnr(const VideoFrame& sent, const std::vector<uint8_t>& received) {
    size_t size = size_t(sent.width) * sent.height * 3 / 2;
    if (received.size() != size)
        return 0;
    double squared = 0;
    for (size_t i = 0; i < size; ++i) {
        double d = double(sent.planes[0][i]) - received[i];
        squared += d * d;
    }
    double mean = squared / double(size);
    return mean == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mean);
}

std::vector<std::string> ffmpegReader(const std::string& url, int frames, const std::string& file,
                                      const std::vector<std::string>& inputOptions) {
    std::vector<std::string> arguments = {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error"};
    arguments.insert(arguments.end(), inputOptions.begin(), inputOptions.end());
    std::vector<std::string> rest = {"-i",   url,  "-frames:v", std::to_string(frames), "-f", "rawvideo", "-pix_fmt",
                                     "nv12", "-y", file};
    arguments.insert(arguments.end(), rest.begin(), rest.end());
    return arguments;
}

} // namespace vdt::test
