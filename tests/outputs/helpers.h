// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Shared by the output tests: a still NV12 test picture, a thread that feeds
// an output's slot like the engine does, and real client programs.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frame/frame.h"
#include "tests/shared_helpers.h"
#include "tests/test_files.h"

namespace vdt::test {

// A still picture with edges, gradients and colour, as NV12.
std::shared_ptr<VideoFrame> stillFrame(int width, int height);

// Two fields woven into one frame, as a camera panning between them gives: the
// still picture on the lines of the field that came first, and the same picture
// `shift` pixels to the left on the other field's lines. `fields` is set on the
// frame; Progressive gives the still picture.
std::shared_ptr<VideoFrame> wovenFrame(int width, int height, FieldOrder fields, int shift = 8);

// The running number in a frame's top 16 luma rows: 16 blocks across, white
// for a set bit, most significant first; and read back from one row of grey
// pixels of the same width.
void stampNumber(VideoFrame& frame, uint16_t number);
uint16_t readNumber(const uint8_t* row, int width);

// Puts a fresh copy of the current picture into `slot` 25 times a second,
// stamped with the time and a running number.
class Feeder {
public:
    // A noisy feeder draws fresh grain into every frame, so that no two
    // pictures compress alike.
    Feeder(std::shared_ptr<FrameSlot> slot, int width, int height, bool noisy = false);
    ~Feeder();
    void resize(int width, int height);
    // From now on the pictures are woven from two fields in this order (or
    // the still picture again, for Progressive).
    void weave(FieldOrder fields);
    // From now on each picture carries its running number (stampNumber).
    void stampNumbers() { numbered = true; }
    // While paused nothing is put into the slot, as when the input is lost.
    void pause(bool paused) { this->paused = paused; }

private:
    std::shared_ptr<FrameSlot> slot;
    std::mutex mutex;
    std::shared_ptr<VideoFrame> picture;
    bool noisy;
    std::atomic<bool> paused{false};
    std::atomic<bool> numbered{false};
    std::atomic<bool> stop{false};
    std::thread thread;
};

// A program run without a shell; its standard output and error go to files.
class Process {
public:
    explicit Process(std::vector<std::string> arguments);
    ~Process(); // kills it when it still runs
    // Waits for the exit up to `seconds`; the exit code, or -1 when it was killed.
    int wait(double seconds);
    bool running();
    // Asks it to end (SIGTERM), so that it can clean up, and waits for it.
    void terminate();
    std::string output() const; // standard output and error

private:
    int pid = -1;
    std::string logPath;
};

// A temporary file name in the build tree, removed by the destructor.
struct TempFile {
    explicit TempFile(const std::string& suffix);
    ~TempFile();
    std::string path;
};

// Raw NV12 frames of a file written by ffmpeg's rawvideo muxer.
std::vector<std::vector<uint8_t>> readRawFrames(const std::string& path, int width, int height);

// PSNR of a received NV12 frame against the frame that was sent, in dB.
double psnr(const VideoFrame& sent, const std::vector<uint8_t>& received);

// ffmpeg reading `frames` frames from `url` into `file` as raw NV12.
std::vector<std::string> ffmpegReader(const std::string& url, int frames, const std::string& file,
                                      const std::vector<std::string>& inputOptions = {});

} // namespace vdt::test
