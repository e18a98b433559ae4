// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// One 1080p finished frame through the NDI output: its description for the
// runtime (the output's whole conversion, since NV12 goes out as it is) and
// the hand-over from the engine's slot to the runtime, with the stand-in
// runtime of the tests, without a receiver and with one in this process
// (which adds the runtime's NV12 to UYVY conversion and the copy to it).
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "ndi/ndi.h"
#include "outputs/ndi_output.h"
#include "tests/test_files.h"

namespace {

// The stand-in runtime, meeting its receivers in a folder of this run's own.
bool useTestRuntime() {
    static const vdt::test::TempFolder folder("ndi-bench");
    static const bool loaded = [] {
        setenv("VDT_TEST_NDI_DIR", folder.path.c_str(), 1);
        setenv("NDI_RUNTIME_DIR_V6", VDT_TEST_NDI_ROOT "/ok", 1);
        return vdt::loadNdi().loaded;
    }();
    return loaded;
}

std::shared_ptr<vdt::VideoFrame> frame1080p() {
    uint8_t* pixels = nullptr;
    auto frame = vdt::makeOutputFrame(1920, 1080, &pixels);
    std::memset(pixels, 128, size_t(frame->strides[0]) * 1080 * 3 / 2);
    return frame;
}

void NdiDescribeFrame(benchmark::State& state) {
    auto frame = frame1080p();
    for (auto _ : state) {
        vdt::ndi::VideoFrameV2 video = vdt::ndiVideoOf(*frame, {30, 1});
        benchmark::DoNotOptimize(video);
    }
}
BENCHMARK(NdiDescribeFrame);

// From the put into the output's slot to the output having handed it on.
void NdiHandOver(benchmark::State& state) {
    if (!useTestRuntime()) {
        state.SkipWithError("The stand-in NDI runtime did not load.");
        return;
    }
    bool withReceiver = state.range(0) != 0;
    std::string name = "bench " + std::to_string(getpid()) + (withReceiver ? " received" : "");
    vdt::NdiOutput output(name, 30);
    std::atomic<bool> stop{false};
    std::thread draining;
    vdt::NdiLibrary& runtime = vdt::loadNdi();
    void* receiver = nullptr;
    if (withReceiver) {
        std::string fullName = vdt::ndiNetworkName(name);
        vdt::ndi::ReceiverSettings settings;
        settings.source = {fullName.c_str(), nullptr};
        receiver = runtime.calls.recvCreate(&settings);
        draining = std::thread([&] {
            while (!stop.load()) {
                vdt::ndi::VideoFrameV2 video;
                if (runtime.calls.recvCapture(receiver, &video, nullptr, nullptr, 50) == vdt::ndi::frameTypeVideo)
                    runtime.calls.recvFreeVideo(receiver, &video);
            }
        });
    }
    auto frame = frame1080p();
    auto handOver = [&] {
        int sent = output.sentCount.load();
        frame->time = vdt::nowMs();
        output.slot->put(frame);
        while (output.sentCount.load() == sent)
            std::this_thread::yield();
    };
    // Until the sender runs and, with a receiver, is connected.
    for (int i = 0; i < 200 && (withReceiver ? !output.isSending() : output.sentCount.load() < 3); i++)
        handOver();
    for (auto _ : state)
        handOver();
    state.SetLabel(output.statusText());
    stop.store(true);
    if (draining.joinable())
        draining.join();
    if (receiver)
        runtime.calls.recvDestroy(receiver);
}
BENCHMARK(NdiHandOver)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
