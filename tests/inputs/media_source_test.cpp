// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

extern "C" {
#include <libavutil/avutil.h>
}

#include "inputs/media_source.h"
#include "tests/inputs/peer.h"
#include "tests/test_files.h"

using namespace vdt;
using vdt::test::eventually;
using vdt::test::ffmpeg;
using vdt::test::fileText;

namespace {

// Makes its clips with FFmpeg while the tests run. The folder is created once, before the suite's
// first test, and shared by all of them, so a new clip needs a name that no other test uses.
class MediaFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        files = std::make_unique<test::TempFolder>("media");
        folder = files->path.string();
    }
    static void TearDownTestSuite() { files.reset(); }

    // A short clip from FFmpeg's test sources: `source` is a lavfi graph.
    static std::string make(const std::string& name, const std::string& source, std::vector<std::string> encoding) {
        std::string path = folder + "/" + name;
        // FFmpeg applies options to the file that follows them, so the lavfi options stand before
        // the source, and `encoding` between the source and the output path. `encoding` may also
        // open with a second input, as it does for sound.mp4.
        std::vector<std::string> arguments = {"-f", "lavfi", "-i", source};
        arguments.insert(arguments.end(), encoding.begin(), encoding.end());
        arguments.push_back(path);
        // ASSERT_TRUE would need a function returning void, so a failure is only recorded here.
        // The path is returned all the same, and the test goes on with it.
        EXPECT_TRUE(ffmpeg(arguments)) << "could not make " << name;
        return path;
    }

    // Turns a waiting time into the point in time that take() expects. The result is null when no
    // frame came by then, which is what ends the while loops below.
    static FramePtr next(FrameSlot& slot, double seconds = 10) { return slot.take(nowMs() + seconds * 1000); }

    static std::string refusedLayout() {
        // /dev/zero never ends, so the frame count is what stops FFmpeg. Copying the stream
        // instead of encoding it keeps the layout as it is: five pictures of 64x48 with every byte
        // 0.
        std::string path = folder + "/uyyvyy411.nut";
        EXPECT_TRUE(ffmpeg({"-f", "rawvideo", "-pix_fmt", "uyyvyy411", "-s", "64x48", "-r", "25", "-i", "/dev/zero",
                            "-frames:v", "5", "-c:v", "copy", path}));
        return path;
    }

    // The U and V bytes of a packed 4:2:2 frame, side by side.
    static cv::Mat chromaOfPacked(const VideoFrame& frame) {
        // Wraps the frame's own bytes without copying them, so the frame must stay alive while
        // they are read; the cast only satisfies cv::Mat, and nothing is written. Each pixel is a
        // pair of bytes, Y then U or V in YUY2 and the other way round in UYVY, hence channel 1 or
        // 0 below. The extracted channel is a copy.
        cv::Mat packed(frame.height, frame.width, CV_8UC2, const_cast<uint8_t*>(frame.planes[0]),
                       size_t(frame.strides[0]));
        cv::Mat chroma;
        cv::extractChannel(packed, chroma, frame.format == PixelFormat::YUY2 ? 1 : 0);
        return chroma;
    }

    static inline std::unique_ptr<test::TempFolder> files;
    static inline std::string folder;
};

} // namespace

TEST(MediaAddress, SchemeDecidesBetweenFileAndStream) {
    struct Case {
        const char* address;
        bool network;
    } cases[] = {
        {"C:\\clips\\match.mp4", false},
        {"/home/op/match.mkv", false},
        {"file:///home/op/match.mkv", false},
        {"rtsp://10.0.0.5/live", true},
        {"srt://host:9000", true},
        {"udp://@:1234", true},
        {"://", true},
        {":/", false},
        {"FILE://x", true},
    };
    for (auto& c : cases)
        EXPECT_EQ(isNetworkAddress(c.address), c.network) << c.address;
}

TEST(MediaAddress, OnlyRtspGetsTcpTransport) {
    using Options = std::vector<std::pair<std::string, std::string>>;
    // The comparison covers order as well as content: the three options of a stream come first,
    // and RTSP adds its two at the end. A file gets none, even with rtsp in its name, and rtsps
    // counts as RTSP.
    Options stream = {{"fflags", "nobuffer"}, {"probesize", "500000"}, {"analyzeduration", "300000"}};
    Options rtsp = stream;
    rtsp.insert(rtsp.end(), {{"rtsp_transport", "tcp"}, {"max_delay", "0"}});
    EXPECT_EQ(openOptions("/clips/match.mp4"), Options{});
    EXPECT_EQ(openOptions("file:///clips/rtsp.mp4"), Options{});
    EXPECT_EQ(openOptions("srt://127.0.0.1:9000?mode=caller"), stream);
    EXPECT_EQ(openOptions("udp://@:1234"), stream);
    EXPECT_EQ(openOptions("rtsp://camera/live"), rtsp);
    EXPECT_EQ(openOptions("rtsps://camera/live"), rtsp);
}

TEST(MediaClock, TimestampsOrOneFrameDurationWithoutThem) {
    // With a timestamp, the clock is timestamp times time base: 7 * 1/25 s is 280 ms. Without one,
    // the duration of a frame is added to the previous clock: at 30000/1001 frames a second that
    // is about 33.37 ms, so 100 becomes 133.37. A rate with a zero numerator gives no duration, so
    // 40 ms is added, as at 25 frames a second.
    struct Case {
        int64_t timestamp;
        AVRational timeBase, rate;
        double previous, expected;
    } cases[] = {
        {90000, {1, 90000}, {30, 1}, 0, 1000},
        {7, {1, 25}, {25, 1}, 0, 280},
        {AV_NOPTS_VALUE, {1, 90000}, {30000, 1001}, 100, 100 + 1001.0 / 30},
        {AV_NOPTS_VALUE, {1, 90000}, {0, 1}, 100, 140},
        {AV_NOPTS_VALUE, {1, 90000}, {0, 0}, 0, 40},
    };
    for (auto& c : cases)
        EXPECT_NEAR(mediaClockMs(c.timestamp, c.timeBase, c.rate, c.previous), c.expected, 1e-9) << c.timestamp;
}

TEST_F(MediaFiles, EachPixelFormatBecomesItsFrameFormat) {
    // Dark grey above, light grey below: a picture handed upside down shows.
    auto greys = [](const std::string& size) {
        // Red, green and blue are equal, so the luma is the same under the BT.601 and BT.709
        // matrices, and both chroma values sit at 128. At 25 frames a second, 0.2 s make five
        // frames.
        return "testsrc=r=25:d=0.2:s=" + size +
               ",geq=r='if(lt(Y,H/2),64,192)':g='if(lt(Y,H/2),64,192)':b='if(lt(Y,H/2),64,192)'";
    };
    struct Case {
        std::string name, size;
        std::vector<std::string> encoding;
        PixelFormat format;
        // What the frame must say of itself. A matrix tagged in the file wins: hd601.mkv is
        // 1280x720 and still not BT.709. Without a tag the size decides: BT.709 for hd.mp4, but
        // not for h264.mp4 at 64x48.
        bool fullRange, bt709;
    } cases[] = {
        {"h264.mp4", "64x48", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}, PixelFormat::I420, false, false},
        {"tagged.mp4",
         "64x48",
         {"-vf", "scale=out_color_matrix=bt709:out_range=full", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-colorspace",
          "bt709", "-color_range", "pc"},
         PixelFormat::I420,
         true,
         true},
        {"hd.mp4",
         "1280x720",
         {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"},
         PixelFormat::I420,
         false,
         true},
        {"hd601.mkv",
         "1280x720",
         {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-colorspace", "bt470bg"},
         PixelFormat::I420,
         false,
         false},
        {"odd.webm", "63x47", {"-c:v", "libvpx-vp9", "-pix_fmt", "yuv420p"}, PixelFormat::I420, false, false},
        {"mjpeg.avi", "65x49", {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p"}, PixelFormat::I420, true, false},
        {"nv12.mkv", "62x46", {"-c:v", "rawvideo", "-pix_fmt", "nv12"}, PixelFormat::NV12, false, false},
        {"yuyv.avi", "66x48", {"-c:v", "rawvideo", "-pix_fmt", "yuyv422"}, PixelFormat::YUY2, false, false},
        {"bottom-up.avi",
         "64x48",
         {"-vf", "vflip", "-c:v", "rawvideo", "-pix_fmt", "bgra", "-flipped_raw_rgb", "1"},
         PixelFormat::BGRA,
         false,
         false},
        {"bgra.nut", "63x47", {"-c:v", "rawvideo", "-pix_fmt", "bgra"}, PixelFormat::BGRA, false, false},
        {"sound.mp4",
         "64x48",
         {"-f", "lavfi", "-i", "sine=d=0.2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"},
         PixelFormat::I420,
         false,
         false},
        {"uyvy.nut", "66x48", {"-c:v", "rawvideo", "-pix_fmt", "uyvy422"}, PixelFormat::UYVY, false, false},
        // The formats the engine does not take are converted, keeping the range and the matrix.
        {"full.mp4", "64x48", {"-c:v", "libx264", "-pix_fmt", "yuv444p"}, PixelFormat::YUY2, false, false},
        {"deep.mkv", "64x48", {"-c:v", "libx264", "-pix_fmt", "yuv420p10le"}, PixelFormat::NV12, false, false},
        {"deep422.mkv",
         "1280x720",
         {"-vf", "scale=out_color_matrix=bt709:out_range=full", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
          "yuv422p10le", "-colorspace", "bt709", "-color_range", "pc"},
         PixelFormat::YUY2,
         true,
         true},
        {"deep601.mkv",
         "1280x720",
         {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv422p10le", "-colorspace", "bt470bg"},
         PixelFormat::YUY2,
         false,
         false},
        {"mjpeg422.avi", "66x49", {"-c:v", "mjpeg", "-pix_fmt", "yuvj422p"}, PixelFormat::YUY2, true, false},
        {"bottom-up24.avi",
         "64x48",
         {"-vf", "vflip", "-c:v", "rawvideo", "-pix_fmt", "bgr24", "-flipped_raw_rgb", "1"},
         PixelFormat::BGRA,
         false,
         false},
        {"rgb.nut", "63x47", {"-c:v", "rawvideo", "-pix_fmt", "rgb24"}, PixelFormat::BGRA, false, false},
        {"rgb48.nut", "64x48", {"-c:v", "rawvideo", "-pix_fmt", "rgb48le"}, PixelFormat::BGRA, false, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = make(c.name, greys(c.size), c.encoding);
        FrameSlot slot;
        MediaSource source(c.name == "h264.mp4" ? "file://" + path : path, &slot);
        FramePtr frame = next(slot);
        ASSERT_TRUE(frame) << source.statusText();
        int width, height;
        std::sscanf(c.size.c_str(), "%dx%d", &width, &height);
        EXPECT_EQ(frame->width, width);
        EXPECT_EQ(frame->height, height);
        EXPECT_EQ(frame->format, c.format);
        EXPECT_EQ(frame->fullRange, c.fullRange);
        EXPECT_EQ(frame->bt709, c.bt709);
        EXPECT_EQ(source.statusText(), "");
        // I420 has three planes, NV12 two and the packed formats one. An I420 chroma row is half
        // the width rounded up, 32 bytes for 63 pixels; NV12's second plane holds U and V in pairs
        // and needs the full width. The strides must be positive too, so pictures stored bottom-up
        // have to arrive with their rows running downwards in memory.
        for (int i = 0; i < (c.format == PixelFormat::I420 ? 3 : c.format == PixelFormat::NV12 ? 2 : 1); i++) {
            EXPECT_TRUE(frame->planes[i]) << "plane " << i;
            EXPECT_GE(frame->strides[i], c.format == PixelFormat::I420 && i > 0 ? (width + 1) / 2 : width)
                << "plane " << i;
        }
        cv::Mat luma = lumaOf(*frame);
        // Limited range squeezes 0 to 255 into 16 to 235: grey 64 becomes about 71, and 192 about
        // 181. Full-range frames keep the grey value, and the same is expected of BGRA.
        auto level = [&](double grey) {
            return c.fullRange || c.format == PixelFormat::BGRA ? grey : 16 + 219 * grey / 255;
        };
        EXPECT_NEAR(luma.at<uint8_t>(0, 0), level(64), 6);
        EXPECT_NEAR(luma.at<uint8_t>(height - 1, width - 1), level(192), 6);
        if (c.format == PixelFormat::YUY2 || c.format == PixelFormat::UYVY) {
            EXPECT_NEAR(cv::mean(chromaOfPacked(*frame))[0], 128, 3) << "grey has no colour";
        }
    }
}

TEST_F(MediaFiles, BroadcastFilesPlayInTheirOwnLayoutAndFields) {
    // Dark grey above, light grey below, as the cameras of a truck would record it.
    const std::string picture = "testsrc=r=25:d=0.2:s=1920x1080,geq=r='if(lt(Y,H/2),64,192)':g='if(lt(Y,H/2),64,"
                                "192)':b='if(lt(Y,H/2),64,192)'";
    struct Case {
        std::string name;
        std::vector<std::string> encoding;
        PixelFormat format;
        FieldOrder fields;
    } cases[] = {
        {"xdcam-hd422.mxf",
         {"-c:v", "mpeg2video", "-pix_fmt", "yuv422p", "-b:v", "50M", "-flags", "+ildct+ilme", "-top", "1"},
         PixelFormat::YUY2,
         FieldOrder::TopFirst},
        {"mpeg2-bottom-first.mxf",
         {"-c:v", "mpeg2video", "-pix_fmt", "yuv422p", "-b:v", "50M", "-flags", "+ildct+ilme", "-top", "0"},
         PixelFormat::YUY2,
         FieldOrder::BottomFirst},
        {"dnxhr-hq.mxf",
         {"-c:v", "dnxhd", "-profile:v", "dnxhr_hq", "-pix_fmt", "yuv422p"},
         PixelFormat::YUY2,
         FieldOrder::Progressive},
        {"prores-422.mov",
         {"-c:v", "prores_ks", "-profile:v", "2", "-pix_fmt", "yuv422p10le"},
         PixelFormat::YUY2,
         FieldOrder::Progressive},
        {"prores-422-bottom-first.mov",
         {"-vf", "setfield=bff", "-c:v", "prores_ks", "-profile:v", "2", "-flags", "+ildct", "-pix_fmt", "yuv422p10le"},
         PixelFormat::YUY2,
         FieldOrder::BottomFirst},
        {"h264-422-10.mkv",
         {"-c:v", "libx264", "-preset", "ultrafast", "-profile:v", "high422", "-pix_fmt", "yuv422p10le"},
         PixelFormat::YUY2,
         FieldOrder::Progressive},
        {"h264-top-first.mp4",
         {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-flags", "+ildct+ilme", "-x264opts",
          "tff=1"},
         PixelFormat::I420,
         FieldOrder::TopFirst},
        {"h264-bottom-first.mp4",
         {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-flags", "+ildct+ilme", "-x264opts",
          "bff=1"},
         PixelFormat::I420,
         FieldOrder::BottomFirst},
        // Uncompressed 10-bit 4:2:2 as capture cards record it; only the file says it is interlaced.
        {"v210.mov", {"-c:v", "v210", "-field_order", "tt"}, PixelFormat::YUY2, FieldOrder::TopFirst},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = make(c.name, picture, c.encoding);
        FrameSlot slot;
        MediaSource source(path, &slot);
        FramePtr first = next(slot);
        ASSERT_TRUE(first) << source.statusText();
        EXPECT_EQ(first->width, 1920);
        EXPECT_EQ(first->height, 1080);
        EXPECT_EQ(first->format, c.format);
        EXPECT_EQ(first->fields, c.fields);
        EXPECT_TRUE(first->bt709);
        EXPECT_FALSE(first->fullRange);
        // The means run over 300 rows inside each half, well clear of the edge at row 540, so that
        // small coding errors even out. The levels to meet are about 71 and 181.
        cv::Mat luma = lumaOf(*first);
        EXPECT_NEAR(cv::mean(luma(cv::Rect(0, 100, 1920, 300)))[0], 16 + 219 * 64 / 255.0, 3);
        EXPECT_NEAR(cv::mean(luma(cv::Rect(0, 700, 1920, 300)))[0], 16 + 219 * 192 / 255.0, 3);
        if (c.format == PixelFormat::YUY2) {
            EXPECT_NEAR(cv::mean(chromaOfPacked(*first))[0], 128, 2) << "grey has no colour";
        }
        // Every frame comes, paced at the file's own rate.
        FramePtr last = first;
        // The clip has five frames, and the numbers go on rising when it starts again, so number 6
        // would belong to the second pass. The wait of 2 s ends the loop if playback stops.
        while (FramePtr frame = next(slot, 2)) {
            if (frame->number > 5)
                break;
            last = frame;
        }
        // The last number is held to 5 at most, so a difference of 4 means that the pass was seen
        // from its frame 1 to its frame 5.
        EXPECT_EQ(last->number, first->number + 4);
        EXPECT_GE(last->time - first->time, 0.5 * 40 * 4);
        EXPECT_EQ(source.statusText(), "");
    }
}

TEST_F(MediaFiles, FrameOwnsTheDecodedPictureAfterTheSourceIsGone) {
    std::string path = make("owned.mp4", "testsrc=r=25:d=0.2:s=64x48", {"-c:v", "libx264", "-pix_fmt", "yuv420p"});
    FrameSlot slot;
    FramePtr frame;
    cv::Mat before;
    {
        MediaSource source(path, &slot);
        frame = next(slot);
        ASSERT_TRUE(frame);
        // A copy made while the source still exists, to compare with what the frame holds later.
        // The source is destroyed at the closing brace; a frame that only borrowed the decoder's
        // memory would then point at buffers already released.
        before = lumaOf(*frame).clone();
    }
    EXPECT_EQ(cv::norm(lumaOf(*frame), before, cv::NORM_INF), 0);
}

TEST_F(MediaFiles, UnplayableFilesEndWithTheirMessage) {
    std::string notMedia = folder + "/notes.mp4";
    std::ofstream(notMedia) << "These are the notes for the match, not a video.\n";
    struct Case {
        std::string path, status;
    } cases[] = {
        {folder + "/missing.mp4", "Could not open this video: No such file or directory"},
        {notMedia, "Could not open this video: Invalid data found when processing input"},
        {make("sound.m4a", "sine=d=0.3", {"-c:a", "aac"}), "There is no video in this source."},
        // One of the few layouts that swscale cannot read.
        {refusedLayout(), "This video's pixel format is not supported yet."},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        FrameSlot slot;
        MediaSource source(c.path, &slot);
        // The file is opened on the source's own thread, so the status is polled until it turns
        // into the message.
        EXPECT_TRUE(eventually([&] { return source.statusText() == c.status; }, 10)) << source.statusText();
        // The thread has ended: the message stays and nothing is ever delivered.
        EXPECT_FALSE(next(slot, 0.5));
        EXPECT_EQ(source.statusText(), c.status);
    }
}

TEST_F(MediaFiles, FilePlaysAgainFromItsFirstFrame) {
    // Five frames whose luma tells them apart: 20, 60, 100, 140, 180.
    std::string path = make("count.mkv", "color=c=black:r=50:d=0.1:s=64x48,geq=lum='20+40*N':cb=128:cr=128",
                            {"-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p"});
    FrameSlot slot;
    auto source = makeSource({InputKind::File, "count.mkv", path, 0}, &slot);
    ASSERT_TRUE(source);
    uint64_t lastNumber = 0;
    double lastTime = 0;
    // Thirteen frames reach into the third pass. A slow machine may miss some, so each frame is
    // judged by its number: 1 has luma 20, 6 starts again at 20, and 13 gives (13 - 1) % 5 = 2, so
    // luma 100. The numbers go on rising across the passes, and the time must never run back.
    while (lastNumber < 13) {
        FramePtr frame = next(slot);
        ASSERT_TRUE(frame) << source->statusText();
        EXPECT_GT(frame->number, lastNumber);
        EXPECT_GE(frame->time, lastTime);
        lastNumber = frame->number;
        lastTime = frame->time;
        EXPECT_NEAR(cv::mean(lumaOf(*frame))[0], 20 + 40 * ((frame->number - 1) % 5), 2)
            << "frame " << frame->number << " is not the one of its place in the file";
    }
}

TEST_F(MediaFiles, FramesAreNeverHandedOverBeforeTheirTime) {
    struct Case {
        std::string path;
        double frameMs;
    } cases[] = {
        {make("fifty.mp4", "testsrc=r=50:d=0.2:s=64x48", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}), 20},
        // Raw Motion JPEG declares no frame rate; it is read at 25 frames a second.
        {make("untimed.mjpeg", "testsrc=r=10:d=0.5:s=64x48", {"-pix_fmt", "yuvj420p", "-f", "mjpeg"}), 40},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        FrameSlot slot;
        MediaSource source(c.path, &slot);
        FramePtr first = next(slot), last = first;
        ASSERT_TRUE(first) << source.statusText();
        // Within the first pass of five or ten frames.
        while (FramePtr frame = next(slot)) {
            if (frame->number > 5)
                break;
            last = frame;
        }
        // With a single frame, both sides of the check below would be 0 and it would pass without
        // measuring anything. From number 1 to 5 it asks for 0.5 * 20 * 4 = 40 ms of the first
        // clip and 80 ms of the Motion JPEG one.
        ASSERT_GT(last->number, first->number);
        // Half the schedule leaves room for a late first frame on a busy machine;
        // frames that are not paced come out within a few milliseconds.
        EXPECT_GE(last->time - first->time, 0.5 * c.frameMs * double(last->number - first->number));
    }
}

TEST_F(MediaFiles, PlaysOnWhereTheTimestampsJump) {
    // Two recordings of 2 s one after the other in one transport stream, the
    // second stamped 100 s later or, the other way round, 100 s earlier
    // (which FFmpeg reads as a wrap of the 33-bit clock, a day ahead).
    auto segment = [&](const std::string& name, int offset) {
        std::string path = folder + "/" + name;
        // Each recording has 2 s * 25 = 50 frames, with its timestamps shifted by the offset. A
        // transport stream has no header for the file as a whole, so the bytes of two recordings
        // can simply be joined.
        EXPECT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=r=25:d=2:s=64x48", "-c:v", "libx264", "-preset", "ultrafast",
                            "-pix_fmt", "yuv420p", "-output_ts_offset", std::to_string(offset), "-f", "mpegts", path}));
        return fileText(path);
    };
    std::string early = segment("early.ts", 0), late = segment("late.ts", 100);
    struct Case {
        std::string name, bytes;
    } cases[] = {{"forward.ts", early + late}, {"backward.ts", late + early}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = folder + "/" + c.name;
        std::ofstream(path, std::ios::binary) << c.bytes;
        FrameSlot slot;
        MediaSource source(path, &slot);
        uint64_t number = 0;
        // From the last frame before the jump on, each next one must come within 2 s.
        while (FramePtr frame = next(slot, number >= 50 ? 2 : 5)) {
            // Number 50 is the last frame before the jump and 55 the fifth after it. A player that
            // waited out the gap of 100 s would deliver nothing within 2 s, so the loop would end
            // with the number still at 50.
            number = frame->number;
            if (number == 55)
                break;
        }
        EXPECT_EQ(number, 55u) << (number < 50 ? "the first recording did not play" : "the second recording stalled");
    }
}
