// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <opencv2/core.hpp>

#include "inputs/capture_convert.h"
#include "inputs/capture_devices.h"
#include "inputs/capture_source.h"
#include "inputs/v4l2_device.h"
#include "tests/inputs/peer.h"
#include "tests/test_files.h"

using namespace vdt;
using vdt::test::eventually;
using vdt::test::ffmpeg;
using vdt::test::fileText;

namespace {

// Checks how a capture device becomes pictures, without needing a camera: buffers are built in
// memory, device folders are temporary, and the chooser's lists come from the test. The first
// tests choose and label a mode and turn the driver's colour and field codes into flags. The next
// ones copy, weave or convert a device's buffer into a packed frame. The last ones cover finding
// devices, the chooser that turns a device and a mode into an InputChoice, and the source's text
// when a device cannot be opened. A mode's index is the driver's number for it, which can differ
// from its place in a list.
CaptureMode mode(int index, int width, int height, double fps, const char* fourcc) {
    return {index, width, height, fps, fourcc};
}

} // namespace

TEST(CaptureModes, DefaultIsTheLargestPictureUpTo1080LinesThenTheRateThenNV12) {
    struct Case {
        const char* what;
        std::vector<CaptureMode> modes;
        int chosen;
    } cases[] = {
        {"1080p over 720p60 and 2160p",
         {mode(0, 1280, 720, 60, "NV12"), mode(1, 1920, 1080, 30, "MJPG"), mode(2, 3840, 2160, 30, "NV12")},
         1},
        {"NV12 over MJPG of the same size and rate",
         {mode(0, 1920, 1080, 30, "MJPG"), mode(1, 1920, 1080, 30, "NV12")},
         1},
        {"a higher rate over NV12", {mode(0, 1920, 1080, 30, "NV12"), mode(1, 1920, 1080, 60, "YUY2")}, 1},
        {"the first of equal modes", {mode(0, 640, 480, 30, "YUY2"), mode(1, 640, 480, 30, "YUY2")}, 0},
        {"only tall modes: the fastest", {mode(0, 3840, 2160, 30, "NV12"), mode(1, 4096, 2160, 60, "MJPG")}, 1},
        {"a mode without a rate still wins by size",
         {mode(0, 1920, 1080, 0, "YUY2"), mode(1, 1280, 720, 60, "NV12")},
         0},
        {"no modes", {}, 0},
    };
    // The result is a place in the list. Modes above 1080 lines are passed over while a lower one
    // exists; then size, rate and NV12 decide, in that order. So 1080 lines at 30 beat 720 at 60,
    // and YUY2 at 60 beats NV12 at 30. An empty list gives 0 too, so a caller must check for it
    // before using the place.
    for (auto& c : cases)
        EXPECT_EQ(defaultMode(c.modes), c.chosen) << c.what;
}

TEST(CaptureModes, LabelShowsSizeRateAndFourcc) {
    struct Case {
        CaptureMode mode;
        const char* label;
    } cases[] = {
        {mode(0, 1920, 1080, 30, "NV12"), "1920 x 1080   30 fps   NV12"},
        {mode(3, 1280, 720, 30000.0 / 1001, "YUY2"), "1280 x 720   29.97 fps   YUY2"},
        {mode(1, 640, 480, 7.5, "MJPG"), "640 x 480   7.5 fps   MJPG"},
        {mode(2, 320, 240, 0, "?"), "320 x 240   0 fps   ?"},
    };
    // 30000 / 1001 is 29.97003 and is shown as 29.97, while 30 and 7.5 get no zeros added.
    for (auto& c : cases)
        EXPECT_EQ(modeLabel(c.mode), c.label);
}

TEST(CaptureModes, FourccTextOfPixelFormats) {
    struct Case {
        uint32_t format;
        const char* text;
    } cases[] = {
        {V4L2_PIX_FMT_YUYV, "YUY2"},
        {V4L2_PIX_FMT_NV12, "NV12"},
        {V4L2_PIX_FMT_MJPEG, "MJPG"},
        {V4L2_PIX_FMT_UYVY, "UYVY"},
        {v4l2_fourcc('R', 'G', 'B', 0), "RGB"},
        {22, "?"},
        {v4l2_fourcc_be('Y', '1', '6', ' '), "Y16?"},
        {v4l2_fourcc('A', '\t', 'B', 'C'), "A?BC"},
        {0, ""},
    };
    // The code holds its letters from the lowest byte up. Zero bytes at the end are dropped and a
    // byte that cannot be printed becomes a question mark. The big-endian macro sets the top bit,
    // which turns the last space from 0x20 into 0xA0, hence "Y16?". YUYV is renamed to YUY2.
    for (auto& c : cases)
        EXPECT_EQ(fourccText(c.format), c.text) << std::hex << c.format;
}

TEST(CaptureModes, ColourFlagsFromTheDeviceOrThePictureHeight) {
    struct Case {
        uint32_t colorspace, encoding, quantization;
        int height;
        bool bt709, fullRange;
    } cases[] = {
        {V4L2_COLORSPACE_DEFAULT, V4L2_YCBCR_ENC_DEFAULT, V4L2_QUANTIZATION_DEFAULT, 720, true, false},
        {V4L2_COLORSPACE_DEFAULT, V4L2_YCBCR_ENC_DEFAULT, V4L2_QUANTIZATION_DEFAULT, 576, false, false},
        {V4L2_COLORSPACE_REC709, V4L2_YCBCR_ENC_DEFAULT, V4L2_QUANTIZATION_DEFAULT, 480, true, false},
        {V4L2_COLORSPACE_SMPTE170M, V4L2_YCBCR_ENC_DEFAULT, V4L2_QUANTIZATION_DEFAULT, 1080, false, false},
        {V4L2_COLORSPACE_SRGB, V4L2_YCBCR_ENC_709, V4L2_QUANTIZATION_LIM_RANGE, 480, true, false},
        {V4L2_COLORSPACE_REC709, V4L2_YCBCR_ENC_601, V4L2_QUANTIZATION_FULL_RANGE, 1080, false, true},
        {V4L2_COLORSPACE_JPEG, V4L2_YCBCR_ENC_DEFAULT, V4L2_QUANTIZATION_DEFAULT, 1080, false, true},
    };
    for (auto& c : cases) {
        // An encoding named by the device wins over its colour space, so Rec. 709 with the 601
        // encoding is not BT.709. When both are left at default the height decides: 720 lines give
        // BT.709 and 576 do not. With the range at default, JPEG colour is full range and the
        // other colour spaces here are limited.
        DeviceColour colour = deviceColour(c.colorspace, c.encoding, c.quantization, c.height);
        EXPECT_EQ(colour.bt709, c.bt709) << c.colorspace << " " << c.encoding << " " << c.height;
        EXPECT_EQ(colour.fullRange, c.fullRange) << c.colorspace << " " << c.quantization;
    }
}

TEST(CapturePicture, CopiedOnceIntoAPackedBuffer) {
    struct Case {
        PixelFormat format;
        int width, height, pitch;
        size_t bytes; // in the device's buffer; 0 for exactly what the picture needs
        bool copied;
    } cases[] = {
        {PixelFormat::NV12, 4, 4, 4, 0, true},     {PixelFormat::NV12, 4, 4, 8, 0, true},
        {PixelFormat::NV12, 6, 3, 6, 0, true},     {PixelFormat::YUY2, 3, 2, 8, 0, true},
        {PixelFormat::YUY2, 3, 2, 0, 0, true},     {PixelFormat::NV12, 4, 4, 8, 8 * 5 + 3, false},
        {PixelFormat::YUY2, 4, 2, 8, 8 * 2, true}, {PixelFormat::BGRA, 4, 4, 16, 0, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << int(c.format) << " " << c.width << "x" << c.height << " pitch " << c.pitch);
        // YUY2 takes two bytes a pixel, so a width of 3 needs 6. NV12 has half as many colour rows
        // below the brightness rows, rounded down: a height of 3 makes 3 + 1 = 4 rows.
        size_t rowLength = c.format == PixelFormat::YUY2 ? 2 * c.width : c.width;
        size_t rows = c.format == PixelFormat::NV12 ? c.height + c.height / 2 : c.height;
        // A pitch of 0 stands for rows without padding, so the row length is the least step.
        size_t step = std::max<size_t>(c.pitch, rowLength);
        // No padding is needed after the last row. NV12 of 4 by 4 with a pitch of 8 therefore
        // needs 8 * 5 + 4 = 44 bytes, and the case with 43 is refused for one missing byte.
        std::vector<uint8_t> device(c.bytes ? c.bytes : step * (rows - 1) + rowLength);
        // Steps of 7 repeat only after 256 bytes, and these buffers are shorter, so a byte copied
        // from the wrong place shows.
        for (size_t i = 0; i < device.size(); i++)
            device[i] = uint8_t(i * 7 + 1);
        auto frame = packedFrame(device.data(), device.size(), c.pitch, c.format, c.width, c.height);
        ASSERT_EQ(bool(frame), c.copied);
        if (!frame)
            continue;
        EXPECT_EQ(frame->strides[0], int(rowLength));
        const uint8_t* base = frame->planes[0];
        // The colour plane must follow the brightness without a gap, which lets the loop below
        // compare both as one run of rows.
        if (c.format == PixelFormat::NV12) {
            EXPECT_EQ(frame->planes[1], base + rowLength * c.height);
            EXPECT_EQ(frame->strides[1], int(rowLength));
        }
        for (size_t row = 0; row < rows; row++)
            for (size_t x = 0; x < rowLength; x++)
                ASSERT_EQ(base[row * rowLength + x], device[row * step + x]) << "row " << row << " byte " << x;
    }
}

TEST(CaptureFields, OrderAndLayoutFromTheDeviceFormat) {
    struct Case {
        uint32_t field;
        uint64_t standard;
        int height;
        FieldOrder order;
        bool sequential, apart;
    } cases[] = {
        {V4L2_FIELD_NONE, 0, 1080, FieldOrder::Progressive, false, false},
        {V4L2_FIELD_ANY, 0, 1080, FieldOrder::Progressive, false, false},
        {V4L2_FIELD_TOP, 0, 540, FieldOrder::Progressive, false, false},
        {V4L2_FIELD_INTERLACED_TB, 0, 1080, FieldOrder::TopFirst, false, false},
        {V4L2_FIELD_INTERLACED_BT, 0, 1080, FieldOrder::BottomFirst, false, false},
        {V4L2_FIELD_INTERLACED, V4L2_STD_PAL_B, 576, FieldOrder::TopFirst, false, false},
        {V4L2_FIELD_INTERLACED, V4L2_STD_NTSC_M, 480, FieldOrder::BottomFirst, false, false},
        {V4L2_FIELD_INTERLACED, V4L2_STD_PAL_M, 480, FieldOrder::BottomFirst, false, false},
        {V4L2_FIELD_INTERLACED, 0, 480, FieldOrder::BottomFirst, false, false},
        {V4L2_FIELD_INTERLACED, 0, 1080, FieldOrder::TopFirst, false, false},
        {V4L2_FIELD_SEQ_TB, 0, 1080, FieldOrder::TopFirst, true, false},
        {V4L2_FIELD_SEQ_BT, 0, 480, FieldOrder::BottomFirst, true, false},
        {V4L2_FIELD_ALTERNATE, 0, 540, FieldOrder::Progressive, false, true},
    };
    for (const Case& c : cases) {
        // Plain "interlaced" does not say which field is first, so the TV standard decides: PAL B
        // is top first, NTSC M and PAL M are bottom first. Without a standard the height decides,
        // 480 lines being bottom first and 1080 top first. Sequential fields share one buffer, one
        // after the other. Alternating fields arrive apart, and each is treated as progressive.
        DeviceFields fields = deviceFields(c.field, c.standard, c.height);
        EXPECT_EQ(fields.order, c.order) << c.field << " " << c.standard;
        EXPECT_EQ(fields.sequential, c.sequential) << c.field;
        EXPECT_EQ(fields.apart, c.apart) << c.field;
    }
}

TEST(CaptureFields, SequentialFieldsAreWovenLineByLine) {
    struct Case {
        PixelFormat format;
        int width, height;
        FieldOrder order;
    } cases[] = {
        {PixelFormat::NV12, 4, 8, FieldOrder::TopFirst},
        {PixelFormat::NV12, 4, 8, FieldOrder::BottomFirst},
        {PixelFormat::YUY2, 3, 6, FieldOrder::TopFirst},
        {PixelFormat::YUY2, 3, 5, FieldOrder::BottomFirst},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.format) << " " << c.height << " rows, order " << int(c.order));
        // Every row holds its own number in the device's buffer: first the
        // rows of the field that came first, then the other field's.
        size_t rowLength = c.format == PixelFormat::YUY2 ? 2 * c.width : c.width;
        size_t rows = c.format == PixelFormat::NV12 ? c.height + c.height / 2 : c.height;
        std::vector<uint8_t> device(rowLength * rows);
        for (size_t row = 0; row < rows; row++)
            std::fill_n(device.begin() + row * rowLength, rowLength, uint8_t(row));
        auto sequential = packedFrame(device.data(), device.size(), 0, c.format, c.width, c.height);
        ASSERT_TRUE(sequential);
        auto woven = wovenFrame(*sequential, c.order);
        ASSERT_TRUE(woven);
        EXPECT_EQ(woven->fields, c.order);
        int planes = c.format == PixelFormat::NV12 ? 2 : 1;
        for (int plane = 0; plane < planes; plane++) {
            int planeRows = plane == 0 ? c.height : c.height / 2;
            // Colour rows are woven as fields of their own and lie after the brightness. With 8
            // lines and the top field first, colour row 1 comes from row 8 + 2 + 0 = 10.
            int firstOffset = plane == 0 ? 0 : c.height;
            // With an odd number of rows the top field has one more: 5 rows are 3 top and 2
            // bottom.
            int topRows = (planeRows + 1) / 2;
            for (int row = 0; row < planeRows; row++) {
                bool top = row % 2 == 0;
                int inField = row / 2;
                // Where that field's line lay in the device's buffer.
                bool firstField = top == (c.order == FieldOrder::TopFirst);
                // This is the length of the field that came first, which the second field's lines
                // lie behind. With 5 rows and the bottom field first, woven row 0 comes from row 2
                // + 0 = 2, and woven row 1 from row 0.
                int otherRows = c.order == FieldOrder::TopFirst ? topRows : planeRows - topRows;
                int source = firstOffset + (firstField ? inField : otherRows + inField);
                EXPECT_EQ(woven->planes[plane][size_t(row) * size_t(woven->strides[plane])], source)
                    << "plane " << plane << " row " << row;
            }
        }
    }
    // A four-channel picture is not woven: the result is empty, and a caller must check for that.
    auto bgra = frameOfPicture(std::make_shared<cv::Mat>(4, 4, CV_8UC4));
    EXPECT_FALSE(wovenFrame(*bgra, FieldOrder::TopFirst));
}

TEST(CapturePicture, OtherFormatsBecomeNV12ThroughFFmpeg) {
    test::TempFolder folder("capture");
    // Dark grey above, light grey below.
    const std::string picture = "testsrc=s=64x48,geq=r='if(lt(Y,H/2),64,192)':g='if(lt(Y,H/2),64,192)':"
                                "b='if(lt(Y,H/2),64,192)'";
    struct Case {
        uint32_t format;
        std::vector<std::string> encoding;
        bool fullRange;
    } cases[] = {
        {V4L2_PIX_FMT_MJPEG, {"-c:v", "mjpeg", "-pix_fmt", "yuvj422p", "-f", "mjpeg"}, true},
        {V4L2_PIX_FMT_UYVY, {"-f", "rawvideo", "-pix_fmt", "uyvy422"}, false},
        {V4L2_PIX_FMT_YUV420, {"-f", "rawvideo", "-pix_fmt", "yuv420p"}, false},
        {V4L2_PIX_FMT_RGB24, {"-f", "rawvideo", "-pix_fmt", "rgb24"}, false},
        {V4L2_PIX_FMT_XBGR32, {"-f", "rawvideo", "-pix_fmt", "bgr0"}, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(fourccText(c.format));
        std::string path = folder.pathOf(fourccText(c.format));
        // A single frame is written, so the file holds what a device would deliver in one buffer.
        std::vector<std::string> arguments = {"-f", "lavfi", "-i", picture, "-frames:v", "1"};
        arguments.insert(arguments.end(), c.encoding.begin(), c.encoding.end());
        arguments.push_back(path);
        ASSERT_TRUE(ffmpeg(arguments));
        std::string bytes = fileText(path);
        auto converter = CaptureConverter::make(c.format, 64, 48, 0);
        ASSERT_TRUE(converter);
        auto data = reinterpret_cast<const uint8_t*>(bytes.data());
        auto frame = converter->convert(data, bytes.size(), {false, c.fullRange});
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->format, PixelFormat::NV12);
        EXPECT_EQ(frame->width, 64);
        EXPECT_EQ(frame->height, 48);
        EXPECT_EQ(frame->fullRange, c.fullRange);
        auto level = [&](double grey) { return c.fullRange ? grey : 16 + 219 * grey / 255; };
        cv::Mat luma = lumaOf(*frame);
        EXPECT_NEAR(luma.at<uint8_t>(2, 2), level(64), 4);
        EXPECT_NEAR(luma.at<uint8_t>(45, 60), level(192), 4);
        // Each of the 24 rows holds 32 pairs of colour values, so one mean over 64 bytes a row
        // covers both. cv::Mat takes a pointer to writable data, hence the cast; the plane is only
        // read.
        cv::Mat chroma(24, 64, CV_8UC1, const_cast<uint8_t*>(frame->planes[1]), size_t(frame->strides[1]));
        EXPECT_NEAR(cv::mean(chroma)[0], 128, 3) << "grey has no colour";
        // The same converter has just accepted the whole picture, so it is the missing data that
        // must make it return nothing.
        EXPECT_FALSE(converter->convert(data, bytes.size() / 3, {false, c.fullRange})) << "a cut-off picture";
    }
    // An unknown code is refused when the converter is made, before any picture arrives.
    EXPECT_FALSE(CaptureConverter::make(v4l2_fourcc('X', 'Y', 'Z', '1'), 64, 48, 0));
}

TEST(CapturePicture, EveryRawLayoutOfferedConvertsOrIsRefusedAtOnce) {
    // A converter that is made must convert: one that cannot would drop every
    // picture and leave the camera "Opening" for ever.
    const uint32_t layouts[] = {V4L2_PIX_FMT_YUV420, V4L2_PIX_FMT_YUV422P, V4L2_PIX_FMT_UYVY,  V4L2_PIX_FMT_YVYU,
                                V4L2_PIX_FMT_NV21,   V4L2_PIX_FMT_NV16,    V4L2_PIX_FMT_GREY,  V4L2_PIX_FMT_RGB24,
                                V4L2_PIX_FMT_BGR24,  V4L2_PIX_FMT_RGB565,  V4L2_PIX_FMT_BGR32, V4L2_PIX_FMT_XBGR32,
                                V4L2_PIX_FMT_ABGR32};
    // Four bytes a pixel is the most that any of these layouts needs, so no conversion can fail
    // for want of data.
    std::vector<uint8_t> picture(64 * 48 * 4, 128);
    for (uint32_t layout : layouts) {
        auto converter = CaptureConverter::make(layout, 64, 48, 0);
        if (converter) {
            EXPECT_TRUE(converter->convert(picture.data(), picture.size(), {false, false})) << fourccText(layout);
        }
    }
}

TEST(CaptureDevices, FolderWithoutCaptureDevicesListsNone) {
    test::TempFolder folder("capture");
    // These names look like capture devices but belong to a plain file, a link to a character
    // device that does not capture, and a folder. A folder that does not exist must give an empty
    // list as well.
    std::ofstream(folder.pathOf("video0")) << "not a device";
    std::filesystem::create_symlink("/dev/null", folder.pathOf("video1"));
    std::filesystem::create_directory(folder.pathOf("video2"));
    EXPECT_TRUE(listCaptureDevicesIn(folder.path.string()).empty());
    EXPECT_TRUE(listCaptureDevicesIn(folder.pathOf("absent")).empty());
    EXPECT_TRUE(listCaptureModes(u"/dev/null").empty());
    EXPECT_TRUE(listCaptureModes(utf16FromUtf8(folder.pathOf("video0"))).empty());
}

TEST(CaptureDevices, LinksSurviveTheTripThroughUtf16) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"/dev/video0", u"/dev/video0"},
        {"/dev/v4l/by-id/usb-Caméra_Ü-video-index0", u"/dev/v4l/by-id/usb-Caméra_Ü-video-index0"},
        {"cam-\xF0\x9F\x93\xB7", u"cam-\U0001F4F7"},
    };
    // The camera sign lies above U+FFFF, so it takes four bytes in UTF-8 and a surrogate pair in
    // UTF-16.
    for (auto& c : cases) {
        EXPECT_EQ(utf16FromUtf8(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(utf8FromUtf16(c.utf16), c.utf8) << c.utf8;
    }
    // The literal is split because a hex escape takes in every hex digit after it, and b is one.
    // The 0xFF and the unfinished 0xC3 at the end each become U+FFFD, and the letters are kept.
    EXPECT_EQ(utf16FromUtf8("a\xFF"
                            "b\xC3"),
              u"a\uFFFDb\uFFFD")
        << "bytes that are not UTF-8";
    EXPECT_EQ(utf8FromUtf16(std::u16string(u"a") + char16_t(0xD800)), "a\xEF\xBF\xBD") << "a lone surrogate";
}

TEST(CaptureSource, PathThatIsNotACaptureDeviceShowsTheOpenFailure) {
    test::TempFolder folder("capture");
    std::ofstream(folder.pathOf("video0")) << "not a device";
    const std::string cannotOpen =
        "Could not open this device. Another program may be using it, or you may not have permission to use it.";
    for (std::string path : {folder.pathOf("video9"), folder.pathOf("video0"), std::string("/dev/null")}) {
        // The slot is declared before the source and so destroyed after it, which keeps the
        // source's pointer valid to the end.
        FrameSlot slot;
        auto source = makeSource({InputKind::Device, "Camera", path, 0}, &slot);
        ASSERT_TRUE(source);
        // The failure may show some time after makeSource returns, so the text is waited for. A
        // missing path, a plain file and a device of another kind must all end in the same text.
        EXPECT_TRUE(eventually([&] { return source->statusText() == cannotOpen; }, 5)) << path;
        EXPECT_FALSE(slot.take(nowMs() + 200)) << path;
    }
}

namespace {

// Listers that wait until the test lets them answer, so that the waiting texts show.
struct GatedLists {
    // This must stay above gate, which is made from it, as members are initialised in the order of
    // declaration. The promise can be set once; the shared future then lets every later listing
    // through as well.
    std::promise<void> open;
    std::shared_future<void> gate = open.get_future().share();
    std::vector<CaptureDevice> devices;
    std::vector<CaptureMode> modes;

    // The listers hold a pointer to this object, so it must outlive the chooser. The lists must be
    // filled before the gate opens. Modes are given for the last device alone, and the device list
    // must not be empty when modes are asked for.
    CaptureChooser chooser() {
        return CaptureChooser(
            [this] {
                gate.wait();
                return devices;
            },
            [this](const std::u16string& link) {
                gate.wait();
                return link == devices.back().link ? modes : std::vector<CaptureMode>{};
            });
    }
};

// Finished lists are taken in by poll, so waiting without calling it would not be enough. The
// result is false if a list is still outstanding after five seconds.
bool settle(CaptureChooser& chooser) {
    return eventually(
        [&] {
            chooser.poll();
            return !chooser.listingDevices() && !chooser.readingModes();
        },
        5);
}

} // namespace

TEST(CaptureChooser, TwoDevicesWithOneNameAreBothOffered) {
    GatedLists lists;
    lists.devices = {{"USB Camera", u"/dev/v4l/by-id/usb-A-video-index0"},
                     {"USB Camera", u"/dev/v4l/by-id/usb-B-video-index0"}};
    // The driver listed a mode of no size at index 1, so places and indices differ.
    lists.modes = {mode(0, 1280, 720, 60, "MJPG"), mode(2, 1920, 1080, 30, "YUY2"), mode(3, 1920, 1080, 30, "NV12")};
    CaptureChooser chooser = lists.chooser();
    // The gate is still closed, so the list cannot have arrived and the waiting text is certain.
    EXPECT_EQ(chooser.deviceText(), "Looking for devices");
    lists.open.set_value();
    ASSERT_TRUE(settle(chooser));
    EXPECT_EQ(chooser.deviceText(), "Choose a device");
    // The number at the end keeps entries with the same name apart; the text for the chosen device
    // leaves it out.
    EXPECT_EQ(chooser.deviceEntries(), (std::vector<std::string>{"USB Camera##0", "USB Camera##1"}));
    EXPECT_FALSE(chooser.canConnect());

    chooser.chooseDevice(1);
    ASSERT_TRUE(settle(chooser));
    EXPECT_EQ(chooser.deviceText(), "USB Camera");
    // This is the place in the list, where NV12 wins between two modes of equal size and rate. The
    // choice to connect must carry the driver's index found at that place, which is 3.
    EXPECT_EQ(chooser.chosenMode(), 2);
    EXPECT_EQ(chooser.modeText(), "1920 x 1080   30 fps   NV12");
    EXPECT_EQ(chooser.modeEntries()[0], "1280 x 720   60 fps   MJPG##0");
    ASSERT_TRUE(chooser.canConnect());
    EXPECT_EQ(chooser.connectChoice(),
              (InputChoice{InputKind::Device, "USB Camera", "/dev/v4l/by-id/usb-B-video-index0", 3}));

    chooser.chooseMode(0);
    EXPECT_EQ(chooser.connectChoice().mode, 0);
    chooser.chooseDevice(0); // this one offers no modes
    // The gate is open by now, but the text changes when settle polls and not before.
    EXPECT_EQ(chooser.modeText(), "Reading video modes");
    ASSERT_TRUE(settle(chooser));
    EXPECT_EQ(chooser.modeText(), "No video modes available");
    EXPECT_FALSE(chooser.canConnect());

    chooser.refresh();
    ASSERT_TRUE(settle(chooser));
    EXPECT_EQ(chooser.chosenDevice(), -1) << "a new list chooses no device";
    EXPECT_EQ(chooser.deviceText(), "Choose a device");
}

TEST(CaptureChooser, NoDevicesOnThisMachineOrInTheList) {
    GatedLists lists;
    lists.open.set_value();
    CaptureChooser chooser = lists.chooser();
    ASSERT_TRUE(settle(chooser));
    EXPECT_EQ(chooser.deviceText(), "No devices found");
    EXPECT_TRUE(chooser.deviceEntries().empty());
    // There is no entry 0, so the call is ignored and the choice to connect stays a default one.
    chooser.chooseDevice(0);
    EXPECT_EQ(chooser.chosenDevice(), -1);
    EXPECT_EQ(chooser.connectChoice(), InputChoice{});
}

TEST(CaptureDevices, StableLinkIsPreferredToTheNumberedPath) {
    namespace fs = std::filesystem;
    test::TempFolder folder("capture");
    std::ofstream(folder.pathOf("video0")) << "";
    std::ofstream(folder.pathOf("video1")) << "";
    fs::create_directories(folder.pathOf("v4l/by-id"));
    fs::create_directories(folder.pathOf("v4l/by-path"));
    // A relative target is read from the folder the link lies in, so it climbs two levels to reach
    // the device.
    fs::create_symlink("../../video0", folder.pathOf("v4l/by-id/usb-Maker_Camera-video-index0"));
    fs::create_symlink("../../video0", folder.pathOf("v4l/by-path/pci-0000:00:14.0-usb-0:1:1.0-video-index0"));
    fs::create_symlink("../../video1", folder.pathOf("v4l/by-path/pci-0000:00:14.0-usb-0:2:1.0-video-index0"));
    // This link leads nowhere, and meeting it must not stop the search for the others.
    fs::create_symlink("../../video7", folder.pathOf("v4l/by-id/usb-Gone-video-index0"));
    struct Case {
        std::string device, link;
    } cases[] = {
        {"/video0", "/v4l/by-id/usb-Maker_Camera-video-index0"},
        {"/video1", "/v4l/by-path/pci-0000:00:14.0-usb-0:2:1.0-video-index0"},
        {"/video2", "/video2"},
    };
    // video0 has a link in both folders and the one by id wins, as it names the camera and not the
    // port it is plugged into. video1 has a link by path alone. video2 has none, so its own path
    // comes back.
    for (auto& c : cases)
        EXPECT_EQ(v4l2::stableLink(folder.path.string(), folder.path.string() + c.device),
                  folder.path.string() + c.link);
}
