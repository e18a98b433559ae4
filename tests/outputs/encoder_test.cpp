// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "frame/log.h"
#include "outputs/encoder.h"
#include "tests/outputs/helpers.h"

namespace vdt {
namespace {

// The rows pin the choices that are easy to break: 24.5 lies 0.5 from both 24 and 25 and must give
// 24, values outside the range go to the end rates (1 and -5 to 24000/1001, 240 to 60), and NaN,
// which no comparison can place, must give 25.
TEST(NearestFrameRate, PicksTheNearestBroadcastRateAndTheEarlierOnATie) {
    struct Case {
        double rate;
        int num, den;
    } cases[] = {
        {29.97, 30000, 1001}, {26, 25, 1},  {24.5, 24, 1},         {25, 25, 1},       {59.94, 60000, 1001},
        {1, 24000, 1001},     {240, 60, 1}, {std::nan(""), 25, 1}, {-5, 24000, 1001}, {50.2, 50, 1},
    };
    for (const Case& c : cases) {
        Fraction f = nearestFrameRate(c.rate);
        EXPECT_EQ(f.num, c.num) << c.rate;
        EXPECT_EQ(f.den, c.den) << c.rate;
    }
}

// Each call changes the encoder's state, so the expected values hold only in this order. The first
// call gives 0 whatever its time; a later one gives the milliseconds since then times 90, so 40 ms
// is 3600, or the last value plus one if that is not larger.
TEST(NextPts, FollowsSendingTimesAt90kHzAndAlwaysIncreases) {
    Encoder encoder;
    EXPECT_EQ(nextPts(encoder, 1000), 0);
    EXPECT_EQ(nextPts(encoder, 1040), 3600);
    EXPECT_EQ(nextPts(encoder, 1040), 3601); // the same moment
    EXPECT_EQ(nextPts(encoder, 1030), 3602); // a clock that went back
    // 100.5 ms after the first call is 100.5 * 90 = 9045: the two steps of one tick above leave no
    // lasting shift.
    EXPECT_EQ(nextPts(encoder, 1100.5), 9045);
}

// Encodes, then decodes with FFmpeg's own decoder.
class EncoderRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        decoder = avcodec_alloc_context3(codec);
        // A failure here skips the test's body, but TearDown still runs; FFmpeg's free functions
        // accept the frame pointer that is still null then.
        ASSERT_EQ(avcodec_open2(decoder, codec, nullptr), 0);
        decoded = av_frame_alloc();
    }
    void TearDown() override {
        av_frame_free(&decoded);
        avcodec_free_context(&decoder);
    }
    // Hands the packet to the decoder and keeps every picture that comes out as NV12.
    bool decode(AVPacket* packet) {
        // Noted before decoding, one entry per packet, while the picture lists grow by one per
        // decoded picture. The same index fits both only as long as each packet yields one
        // picture.
        keyPackets.push_back((packet->flags & AV_PKT_FLAG_KEY) != 0);
        pts.push_back(packet->pts);
        if (avcodec_send_packet(decoder, packet) < 0)
            return false;
        // One packet may give no picture or several, so the decoder is drained until it has none
        // left. It reuses the frame on each call, which is why the pixels are copied out.
        while (avcodec_receive_frame(decoder, decoded) == 0) {
            // NV12 takes one and a half bytes per pixel: 640x360 is 230400 bytes of luma and
            // 115200 of chroma. The copy assumes the decoder gives planar 8-bit 4:2:0 with even
            // sides.
            std::vector<uint8_t> nv12(size_t(decoded->width) * decoded->height * 3 / 2);
            // Rows are copied one at a time because linesize may be larger than the width.
            for (int y = 0; y < decoded->height; ++y)
                std::memcpy(&nv12[size_t(y) * decoded->width], decoded->data[0] + y * decoded->linesize[0],
                            size_t(decoded->width));
            uint8_t* chroma = nv12.data() + size_t(decoded->width) * decoded->height;
            for (int y = 0; y < decoded->height / 2; ++y)
                for (int x = 0; x < decoded->width / 2; ++x) {
                    // The decoder's separate U and V planes are interleaved here. A chroma row is
                    // as long as a luma row, so at width 640, y = 1 and x = 3 put U at byte 646
                    // and V at 647.
                    chroma[y * decoded->width + 2 * x] = decoded->data[1][y * decoded->linesize[1] + x];
                    chroma[y * decoded->width + 2 * x + 1] = decoded->data[2][y * decoded->linesize[2] + x];
                }
            pictures.push_back(std::move(nv12));
            colourSpaces.push_back(decoded->colorspace);
            interlaced.push_back(decoded->interlaced_frame != 0);
            topFieldFirst.push_back(decoded->top_field_first != 0);
        }
        return true;
    }

    AVCodecContext* decoder = nullptr;
    AVFrame* decoded = nullptr;
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<int> colourSpaces;
    std::vector<bool> interlaced, topFieldFirst;
    std::vector<bool> keyPackets;
    std::vector<int64_t> pts;
};

TEST_F(EncoderRoundTrip, SoftwareEncoderIsChosenHereAndKeepsThePicture) {
    Encoder encoder;
    ASSERT_TRUE(openEncoder(encoder, 640, 360, false, 25, 12, false));
    EXPECT_EQ(encoder.label, "software encoder");
    EXPECT_TRUE(encoder.software);
    EXPECT_EQ(encoder.context->pix_fmt, AV_PIX_FMT_YUV420P);
    // One second at 25 frames a second. Frame 10 of the loop below falls inside the first group,
    // so a key packet there comes from the request and not from the interval.
    EXPECT_EQ(encoder.context->gop_size, 25);
    EXPECT_EQ(encoder.context->max_b_frames, 0);
    // 2400000 bits, a fifth of a second at 12 Mbit/s.
    EXPECT_EQ(encoder.context->rc_buffer_size, 12000000 / 5);

    auto sent = test::stillFrame(640, 360);
    auto consume = [this](AVPacket* packet) { return decode(packet); };
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(encodeFrame(encoder, *sent, 1000 + 40.0 * i, i == 0 || i == 10, consume));
    ASSERT_FALSE(pictures.empty());
    // No B-frames and zero latency: every frame comes out at once.
    EXPECT_EQ(pictures.size(), 30u);
    // The coding is lossy, so the pictures are held to a quality floor and not compared byte for
    // byte.
    for (auto& picture : pictures)
        EXPECT_GT(test::psnr(*sent, picture), 30);
    EXPECT_EQ(colourSpaces[0], AVCOL_SPC_SMPTE170M);
    // Stops the test before the fixed indexes below could read past the end.
    ASSERT_GE(keyPackets.size(), 11u);
    EXPECT_TRUE(keyPackets[0]);
    EXPECT_TRUE(keyPackets[10]); // forced
    // Shows that the encoder does not simply make every packet a key one.
    EXPECT_FALSE(keyPackets[5]);
    EXPECT_EQ(pts[1], 3600);
}

TEST_F(EncoderRoundTrip, Bt709FrameCarriesItsMatrix) {
    Encoder encoder;
    ASSERT_TRUE(openEncoder(encoder, 1280, 720, true, 50, 8, false));
    auto sent = test::stillFrame(1280, 720);
    // The encoder was opened for BT.709, so the helper's frame has to be marked the same for the
    // matrix check to mean anything.
    ASSERT_TRUE(sent->bt709);
    ASSERT_TRUE(encodeFrame(encoder, *sent, nowMs(), true, [this](AVPacket* packet) { return decode(packet); }));
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(colourSpaces[0], AVCOL_SPC_BT709);
    EXPECT_GT(test::psnr(*sent, pictures[0]), 30);
}

TEST_F(EncoderRoundTrip, WovenFramesAreCodedInterlacedInTheirFieldOrder) {
    // 1080i as a broadcast truck sends it (coded 1088 rows high), 576i as older ones do.
    struct Case {
        FieldOrder fields;
        int width, height;
        AVFieldOrder signalled;
        bool topFirst;
    } cases[] = {{FieldOrder::TopFirst, 1920, 1080, AV_FIELD_TT, true},
                 {FieldOrder::BottomFirst, 720, 576, AV_FIELD_BB, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.fields));
        // Both cases share the fixture's decoder and lists. Without the clearing and the flush,
        // the second stream's pictures would be counted and checked together with the first's.
        interlaced.clear();
        topFieldFirst.clear();
        pictures.clear();
        avcodec_flush_buffers(decoder);
        Encoder encoder;
        // The height decides the matrix: BT.709 for 1080 rows, not for 576.
        ASSERT_TRUE(openEncoder(encoder, c.width, c.height, c.height >= 720, 25, 8, false, c.fields));
        EXPECT_EQ(encoder.context->field_order, c.signalled);
        EXPECT_EQ(encoder.fields, c.fields);
        auto woven = test::wovenFrame(c.width, c.height, c.fields);
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(
                encodeFrame(encoder, *woven, 1000 + 40.0 * i, i == 0, [this](AVPacket* p) { return decode(p); }));
        ASSERT_EQ(pictures.size(), 5u);
        for (size_t i = 0; i < pictures.size(); ++i) {
            EXPECT_TRUE(interlaced[i]) << i;
            EXPECT_EQ(topFieldFirst[i], c.topFirst) << i;
        }
        // The last picture is compared because it comes after four others, so errors carried from
        // picture to picture would show in it.
        EXPECT_GT(test::psnr(*woven, pictures.back()), 30) << "both fields' lines kept where they were";
        // Opened for woven frames, it takes no progressive one.
        EXPECT_FALSE(
            encodeFrame(encoder, *test::stillFrame(c.width, c.height), 2000, false, [](AVPacket*) { return true; }));
    }
}

TEST_F(EncoderRoundTrip, ProgressiveFramesStayProgressive) {
    Encoder encoder;
    ASSERT_TRUE(openEncoder(encoder, 720, 576, false, 25, 8, false));
    EXPECT_EQ(encoder.context->field_order, AV_FIELD_PROGRESSIVE);
    ASSERT_TRUE(
        encodeFrame(encoder, *test::stillFrame(720, 576), 1000, true, [this](AVPacket* p) { return decode(p); }));
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_FALSE(interlaced[0]);
    // The size matches and the consumer accepts everything, so only the field order can be the
    // reason for the refusal.
    EXPECT_FALSE(encodeFrame(encoder, *test::wovenFrame(720, 576, FieldOrder::TopFirst), 1040, false,
                             [](AVPacket*) { return true; }));
}

TEST(RenderNodes, FoldersGiveTheirRenderDevicesInNumberOrderAndPathsStayAsGiven) {
    // One folder gets device names among names that must be left out; the other exists but stays
    // empty, which must give an empty list and no error.
    test::TempFolder folder("dri"), empty("empty-dri");
    for (const char* name : {"renderD129", "renderD128", "renderD9", "card0", "renderDx", "renderD", "by-path"})
        std::ofstream(folder.path / name).put('x');
    std::string dri = folder.path.string();
    // Number order puts renderD9 before renderD128, where text order would not. In the second row
    // the folder is expanded in its place, the empty piece between two colons adds nothing, and
    // card0 is kept because it is named directly, though the folder scan leaves it out. Places
    // that do not exist are dropped.
    struct Case {
        std::string places;
        std::vector<std::string> nodes;
    } cases[] = {
        {dri, {dri + "/renderD9", dri + "/renderD128", dri + "/renderD129"}},
        {"/dev/null:" + dri + "::" + dri + "/card0",
         {"/dev/null", dri + "/renderD9", dri + "/renderD128", dri + "/renderD129", dri + "/card0"}},
        {"", {}},
        {empty.path.string(), {}},
        {"/no/such/dri:/no/such/renderD128", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(renderNodesIn(c.places), c.nodes) << c.places;
}

// VA-API is tried on the render nodes in VDT_RENDER_NODES; without a node that
// works the encoder after it is taken, as when a hardware encoder is missing.
TEST(VaapiEncoder, WithoutAWorkingRenderNodeTheSoftwareEncoderIsTaken) {
    test::TempFolder folder("vaapi");
    std::string notADevice = (folder.path / "renderD128").string();
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // encoder tries the node.
    std::ofstream(notADevice) << "not a DRM device";
    test::TempFolder empty("no-dri");
    struct Case {
        const char* what;
        std::string places;
        // Nodes that must each have a refusal in the log. An empty list means that no refusal may
        // appear: either there was no node, or VA-API was passed over before one was tried.
        std::vector<std::string> refused;
        FieldOrder fields = FieldOrder::Progressive;
    } cases[] = {
        {"no render node", empty.path.string(), {}},
        {"a file that is no device", folder.path.string(), {notADevice}},
        {"a device that is no DRM device", "/dev/null:" + notADevice, {"/dev/null", notADevice}},
        {"woven frames, which VA-API cannot code", "/dev/null", {}, FieldOrder::TopFirst},
    };
    std::string logPath = (folder.path / "log").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setenv("VDT_RENDER_NODES", c.places.c_str(), 1);
        // Each case searches the log for messages, also for their absence, so the text of the case
        // before must be gone.
        std::remove(logPath.c_str());
        setLogFile(logPath, false);
        Encoder encoder;
        // The result is kept and asserted only after the cleanup: a failed ASSERT_TRUE leaves the
        // test at once, and VDT_RENDER_NODES would stay set for later tests in this process.
        bool opened = openEncoder(encoder, 640, 360, false, 25, 4, false, c.fields);
        setLogFile("");
        unsetenv("VDT_RENDER_NODES");
        ASSERT_TRUE(opened);
        EXPECT_EQ(encoder.label, "software encoder");
        EXPECT_EQ(encoder.surfaces, nullptr);
        int packets = 0;
        // The frame is made with the case's field order, since an encoder refuses frames of
        // another order than it was opened for.
        EXPECT_TRUE(encodeFrame(encoder, *test::wovenFrame(640, 360, c.fields), 1000, true, [&](AVPacket*) {
            ++packets;
            return true;
        }));
        EXPECT_EQ(packets, 1);
        std::string log = test::fileText(logPath);
        for (const std::string& node : c.refused)
            EXPECT_NE(log.find("VA-API did not start on " + node + ": "), std::string::npos) << log;
        if (c.refused.empty()) {
            EXPECT_EQ(log.find("VA-API did not start"), std::string::npos) << log;
        }
        bool passedOver = log.find("h264_vaapi codes no interlaced pictures; it is passed over.") != std::string::npos;
        // Compared as equal, so the message must be there for woven frames and must be missing for
        // progressive ones.
        EXPECT_EQ(passedOver, c.fields != FieldOrder::Progressive) << log;
    }
}

// The group follows the rate as given: 1 gives 1, where the nearest broadcast rate, 24000/1001,
// would give 24. 29.97 rounds up to 30, and NaN falls back to 25.
TEST(Encoder, GroupOfPicturesIsOneSecondAndAtLeastOne) {
    struct Case {
        double rate;
        int gop;
    } cases[] = {{1, 1}, {29.97, 30}, {60, 60}, {std::nan(""), 25}};
    for (const Case& c : cases) {
        Encoder encoder;
        ASSERT_TRUE(openEncoder(encoder, 320, 180, false, c.rate, 4, false));
        EXPECT_EQ(encoder.context->gop_size, c.gop) << c.rate;
    }
}

TEST(Encoder, RefusesFramesItWasNotOpenedFor) {
    Encoder encoder;
    auto consume = [](AVPacket*) { return true; };
    auto frame = test::stillFrame(320, 180);
    EXPECT_FALSE(encodeFrame(encoder, *frame, nowMs(), false, consume)); // not open
    ASSERT_TRUE(openEncoder(encoder, 640, 360, false, 25, 4, false));
    EXPECT_FALSE(encodeFrame(encoder, *frame, nowMs(), false, consume)); // other size
    // Refused frames use up no timestamp, so the first accepted one can still get 0.
    EXPECT_EQ(encoder.lastPts, -1);
}

// The two encoders differ only in the last argument. Without a global header the extradata stays
// empty, and a decoder has to find the parameter sets in the stream itself.
TEST(Encoder, GlobalHeaderPutsParameterSetsInTheExtradata) {
    Encoder withHeader, without;
    ASSERT_TRUE(openEncoder(withHeader, 320, 180, false, 25, 4, true));
    ASSERT_TRUE(openEncoder(without, 320, 180, false, 25, 4, false));
    EXPECT_GT(withHeader.context->extradata_size, 0);
    EXPECT_EQ(without.context->extradata_size, 0);
}

TEST(HostAddresses, ListsIpv4AddressesWithLoopbackLast) {
    // Waits for the task to finish.
    auto addresses = startHostAddressTask().get();
    ASSERT_FALSE(addresses.empty());
    for (size_t i = 0; i < addresses.size(); ++i) {
        EXPECT_EQ(std::count(addresses[i].begin(), addresses[i].end(), '.'), 3) << addresses[i];
        // With position 0, rfind looks only at the start of the text, so "127." further inside an
        // address does not count as loopback.
        if (addresses[i].rfind("127.", 0) != 0)
            continue;
        // Once a loopback address is found, all after it must be loopback too; a list with
        // loopback first and another address second fails at i = 0, j = 1.
        for (size_t j = i + 1; j < addresses.size(); ++j)
            EXPECT_EQ(addresses[j].rfind("127.", 0), 0u) << addresses[j];
    }
}

} // namespace
} // namespace vdt
