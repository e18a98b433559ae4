// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "compositor/compositor.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compositor/gpu_context.h"
#include "tests/captured_log.h"
#include "tests/compositor/reference.h"

namespace vdt {
namespace {

// A frame with its own pixel memory; rows carry `padding` bytes beyond the picture.
struct TestFrame {
    // The plane pointers in here refer to the buffers in `planes`. Moving a TestFrame keeps them
    // valid, because moved vectors keep their heap memory, but a copy still points at the source's
    // bytes until its pointers are set anew.
    VideoFrame frame;
    std::vector<std::vector<uint8_t>> planes;
};

struct PlaneShape {
    int rowBytes, rows;
};

// Chroma sizes round up, so an odd picture still has a chroma sample for its last column and row:
// NV12 at 7 x 5 gives a luma plane of 7 bytes by 5 rows and a chroma plane of 8 bytes by 3 rows.
std::vector<PlaneShape> planeShapes(PixelFormat format, int w, int h) {
    int w2 = (w + 1) / 2, h2 = (h + 1) / 2;
    switch (format) {
    case PixelFormat::NV12:
        return {{w, h}, {2 * w2, h2}};
    case PixelFormat::I420:
        return {{w, h}, {w2, h2}, {w2, h2}};
    case PixelFormat::YUY2:
    case PixelFormat::UYVY:
        // Two pixels share four bytes in the packed formats, so a row 7 pixels wide takes 16
        // bytes, with half of the last group beyond the picture.
        return {{4 * w2, h}};
    default:
        return {{4 * w, h}};
    }
}

// Fills the rows and their padding with pseudo-random bytes. The same seed gives the same frame on
// each run, so a failing case can be repeated, and padding read as picture by mistake shows up as
// wrong colours.
TestFrame makeFrame(PixelFormat format, int w, int h, bool bt709, bool fullRange, int padding, uint32_t seed) {
    TestFrame made;
    made.frame.width = w;
    made.frame.height = h;
    made.frame.format = format;
    made.frame.bt709 = bt709;
    made.frame.fullRange = fullRange;
    std::mt19937 random(seed);
    auto shapes = planeShapes(format, w, h);
    made.planes.resize(shapes.size());
    for (size_t i = 0; i < shapes.size(); ++i) {
        int stride = shapes[i].rowBytes + padding;
        made.planes[i].resize(size_t(stride) * shapes[i].rows);
        for (uint8_t& byte : made.planes[i])
            byte = uint8_t(random());
        // The pointer is taken after the plane has its final size, since a later resize could move
        // the buffer and leave the pointer dangling.
        made.frame.planes[i] = made.planes[i].data();
        made.frame.strides[i] = stride;
    }
    return made;
}

// A BGRA frame of one colour.
TestFrame solidFrame(int w, int h, uint8_t red, uint8_t green, uint8_t blue) {
    // No padding is asked for, so the steps of four below stay on pixel boundaries through the
    // whole buffer. The alpha byte keeps its pseudo-random value, while the tests expect an alpha
    // of 1 in the picture.
    TestFrame made = makeFrame(PixelFormat::BGRA, w, h, true, false, 0, 1);
    for (size_t i = 0; i < made.planes[0].size(); i += 4) {
        made.planes[0][i] = blue;
        made.planes[0][i + 1] = green;
        made.planes[0][i + 2] = red;
    }
    return made;
}

// Level 0 of a texture as RGBA floats.
std::vector<float> readTexture(const Texture& texture) {
    return readFloatTexels(texture);
}

// The largest difference in 8-bit codes between an opaque RGBA picture and
// the reference colours; alpha must be 1 everywhere.
template <class Reference> double worstCode(const std::vector<float>& rgba, int width, int height, Reference expected) {
    // Colours run from 0 to 1, so a difference of 1/255 counts as one code. Callers must check the
    // size of `rgba` first, because the texel lookup has no bounds check.
    double worst = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            reference::Rgb colour = expected(x, y);
            const float* texel = &rgba[(size_t(y) * width + x) * 4];
            for (size_t i = 0; i < 3; ++i)
                worst = std::max(worst, std::abs(texel[i] - colour[i]) * 255);
            // An EXPECT is needed here: the ASSERT macros return without a value, which does not
            // compile in a function returning double.
            EXPECT_EQ(texel[3], 1.0f) << x << ", " << y;
        }
    return worst;
}

class CompositorTest : public ::testing::Test {
protected:
    // A member whose only work is in its constructor, so that the context is made current between
    // the construction of `context` and that of `compositor`.
    struct Current {
        explicit Current(GpuContext& context) { context.makeCurrent(); }
    };
    ~CompositorTest() override {
        // The compositor has to go while the context is still current. Left to the member
        // destructors, it would be destroyed only after releaseCurrent() below.
        compositor.reset();
        GpuContext::releaseCurrent();
    }

    void upload(const TestFrame& made) { compositor->upload(made.frame, {0.3f, 0.45f, 0.25f}); }

    // The NV12 frame the outputs would get from this BGRA picture.
    FramePtr streamPictureOf(const TestFrame& bgra) {
        // The steps build on each other: the uploaded picture goes into the output, the output
        // into the stream textures, and those are read back. The frame is handed over again at the
        // end for the time and number the result carries. The result is null when the picture is
        // too small for a stream picture.
        upload(bgra);
        compositor->drawEmptyLayer();
        compositor->makeStreamPicture();
        return compositor->readStreamPicture(bgra.frame);
    }

    // Members are constructed in the order they are declared, so these three must stay in this
    // order: the context, then making it current, then the compositor that uses it.
    GpuContext context;
    Current current{context};
    std::unique_ptr<Compositor> compositor = std::make_unique<Compositor>();
};

TEST_F(CompositorTest, ConvertMatchesTheReferenceForEveryFormat) {
    struct Case {
        PixelFormat format;
        int width, height;
        bool bt709, fullRange;
        int padding; // bytes beyond each row; not a whole texel sends rows one by one
    };
    // The odd sizes exercise chroma samples that are only partly covered by the picture, and the 1
    // x 1 cases have a single texel to read.
    const Case cases[] = {
        {PixelFormat::NV12, 7, 5, true, false, 3},  {PixelFormat::NV12, 2, 2, false, true, 0},
        {PixelFormat::NV12, 1, 1, true, false, 0},  {PixelFormat::I420, 9, 7, false, false, 1},
        {PixelFormat::I420, 16, 4, true, true, 0},  {PixelFormat::YUY2, 7, 3, true, false, 2},
        {PixelFormat::YUY2, 10, 6, false, true, 0}, {PixelFormat::UYVY, 5, 5, true, false, 4},
        {PixelFormat::UYVY, 8, 2, false, false, 1}, {PixelFormat::BGRA, 5, 3, true, false, 8},
        {PixelFormat::BGRA, 1, 1, true, false, 0},  {PixelFormat::BGRA, 3, 7, false, true, 2},
    };
    // Each case takes the next seed, 7 for the first and 18 for the last of the twelve, so no two
    // cases are filled from the same sequence.
    uint32_t seed = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE("format " + std::to_string(int(c.format)) + ", " + std::to_string(c.width) + " x " +
                     std::to_string(c.height));
        TestFrame made = makeFrame(c.format, c.width, c.height, c.bt709, c.fullRange, c.padding, seed++);
        upload(made);
        std::vector<float> picture = readTexture(compositor->pictureTexture());
        // This stops the test on a wrong size, because worstCode would otherwise read past the end
        // of the vector.
        ASSERT_EQ(picture.size(), size_t(c.width) * c.height * 4);
        EXPECT_LE(
            worstCode(picture, c.width, c.height, [&](int x, int y) { return reference::convert(made.frame, x, y); }),
            1.0);
    }
}

// With both chroma bytes at 128 there is no colour, so red, green and blue must all equal the
// scaled luma. In video range 16 becomes 0 and 235 becomes 1; in full range 0 and 255 are the
// ends.
TEST_F(CompositorTest, VideoLevelsConvertToBlackAndWhite) {
    struct Case {
        uint8_t luma;
        bool fullRange;
        float expected;
    };
    for (Case c : {Case{16, false, 0}, Case{235, false, 1}, Case{255, true, 1}, Case{0, true, 0}}) {
        TestFrame made = makeFrame(PixelFormat::NV12, 4, 2, false, c.fullRange, 0, 1);
        std::fill(made.planes[0].begin(), made.planes[0].end(), c.luma);
        std::fill(made.planes[1].begin(), made.planes[1].end(), 128);
        upload(made);
        std::vector<float> picture = readTexture(compositor->pictureTexture());
        // The tolerance is half a step of a 10-bit channel, much tighter than one 8-bit code. Each
        // fourth float is alpha and must be 1 whatever the luma.
        for (size_t i = 0; i < picture.size(); ++i)
            EXPECT_NEAR(picture[i], i % 4 == 3 ? 1 : c.expected, 0.5 / 1023) << int(c.luma);
    }
}

TEST_F(CompositorTest, BothPackedOrdersGiveTheSamePicture) {
    TestFrame yuy2 = makeFrame(PixelFormat::YUY2, 9, 4, true, false, 0, 3);
    TestFrame uyvy = yuy2;
    uyvy.frame.format = PixelFormat::UYVY;
    // The copy has its own bytes, but its frame still points at those of `yuy2`. Without this line
    // the swapped bytes would never be uploaded.
    uyvy.frame.planes[0] = uyvy.planes[0].data();
    // Swapping pairs straight through the buffer works because rows have an even length and no
    // padding: 9 pixels take 20 bytes.
    for (size_t i = 0; i + 1 < uyvy.planes[0].size(); i += 2)
        std::swap(uyvy.planes[0][i], uyvy.planes[0][i + 1]); // Y0 U Y1 V -> U Y0 V Y1
    upload(yuy2);
    // The first picture is read before the second upload replaces it. The comparison can be exact,
    // since both uploads carry the same samples.
    std::vector<float> fromYuy2 = readTexture(compositor->pictureTexture());
    upload(uyvy);
    EXPECT_EQ(readTexture(compositor->pictureTexture()), fromYuy2);
}

TEST_F(CompositorTest, StreamPictureMatchesTheReference) {
    struct Case {
        int width, height;
    };
    uint32_t seed = 11;
    for (Case c : {Case{6, 4}, Case{9, 7}, Case{2, 2}, Case{3, 5}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        TestFrame made = makeFrame(PixelFormat::BGRA, c.width, c.height, true, false, 0, seed++);
        made.frame.time = 1234.5;
        made.frame.number = 42;
        FramePtr nv12 = streamPictureOf(made);
        ASSERT_TRUE(nv12);
        // Clearing the lowest bit rounds down to even sizes, so 9 x 7 becomes 8 x 6 and 3 x 5
        // becomes 2 x 4. The reference picture below is still made from the whole frame.
        int w = c.width & ~1, h = c.height & ~1;
        EXPECT_EQ(nv12->width, w);
        EXPECT_EQ(nv12->height, h);
        EXPECT_EQ(nv12->format, PixelFormat::NV12);
        EXPECT_EQ(nv12->time, 1234.5);
        EXPECT_EQ(nv12->number, 42u);
        reference::Picture picture = reference::pictureOf(made.frame);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                EXPECT_NEAR(nv12->planes[0][y * nv12->strides[0] + x], reference::lumaCode(picture, x, y), 1.0)
                    << x << ", " << y;
        // One chroma pair covers two by two luma pixels, and its two bytes lie side by side, so
        // pair i starts at byte 2 * i of its row.
        for (int j = 0; j < h / 2; ++j)
            for (int i = 0; i < w / 2; ++i) {
                auto codes = reference::chromaCodes(picture, i, j);
                const uint8_t* got = nv12->planes[1] + j * nv12->strides[1] + 2 * i;
                EXPECT_NEAR(got[0], codes[0], 1.0) << i << ", " << j;
                EXPECT_NEAR(got[1], codes[1], 1.0) << i << ", " << j;
            }
    }
}

TEST_F(CompositorTest, StreamPictureTakesItsMatrixFromItsHeight) {
    struct Case {
        int width, height;
        uint8_t red, green, blue;
        bool bt709;
        uint8_t luma, cb, cr;
    };
    // The expected codes are in video range. Red shows which matrix was used: BT.601 gives a luma
    // of 16 + 219 * 0.299, about 81, and BT.709 gives 16 + 219 * 0.2126, about 63. White gives
    // 235, 128, 128 under both, so there only the flag tells them apart.
    const Case cases[] = {
        {1280, 720, 255, 255, 255, true, 235, 128, 128}, {720, 576, 255, 255, 255, false, 235, 128, 128},
        {720, 576, 255, 0, 0, false, 81, 90, 240},                                                   // BT.601 red
        {1024, 576, 0, 0, 255, false, 41, 240, 110},     {1280, 720, 255, 0, 0, true, 63, 102, 240}, // BT.709 red
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        FramePtr nv12 = streamPictureOf(solidFrame(c.width, c.height, c.red, c.green, c.blue));
        ASSERT_TRUE(nv12);
        EXPECT_EQ(nv12->bt709, c.bt709);
        const uint8_t* luma = nv12->planes[0];
        // The planes are walked as one run, which relies on rows without padding. The chroma plane
        // then has half as many bytes as the luma plane: 460800 against 921600 at 1280 x 720.
        size_t lumaBytes = size_t(nv12->width) * nv12->height;
        EXPECT_EQ(std::count(luma, luma + lumaBytes, c.luma), ptrdiff_t(lumaBytes));
        for (size_t i = 0; i < lumaBytes / 2; i += 2) {
            // An ASSERT ends the test at the first wrong pair instead of reporting hundreds of
            // thousands of them.
            ASSERT_EQ(nv12->planes[1][i], c.cb) << i;
            ASSERT_EQ(nv12->planes[1][i + 1], c.cr) << i;
        }
    }
}

TEST_F(CompositorTest, OddSizedPictureGivesAnEvenStreamPicture) {
    FramePtr nv12 = streamPictureOf(solidFrame(1281, 721, 10, 200, 30));
    ASSERT_TRUE(nv12);
    EXPECT_EQ(nv12->width, 1280);
    EXPECT_EQ(nv12->height, 720);
    // Both planes lie in one block, with chroma directly after the 1280 * 720 luma bytes.
    EXPECT_EQ(nv12->planes[1], nv12->planes[0] + 1280 * 720);
    EXPECT_EQ(compositor->streamChroma().width(), 640);
    EXPECT_EQ(compositor->streamChroma().height(), 360);
}

TEST_F(CompositorTest, FrameTexturesAreRemadeOnceWhenSizeOrFormatChanges) {
    TestFrame large = makeFrame(PixelFormat::NV12, 1920, 1080, true, false, 0, 5);
    upload(large);
    compositor->drawEmptyLayer();
    compositor->makeStreamPicture();
    // The count is taken after a full pass, so textures made for the first frame are already in it
    // and only later remakes change it.
    uint64_t made = compositor->frameTexturesMade();
    upload(large);
    EXPECT_EQ(compositor->frameTexturesMade(), made);

    TestFrame small = solidFrame(1280, 720, 1, 2, 3);
    upload(small);
    // Size and format both change here, yet the count goes up by one: it counts remakes of the
    // set, not single textures.
    EXPECT_EQ(compositor->frameTexturesMade(), made + 1);
    upload(small);
    EXPECT_EQ(compositor->frameTexturesMade(), made + 1);
    EXPECT_EQ(compositor->frameWidth(), 1280);
    EXPECT_EQ(compositor->frameFormat(), PixelFormat::BGRA);
    // The ground texture is a quarter of the picture each way, 1280 / 4 by 720 / 4.
    EXPECT_EQ(compositor->groundTexture().width(), 320);
    EXPECT_EQ(compositor->groundTexture().height(), 180);
    compositor->drawEmptyLayer();
    compositor->makeStreamPicture();
    EXPECT_EQ(compositor->streamLuma().width(), 1280) << "the stream textures follow the new size";
}

TEST_F(CompositorTest, OnePixelPictureHasAGroundTextureButNoStreamPicture) {
    TestFrame tiny = solidFrame(1, 1, 255, 0, 0);
    FramePtr nv12 = streamPictureOf(tiny);
    // A quarter of one pixel would be nothing, so the size is held at 1. The stream picture has no
    // such floor: 1 rounded down to even is 0, and the result is null, while the output is still
    // drawn.
    EXPECT_EQ(compositor->groundTexture().width(), 1);
    EXPECT_EQ(compositor->groundTexture().height(), 1);
    EXPECT_FALSE(nv12);
    std::vector<float> output = readTexture(compositor->outputTexture());
    EXPECT_EQ(output, (std::vector<float>{1, 0, 0, 1}));
}

std::vector<float> blitInto(Compositor& compositor, int width, int height, bool rowsBottomUp) {
    Texture target("Blit target", width, height, TextureFormat::RGBA8);
    // Declared after the texture it draws into, so it is destroyed first.
    RenderTarget framebuffer("Blit target", target);
    compositor.blit(framebuffer, width, height, rowsBottomUp);
    return readTexture(target);
}

TEST_F(CompositorTest, BlitMatchesTheReference) {
    TestFrame made = makeFrame(PixelFormat::BGRA, 5, 3, true, false, 0, 21);
    upload(made);
    compositor->drawEmptyLayer();
    reference::Picture picture = reference::pictureOf(made.frame);
    struct Case {
        int width, height;
    };
    // The targets are larger than the 5 x 3 picture, taller, the same size and wider, so the
    // picture is scaled up, fitted to the width, left as it is and fitted to the height.
    for (Case c : {Case{11, 7}, Case{4, 9}, Case{5, 3}, Case{16, 4}}) {
        for (bool bottomUp : {false, true}) {
            SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + (bottomUp ? " bottom-up" : ""));
            std::vector<float> got = blitInto(*compositor, c.width, c.height, bottomUp);
            auto expected = [&](int x, int y) {
                // With rows bottom-up the expected picture is mirrored: in a target 7 rows high,
                // row 0 must hold what the reference has in row 6.
                return reference::blit(picture, c.width, c.height, x, bottomUp ? c.height - 1 - y : y);
            };
            EXPECT_LE(worstCode(got, c.width, c.height, expected), 1.0);
        }
    }
}

TEST_F(CompositorTest, BlitLeavesBlackBarsAboveAndBelow) {
    upload(solidFrame(1920, 1080, 255, 255, 255));
    compositor->drawEmptyLayer();
    // The picture fits the width unscaled and leaves 1200 - 1080 = 120 rows, 60 on each side. Rows
    // 0 to 59 and 1140 to 1199 are black, and the checks sit on both sides of each edge.
    std::vector<float> got = blitInto(*compositor, 1920, 1200, false);
    auto red = [&](int x, int y) { return got[(size_t(y) * 1920 + x) * 4]; };
    for (int x : {0, 960, 1919}) {
        EXPECT_EQ(red(x, 59), 0.0f);
        EXPECT_EQ(red(x, 60), 1.0f);
        EXPECT_EQ(red(x, 1139), 1.0f);
        EXPECT_EQ(red(x, 1140), 0.0f);
    }
}

TEST_F(CompositorTest, ShaderThatDoesNotCompileGivesTheCompilersMessage) {
    // The vertex half is valid and only the other half uses an undeclared name, so the message
    // must come from that second stage.
    const std::string text = "#ifdef ENTRY_VS\nvoid main() { gl_Position = vec4(0.0); }\n"
                             "#else\nout vec4 result;\nvoid main() { result = notDeclared; }\n#endif\n";
    test::CapturedLog log;
    try {
        // Both programs share the faulty text, so the name in the message shows which was
        // reported: Blit, not Broken.
        compilePrograms(text, {{"Blit", {}}, {"Broken", {{"STANDS", "1"}}}});
        FAIL() << "the program compiled";
    } catch (const std::runtime_error& failure) {
        std::string message = failure.what();
        // A search that may only start at position 0 tests for a prefix.
        EXPECT_EQ(message.rfind("Shader Blit: ", 0), 0u) << message << " (the first in the table fails first)";
        EXPECT_NE(message.find("notDeclared"), std::string::npos) << message;
        EXPECT_NE(log.text().find("[gpu] " + message), std::string::npos) << log.text();
    }
}

// Pictures of the operator window go up as they are in memory and come back
// byte for byte, whatever their rows' length.
TEST_F(CompositorTest, PicturesGoUpAndComeBackByteForByte) {
    std::mt19937 random(5);
    cv::Mat wide(9, 13, CV_8UC4);
    for (auto it = wide.begin<cv::Vec4b>(); it != wide.end<cv::Vec4b>(); ++it)
        *it = cv::Vec4b(uint8_t(random()), uint8_t(random()), uint8_t(random()), uint8_t(random()));
    // Five rows of 7 * 4 + 2 = 30 bytes. The cv::Mat made from this buffer does not own it, so the
    // vector must outlive the cases.
    std::vector<uint8_t> oddRows(size_t(5) * (7 * 4 + 2));
    for (uint8_t& byte : oddRows)
        byte = uint8_t(random());
    struct Case {
        const char* what;
        cv::Mat picture;
    } cases[] = {
        {"a whole picture", wide},
        {"part of a wider picture", wide(cv::Rect(3, 2, 7, 5))},
        {"rows of a length that is no multiple of four", cv::Mat(5, 7, CV_8UC4, oddRows.data(), 7 * 4 + 2)},
    };
    for (const Case& c : cases) {
        Texture texture = Texture::fromPicture("Interface picture", c.picture);
        ASSERT_EQ(texture.width(), c.picture.cols) << c.what;
        ASSERT_EQ(texture.height(), c.picture.rows) << c.what;
        cv::Mat back = readPicture(texture);
        // The largest difference over all channels is 0 only if the pictures are equal byte for
        // byte. The size checks before it matter, because cv::norm needs both pictures to have the
        // same size.
        EXPECT_EQ(cv::norm(back, c.picture, cv::NORM_INF), 0) << c.what;
    }
    EXPECT_THROW(Texture::fromPicture("Interface picture", cv::Mat(4, 4, CV_8UC3)), std::runtime_error);
}

// Texels of every layout go up and come back byte for byte, whether their
// rows are padded by whole texels or by odd bytes: one- and two-byte texels
// are where row alignment and row length bite.
TEST_F(CompositorTest, TexelsOfEveryLayoutGoUpAndComeBackByteForByte) {
    struct Case {
        TexelLayout layout;
        TextureFormat format;
        size_t bytes;
    };
    std::mt19937 random(11);
    const int width = 7, height = 5;
    for (Case c : {Case{TexelLayout::Red, TextureFormat::R8, 1}, Case{TexelLayout::RedGreen, TextureFormat::RG8, 2},
                   Case{TexelLayout::RGBA, TextureFormat::RGBA8, 4}})
        for (size_t padding : {size_t(0), size_t(1), size_t(4)}) {
            SCOPED_TRACE(std::to_string(c.bytes) + " bytes a texel, rows padded by " + std::to_string(padding));
            // The stride is not always a whole number of texels: two-byte texels with a padding of
            // 1 have 14 bytes of picture in rows of 15.
            size_t rowBytes = width * c.bytes, stride = rowBytes + padding;
            std::vector<uint8_t> rows(stride * height);
            for (uint8_t& byte : rows)
                byte = uint8_t(random());
            Texture texture("Texels", width, height, c.format);
            uploadTexels(texture, rows.data(), ptrdiff_t(stride), width, height, c.layout);
            std::vector<uint8_t> back = readTexels(texture, c.layout);
            // Texels come back without padding, so row y starts at y * rowBytes there but at y *
            // stride in the source. The padding itself is not compared.
            ASSERT_EQ(back.size(), rowBytes * height);
            for (int y = 0; y < height; ++y)
                EXPECT_TRUE(std::equal(back.begin() + ptrdiff_t(y * rowBytes),
                                       back.begin() + ptrdiff_t((y + 1) * rowBytes),
                                       rows.begin() + ptrdiff_t(y * stride)))
                    << "row " << y;
        }
}

TEST_F(CompositorTest, FailedCreationNamesTheObjectAndTheCode) {
    int largest = largestTextureSize();
    try {
        // One texel beyond the limit the driver reports, so creation fails whatever the hardware.
        // The exception must carry the name given here.
        Texture("Picture texture", largest + 1, 4, TextureFormat::RGB10A2);
        FAIL() << "a texture beyond the largest size was made";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "Picture texture failed (0x00000501)");
    }
}

TEST_F(CompositorTest, TimingReportHasALinePerPassAndStage) {
    // The variable is set only while `timed` is constructed. The fixture's compositor was built
    // before that and must have no timing, which also means the test needs VDT_TIMES to be unset
    // in its environment.
    setenv("VDT_TIMES", "1", 1);
    Compositor timed;
    unsetenv("VDT_TIMES");
    ASSERT_TRUE(timed.timing());
    EXPECT_FALSE(compositor->timing()) << "no timing without VDT_TIMES";
    TestFrame made = solidFrame(64, 32, 1, 2, 3);
    for (int frame = 0; frame < 2; ++frame) {
        timed.upload(made.frame, {0, 0, 0});
        timed.drawEmptyLayer();
        timed.timing()->endFrame();
        timed.timing()->add("cpu track", 3);
    }
    auto perFrame = timed.timing()->perFrame();
    // Three GPU stages and the one label added by hand. That label got 3 in each of two frames,
    // and the result is 3, not 6, because totals are divided by the frames ended.
    EXPECT_EQ(perFrame.size(), 4u);
    EXPECT_EQ(perFrame["cpu track"], 3);
    for (const char* label : {"gpu picture", "gpu idle", "gpu blend flat"})
        EXPECT_GE(perFrame[label], 0) << label;
    std::string text = timed.timing()->text();
    // The whole text must be four such lines, each with its label padded to 26 characters. A label
    // with a capital, a digit or more than 26 characters would break the match.
    EXPECT_TRUE(std::regex_match(text, std::regex("(  [a-z ]{26} [ 0-9]{3}\\.[0-9]{2} ms a frame\n){4}"))) << text;
    EXPECT_EQ(text.rfind("  cpu track                    3.00 ms a frame\n", 0), 0u) << text;
}

} // namespace
} // namespace vdt
