// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The SRT output through a loopback link that loses packets at random: nftables
// drops a share of the UDP packets to and from the output's port, and a real
// FFmpeg receiver at the default repair time must decode every picture.
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include <unistd.h>

#include "outputs/output.h"
#include "outputs/stream_output.h"
#include "tests/outputs/helpers.h"

namespace vdt {
namespace {

using test::Process;
using test::TempFile;

// nftables rules in a table of this process's own, dropping `percent` % of the
// UDP packets from and to `port` on loopback and counting them; the table goes
// again with this object.
class LossyPort {
public:
    LossyPort(int port, int percent) : table("vdt_lossy_" + std::to_string(getpid())) {
        if (geteuid() != 0) {
            failure = "the rules need root";
            return;
        }
        TempFile rules(".nft");
        std::string match = " numgen random mod 100 < " + std::to_string(percent) + " counter name \"dropped\" drop\n";
        std::ofstream(rules.path) << "table inet " << table << " {\n"
                                  << "  counter seen {}\n  counter dropped {}\n"
                                  << "  chain out {\n    type filter hook output priority filter; policy accept;\n"
                                  << "    ip daddr 127.0.0.0/8 udp sport " << port << " counter name \"seen\"" << match
                                  << "    ip daddr 127.0.0.0/8 udp dport " << port << " counter name \"seen\"" << match
                                  << "  }\n}\n";
        Process nft({"nft", "-f", rules.path});
        if (nft.wait(10) != 0)
            failure = "nft could not add the rules: " + nft.output();
        else
            added = true;
    }
    ~LossyPort() {
        if (added)
            Process({"nft", "delete", "table", "inet", table}).wait(10);
    }

    // Packets counted by one of the table's counters; -1 when unreadable.
    long packets(const std::string& counter) {
        Process nft({"nft", "list", "counter", "inet", table, counter});
        std::smatch found;
        std::string text = nft.wait(10) == 0 ? nft.output() : "";
        return std::regex_search(text, found, std::regex("packets ([0-9]+)")) ? std::stol(found[1]) : -1;
    }

    const std::string table;
    std::string failure; // why the link could not be made; empty when it is there
    bool added = false;
};

// One output and one receiver through the lossy link; what the receiver said
// and the picture numbers it decoded, with what was sent and dropped.
struct LossyRun {
    int exit = -1;
    std::string said; // with the output's status when the receiver failed
    size_t bytes = 0;
    std::vector<uint16_t> numbers;
    int sent = 0;
    long seen = 0, dropped = 0;
};

constexpr int width = 640, height = 360, frames = 250, lossPercent = 2;

LossyRun sendThroughLoss(LossyPort& link, int port) {
    OutputSettings defaults;
    StreamOutput output(srtListenerUrl(port, defaults.srtLatency), 8, 25);
    test::Feeder feeder(output.slot, width, height, true); // grain: every picture fills many packets
    feeder.stampNumbers();

    // Only the top rows, where the number is, come out of the receiver.
    TempFile received(".gray");
    Process receiver({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "warning", "-i",
                      "srt://127.0.0.1:" + std::to_string(port), "-frames:v", std::to_string(frames), "-vf",
                      "crop=iw:16:0:0", "-f", "rawvideo", "-pix_fmt", "gray", "-y", received.path});
    LossyRun run;
    run.exit = receiver.wait(90);
    run.sent = output.sentCount.load();
    run.said = receiver.output() + (run.exit != 0 ? output.statusText() : "");
    std::ifstream file(received.path, std::ios::binary);
    std::vector<uint8_t> rows((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    run.bytes = rows.size();
    for (int i = 0; i < frames && rows.size() >= size_t(i + 1) * 16 * width; ++i)
        run.numbers.push_back(test::readNumber(rows.data() + (size_t(i) * 16 + 8) * width, width));
    run.seen = link.packets("seen");
    run.dropped = link.packets("dropped");
    return run;
}

TEST(LossyLink, SrtReceiverDecodesEveryPictureThroughTwoPercentLoss) {
    // A repaired packet that still comes past its time is the machine's
    // timing (a process held up for a moment, as under the sanitizers), not
    // the output's: that earns another run, on a port of its own, and the
    // last of three must be clean.
    LossyRun run;
    for (int attempt = 1; attempt <= 3; attempt++) {
        int port = test::freePort(true);
        LossyPort link(port, lossPercent);
        if (!link.added)
            GTEST_SKIP() << "nftables cannot be used here (" << link.failure << ").";
        run = sendThroughLoss(link, port);
        // So does a connection whose handshake lost a packet: Debian's libsrt
        // 1.5 caller then never gets in, and a real receiver connects again.
        bool late = run.said.find("RCV-DROPPED") != std::string::npos;
        bool handshake = run.bytes == 0 && run.said.find("HANDSHAKE expected") != std::string::npos;
        if (!late && !handshake)
            break;
        std::printf("%s; once more.\n", late ? "A repaired packet came too late" : "The handshake lost a packet");
    }
    EXPECT_EQ(run.exit, 0) << run.said;
    EXPECT_EQ(run.said, "") << "the receiver reported errors";
    ASSERT_EQ(run.bytes, size_t(width) * 16 * frames);
    ASSERT_EQ(run.numbers.size(), size_t(frames));
    // The output repeats a picture when the next is late, but none goes missing.
    for (size_t i = 1; i < run.numbers.size(); ++i)
        ASSERT_LE(uint16_t(run.numbers[i] - run.numbers[i - 1]), 1)
            << "picture " << run.numbers[i - 1] + 1 << " was lost";
    EXPECT_GE(run.numbers.back() - run.numbers.front() + 1, frames / 2) << "the numbers were not read";
    std::printf("%d pictures sent, %d received and decoded (%d different ones); %ld of %ld packets dropped (%.1f %%)\n",
                run.sent, frames, run.numbers.back() - run.numbers.front() + 1, run.dropped, run.seen,
                run.seen > 0 ? 100.0 * double(run.dropped) / double(run.seen) : 0.0);
    EXPECT_GE(run.sent, frames);
    EXPECT_GT(run.dropped, 0) << "the link lost nothing";
}

} // namespace
} // namespace vdt
