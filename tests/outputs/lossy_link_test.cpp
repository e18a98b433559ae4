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

TEST(LossyLink, SrtReceiverDecodesEveryPictureThroughTwoPercentLoss) {
    constexpr int width = 640, height = 360, frames = 250, lossPercent = 2;
    int port = test::freePort(true);
    LossyPort link(port, lossPercent);
    if (!link.added)
        GTEST_SKIP() << "nftables cannot be used here (" << link.failure << ").";

    OutputSettings defaults;
    StreamOutput output(srtListenerUrl(port, defaults.srtLatency), 8, 25);
    test::Feeder feeder(output.slot, width, height, true); // grain: every picture fills many packets
    feeder.stampNumbers();

    // Only the top rows, where the number is, come out of the receiver.
    TempFile received(".gray");
    Process receiver({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "warning", "-i",
                      "srt://127.0.0.1:" + std::to_string(port), "-frames:v", std::to_string(frames), "-vf",
                      "crop=iw:16:0:0", "-f", "rawvideo", "-pix_fmt", "gray", "-y", received.path});
    ASSERT_EQ(receiver.wait(90), 0) << receiver.output() << output.statusText();
    int sent = output.sentCount.load();
    EXPECT_EQ(receiver.output(), "") << "the receiver reported errors";

    std::ifstream file(received.path, std::ios::binary);
    std::vector<uint8_t> rows((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_EQ(rows.size(), size_t(width) * 16 * frames);
    std::vector<uint16_t> numbers;
    for (int i = 0; i < frames; ++i)
        numbers.push_back(test::readNumber(rows.data() + (size_t(i) * 16 + 8) * width, width));
    // The output repeats a picture when the next is late, but none goes missing.
    for (size_t i = 1; i < numbers.size(); ++i)
        ASSERT_LE(uint16_t(numbers[i] - numbers[i - 1]), 1) << "picture " << numbers[i - 1] + 1 << " was lost";
    EXPECT_GE(numbers.back() - numbers.front() + 1, frames / 2) << "the numbers were not read";
    long seen = link.packets("seen"), dropped = link.packets("dropped");
    std::printf("%d pictures sent, %d received and decoded (%d different ones); %ld of %ld packets dropped (%.1f %%)\n",
                sent, frames, numbers.back() - numbers.front() + 1, dropped, seen,
                seen > 0 ? 100.0 * double(dropped) / double(seen) : 0.0);
    EXPECT_GE(sent, frames);
    EXPECT_GT(dropped, 0) << "the link lost nothing";
}

} // namespace
} // namespace vdt
