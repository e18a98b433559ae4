// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "graphics/file_bytes.h"
#include "graphics/load.h"
#include "in_child.h"
#include "models/model.h"
#include "test_folder.h"

using namespace vdt;

namespace {

// Picture files written for each test into a folder of their own.
class PictureFiles : public TestFolder {
protected:
    // The lowercased extension picks OpenCV's encoder, so "photo.JPG" is stored as JPEG and
    // "scan.tif" as TIFF. Returns the full path, ready to hand to loadGraphic.
    std::string write(const std::string& name, const cv::Mat& picture) {
        std::string path = pathOf(name);
        std::vector<uchar> bytes;
        std::string extension = fileExtension(name);
        // imencode needs some extension to choose a format, so a name without one gets PNG bytes.
        // The loader then has only the content to tell it what the file is.
        EXPECT_TRUE(cv::imencode(extension.empty() ? ".png" : extension, picture, bytes)) << name;
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before the caller gets its path.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }
    // Writes the bytes of the string as they are. The length comes from the string and not from a
    // terminator, so text with zero bytes inside arrives whole.
    std::string writeText(const std::string& name, const std::string& text) {
        std::string path = pathOf(name);
        std::ofstream(path) << text;
        return path;
    }
};

} // namespace

TEST(FileNames, NameAndKindComeFromThePath) {
    // The name keeps its case while the extension is lowercased, and only the last dot counts:
    // "backup.tar.gz" gives ".gz". A backslash separates folders too. PNG counts as MaybeMoving
    // because an animated PNG may carry the same extension, so the name alone can't settle it.
    struct Case {
        const char* path;
        const char* name;
        const char* extension;
        FileKind kind;
    } cases[] = {
        {"/home/op/logos/Club.PNG", "Club.PNG", ".png", FileKind::MaybeMoving},
        {"C:\\Pictures\\ad.jpeg", "ad.jpeg", ".jpeg", FileKind::Still},
        {"backup.tar.gz", "backup.tar.gz", ".gz", FileKind::Still},
        {"/tmp/noextension", "noextension", "", FileKind::Still},
        {"/m/ball.GLB", "ball.GLB", ".glb", FileKind::Model},
        {"/m/car.obj", "car.obj", ".obj", FileKind::Model},
        {"/v/clip.WebM", "clip.WebM", ".webm", FileKind::Video},
        {"/v/intro.m4v", "intro.m4v", ".m4v", FileKind::Video},
        {"/a/spin.apng", "spin.apng", ".apng", FileKind::MaybeMoving},
        {"/a/flag.gif", "flag.gif", ".gif", FileKind::MaybeMoving},
        {"/p/scan.tiff", "scan.tiff", ".tiff", FileKind::Still},
    };
    // The extension and the kind are asked of the bare name, as fileName returns it, and not of
    // the whole path.
    for (auto& c : cases) {
        EXPECT_EQ(fileName(c.path), c.name);
        EXPECT_EQ(fileExtension(fileName(c.path)), c.extension) << c.path;
        EXPECT_EQ(fileKind(fileName(c.path)), c.kind) << c.path;
    }
}

TEST_F(PictureFiles, StillPicturesBecomeEightBitBgra) {
    cv::Mat grey(20, 30, CV_8UC1, cv::Scalar(77));
    cv::Mat colour(20, 30, CV_8UC3, cv::Scalar(10, 20, 30));
    // 257 is 65535 / 255, so these 16-bit values scale to whole 8-bit ones: 257 × 40 = 10280
    // becomes 40, and 65535 becomes 255. That is why this case can ask for a tolerance of 0.
    cv::Mat deep(20, 30, CV_16UC3, cv::Scalar(257 * 40, 257 * 50, 65535));
    // Low colours under a partial alpha show that the colours come through neither multiplied by
    // the alpha nor blended onto a background.
    cv::Mat clear(20, 30, CV_8UC4, cv::Scalar(1, 2, 3, 100));
    struct Case {
        std::string name;
        cv::Mat picture;
        cv::Vec4b expected;
        // Only JPEG gets a tolerance above 0, since it is the one lossy format here. Pictures
        // without an alpha channel must come out with alpha 255.
        int tolerance;
    } cases[] = {
        {"grey.png", grey, {77, 77, 77, 255}, 0},      {"colour.bmp", colour, {10, 20, 30, 255}, 0},
        {"deep.png", deep, {40, 50, 255, 255}, 0},     {"clear.png", clear, {1, 2, 3, 100}, 0},
        {"photo.JPG", colour, {10, 20, 30, 255}, 3},   {"scan.tif", colour, {10, 20, 30, 255}, 0},
        {"noextension", colour, {10, 20, 30, 255}, 0},
    };
    for (auto& c : cases) {
        GraphicContent content;
        // Starts with old text so that the check below proves a successful load clears the
        // message.
        std::string message = "old";
        ASSERT_TRUE(loadGraphic(write(c.name, c.picture), content, message)) << c.name;
        EXPECT_TRUE(message.empty());
        EXPECT_EQ(content.name, c.name);
        ASSERT_EQ(content.picture.type(), CV_8UC4) << c.name;
        // cv::Size is width by height while the Mats above were made as rows by columns, so 20
        // rows of 30 columns read as 30 × 20. The pixel below is likewise at row 10, column 15.
        EXPECT_EQ(content.picture.size(), cv::Size(30, 20));
        cv::Vec4b pixel = content.picture.at<cv::Vec4b>(10, 15);
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(pixel[i], c.expected[i], c.tolerance) << c.name << " channel " << i;
    }
}

TEST_F(PictureFiles, LargePicturesShrinkToALongerSideOf4096) {
    GraphicContent content;
    std::string message;
    // 5000 wide becomes 4096, a factor of 0.8192, and 2000 × 0.8192 = 1638.4 gives 1638.
    ASSERT_TRUE(loadGraphic(write("wide.png", cv::Mat(2000, 5000, CV_8UC3, cv::Scalar(0, 90, 0))), content, message));
    EXPECT_EQ(content.picture.size(), cv::Size(4096, 1638));
    // Only 4 pixels over the limit: 100 × 4096 / 4100 = 99.9, which must round to 100 and not be
    // cut to 99.
    ASSERT_TRUE(loadGraphic(write("tall.png", cv::Mat(4100, 100, CV_8UC1, cv::Scalar(5))), content, message));
    EXPECT_EQ(content.picture.size(), cv::Size(100, 4096));
}

TEST_F(PictureFiles, FailuresLeaveTheContentAsItWas) {
    GraphicContent content;
    content.name = "before";
    content.movingFile = "/old/clip.mp4";
    // Each file fails in another way: plain text, a PNG signature with nothing valid after it, no
    // file, an empty file, a video that is none. A DICOM file has its "DICM" mark after 128 free
    // bytes, hence the 128 characters in front. The explicit length of 6 keeps the zero byte in
    // the string.
    std::string paths[] = {
        writeText("backup.tar.gz", "not a picture"),
        writeText("broken.png", "\x89PNG but not really"),
        pathOf("missing.png"),
        writeText("empty.jpg", ""),
        writeText("clip.mp4", "video"),
        // A damaged DICOM file under a picture's name: its decoder would abort the process.
        writeText("scan.png", std::string(128, 'x') + std::string("DICM\0\n", 6)),
    };
    // One content goes through all the cases, so a name changed by one failure would also show in
    // those after it.
    for (auto& path : paths) {
        std::string message = "old";
        EXPECT_FALSE(loadGraphic(path, content, message)) << path;
        EXPECT_TRUE(message.empty()) << path << ": the caller shows its general message";
        EXPECT_EQ(content.name, "before");
    }
}

TEST_F(PictureFiles, AModelBecomesTheContentWithItsViewAsThePicture) {
    GraphicContent content;
    content.movingFile = "/old/clip.mp4";
    std::string message = "old";
    // Read from the sample models installed under /usr/share/assimp, so the test needs them on the
    // machine.
    const std::string engine = "/usr/share/assimp/models/glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb";
    ASSERT_TRUE(loadGraphic(engine, content, message)) << message;
    EXPECT_TRUE(message.empty());
    ASSERT_TRUE(content.model);
    EXPECT_EQ(content.name, "2CylinderEngine.glb");
    EXPECT_EQ(content.picture.size(), cv::Size(256, 256));
    EXPECT_EQ(content.picture.type(), CV_8UC4);
    // The content came in with a moving file set; a model load has to drop it, or the graphic
    // would still count as a video.
    EXPECT_FALSE(content.isMoving());
    // The model is scaled so that the larger of its width and depth is 1, whatever units the file
    // uses.
    EXPECT_FLOAT_EQ(std::max(content.model->width, content.model->depth), 1);

    // A damaged model fails with the reader's own words and changes nothing.
    for (const char* name : {"model.glb", "model.gltf", "model.OBJ"}) {
        GraphicContent kept;
        kept.name = "before";
        EXPECT_FALSE(loadGraphic(writeText(name, "glTF"), kept, message)) << name;
        EXPECT_FALSE(message.empty()) << name;
        EXPECT_EQ(kept.name, "before");
        EXPECT_FALSE(kept.model);
    }
}

TEST_F(PictureFiles, ASuccessfulLoadStartsFromAFreshContent) {
    GraphicContent content;
    // Every field set here differs from what a fresh content holds, so one carried over from the
    // previous graphic would show.
    content.movingFile = "/old/clip.mp4";
    content.isBoard = true;
    content.repeat = false;
    std::string message;
    // The pixels of this Mat are never set, which does no harm because only the flags are checked.
    ASSERT_TRUE(loadGraphic(write("new.png", cv::Mat(4, 4, CV_8UC3)), content, message));
    EXPECT_FALSE(content.isMoving());
    EXPECT_FALSE(content.isBoard);
    EXPECT_TRUE(content.repeat);
}

TEST(SamplePicture, IsTheGeneratedLogo) {
    GraphicContent sample = samplePicture();
    EXPECT_EQ(sample.name, "Sample logo");
    ASSERT_EQ(sample.picture.type(), CV_8UC4);
    EXPECT_EQ(sample.picture.size(), cv::Size(1280, 512));
    struct Case {
        // A cv::Point is x first, then y, the other way round from at(row, column).
        cv::Point at;
        cv::Vec4b colour;
    } cases[] = {
        {{0, 0}, {255, 255, 255, 0}},       // clear background
        {{256, 70}, {250, 250, 250, 255}},  // white ring
        {{256, 120}, {30, 120, 245, 255}},  // orange disc
        {{250, 256}, {250, 250, 250, 255}}, // play triangle
        {{1270, 500}, {255, 255, 255, 0}},
    };
    for (auto& c : cases)
        EXPECT_EQ(sample.picture.at<cv::Vec4b>(c.at), c.colour) << c.at;
    cv::Mat alpha;
    // Looks at x 500 to 1260 and y 60 to 460, right of the disc. Of its 760 × 400 = 304000 pixels
    // about a sixth must be other than fully clear.
    cv::extractChannel(sample.picture(cv::Rect(500, 60, 760, 400)), alpha, 3);
    EXPECT_GT(cv::countNonZero(alpha), 50000) << "the words are drawn";
    EXPECT_FALSE(sample.isMoving());
    EXPECT_FALSE(sample.model);
}

// ---------------------------------------------------------------- the readers' limits

namespace {

// Appends the lowest `count` bytes of the value, lowest first: 16000 is 0x3E80 and gives 80 3E for
// a count of 2.
void putLittle(std::string& bytes, uint64_t value, int count) {
    // From the ninth byte on it writes zeros, because shifting a 64-bit value by 64 or more is
    // undefined. So a count of 12 with value 0 is a plain way to write twelve zero bytes.
    for (int i = 0; i < count; ++i)
        bytes += char(i < 8 ? value >> (8 * i) & 0xFF : 0);
}

// A PNG of 20000 × 20000 black pixels in 1.2 MB, made by Python's zlib a row at
// a time; it decodes whole, as a real picture would.
std::string pngBomb(const std::string& path) {
    std::string script = path + ".py";
    // Each row is a filter byte and three bytes a pixel, 60001 bytes, so the whole picture unpacks
    // to about 1.2 GB. The packer takes one row at a time and never holds that much.
    std::ofstream(script) << R"(import struct, sys, zlib
w = h = 20000
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
packer = zlib.compressobj(9)
row = bytes(1 + 3 * w)
data = b''.join(packer.compress(row) for _ in range(h)) + packer.flush()
with open(sys.argv[1], 'wb') as out:
    out.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) +
              chunk(b'IDAT', data) + chunk(b'IEND', b''))
)";
    // The result is 0 only if the shell found python3 and the script ran to its end.
    EXPECT_EQ(std::system(("python3 " + script + " " + path).c_str()), 0);
    return path;
}

// A GIF whose screen is 16000 × 16000, with two frames of one pixel on it: the
// decoder fills the whole screen for each.
std::string gifBomb() {
    std::string bytes = "GIF89a";
    putLittle(bytes, 16000, 2);
    putLittle(bytes, 16000, 2);
    // The lengths are given because a bare literal would end at its first zero byte.
    bytes += std::string("\x80\x00\x00", 3) + std::string("\x00\x00\x00\xFF\xFF\xFF", 6); // two colours
    // Two frames, so that the file is an animation and not a still picture.
    for (int frame = 0; frame < 2; ++frame) {
        bytes += std::string("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8);          // 100 ms
        bytes += std::string("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10); // 1 x 1 at 0, 0
        bytes += std::string("\x02\x02\x44\x01\x00", 5);                      // one pixel of colour 0
    }
    return bytes + ";";
}

// An animated WebP whose canvas is 16383 × 16383, with two frames of one pixel.
std::string webpBomb() {
    std::vector<uchar> pixel;
    // A quality above 100 makes OpenCV encode without loss, which is what gives a VP8L chunk.
    EXPECT_TRUE(cv::imencode(".webp", cv::Mat(1, 1, CV_8UC4, cv::Scalar(1, 2, 3, 255)), pixel,
                             {cv::IMWRITE_WEBP_QUALITY, 101}));
    // Skips "RIFF", the file size and "WEBP", four bytes each, as an animation wraps the bare
    // chunk in a frame of its own.
    std::string frame(pixel.begin() + 12, pixel.end()); // its VP8L chunk
    std::string body = "WEBPVP8X";
    // The chunk's length: 4 bytes of flags and 3 each for the width and the height.
    putLittle(body, 10, 4);
    body += std::string("\x12\x00\x00\x00", 4); // alpha, animation
    // WebP stores the canvas sides less one, so 16382 means 16383.
    putLittle(body, 16382, 3);
    putLittle(body, 16382, 3);
    body += "ANIM";
    putLittle(body, 6, 4);
    putLittle(body, 0, 6);
    for (int i = 0; i < 2; ++i) {
        body += "ANMF";
        // The 16 counts the frame's own header written below: 12 bytes of place and size, 3 of
        // duration and 1 of flags. It must change along with them.
        putLittle(body, 16 + frame.size(), 4);
        // Sizes are stored less one here too, so zeros mean a width and height of 1.
        putLittle(body, 0, 12); // at 0, 0, one pixel
        putLittle(body, 100, 3);
        body += char(0);
        body += frame;
    }
    std::string bytes = "RIFF";
    // The RIFF size counts what follows it, so it can be written only once the body is complete.
    putLittle(bytes, body.size(), 4);
    return bytes + body;
}

// Headers alone that claim 20000 × 20000 pixels (16383 for WebP, its most).
std::string bmpHeader() {
    std::string bytes = "BM";
    // The file size, the reserved bytes and the offset of the pixels, all left at zero.
    putLittle(bytes, 0, 12);
    putLittle(bytes, 40, 4);
    putLittle(bytes, 20000, 4);
    putLittle(bytes, 20000, 4);
    putLittle(bytes, 1, 2);
    putLittle(bytes, 24, 2);
    // The zeros fill the rest of the 40-byte header and a little more; no real pixel data follows.
    return bytes + std::string(64, '\0');
}

std::string tiffHeader() {
    std::string bytes = "II*";
    // Added on its own because a zero byte inside the literal would be lost.
    bytes += '\0';
    // The directory starts at byte 8, straight after this 8-byte header, and holds two entries.
    putLittle(bytes, 8, 4);
    putLittle(bytes, 2, 2);
    // Width and height, in rising order as TIFF wants its tags.
    for (int tag : {256, 257}) {
        putLittle(bytes, tag, 2);
        putLittle(bytes, 3, 2); // SHORT
        putLittle(bytes, 1, 4);
        // A SHORT sits in the first two bytes of the four-byte value field, which little-endian
        // order gives by itself.
        putLittle(bytes, 20000, 4);
    }
    return bytes + std::string(64, '\0');
}

std::string stillWebpHeader() {
    std::string bytes = "RIFF";
    // 100 is "WEBP" (4), the chunk's name and length (8) and its 88 bytes.
    putLittle(bytes, 100, 4);
    bytes += "WEBPVP8L";
    putLittle(bytes, 88, 4);
    bytes += char(0x2F);
    // Width less one in the low 14 bits and height less one in the next 14, so both sides read as
    // 16383.
    putLittle(bytes, 16382 | 16382u << 14, 4);
    return bytes + std::string(84, '\0');
}

} // namespace

// Pictures whose header claims far more pixels than a graphic keeps: each is
// refused before decoding, in a child process whose peak memory is measured.
TEST_F(PictureFiles, DecompressionBombsAreRefusedFromTheirHeader) {
    struct Case {
        std::string path;
        const char* claimed;
    } cases[] = {
        {pngBomb(pathOf("bomb.png")), "20000 × 20000"},
        {files.write("bomb.gif", gifBomb()).string(), "16000 × 16000"},
        {files.write("bomb.webp", webpBomb()).string(), "16383 × 16383"},
        {files.write("header.bmp", bmpHeader()).string(), "20000 × 20000"},
        {files.write("header.tif", tiffHeader()).string(), "20000 × 20000"},
        {files.write("header.webp", stillWebpHeader()).string(), "16383 × 16383"},
    };
    for (const Case& c : cases) {
        // The child is a fork, so it sees the case through the capture, but what it changes stays
        // there; only the returned string comes back. A picture that did load answers "loaded" and
        // fails the checks for the size it claimed.
        test::ChildRun run = test::inChild(
            [&] {
                GraphicContent content;
                std::string message;
                return loadGraphic(c.path, content, message) ? "loaded" : message;
            },
            60);
        // Must come before the memory check: a run that did not end has a rise of -1, which would
        // pass as less than the limit.
        ASSERT_TRUE(run.ended) << c.path;
        EXPECT_NE(run.answer.find(c.claimed), std::string::npos) << c.path << ": " << run.answer;
        EXPECT_NE(run.answer.find("pixels"), std::string::npos) << run.answer;
        // 64 MiB. Even the smallest claim here, 16000 × 16000, needs 768 MB at three bytes a
        // pixel, so decoding any of them in full would go far beyond it.
        EXPECT_LT(run.peakRiseKb, 64 * 1024) << c.path;
        std::printf("%s (%ju bytes): refused, its peak rose by %ld kB\n", fileName(c.path).c_str(),
                    std::filesystem::file_size(c.path), run.peakRiseKb);
    }
}

// JPEG decodes reduced in the library itself, so a large photo still loads.
TEST_F(PictureFiles, ALargeJpegIsDecodedReduced) {
    cv::Mat photo(3000, 9000, CV_8UC3, cv::Scalar(10, 120, 200));
    GraphicContent content;
    std::string message;
    ASSERT_TRUE(loadGraphic(write("panorama.jpg", photo), content, message)) << message;
    // 3000 × 4096 / 9000 = 1365.3, so 1365 rows.
    EXPECT_EQ(content.picture.size(), cv::Size(4096, 1365));
    // One colour fills the photo, so any pixel will do; the tolerance of 3 is for JPEG's loss.
    cv::Vec4b pixel = content.picture.at<cv::Vec4b>(600, 2000);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(pixel[i], photo.at<cv::Vec3b>(0, 0)[i], 3);
}

// Files that are no regular files, or too large to read whole, are refused
// without being read (a pipe would otherwise hold the window for ever).
TEST_F(PictureFiles, PipesDevicesAndHugeFilesAreRefusedWithoutReading) {
    std::string pipe = pathOf("logo.png");
    // Nobody writes to this pipe, so a plain open for reading would already block, before any
    // read.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::string huge = files.write("huge.png", "\x89PNG\r\n\x1a\n").string();
    // Grows the file to one byte over the limit by its length alone, without writing the data. The
    // PNG signature in front keeps the content from being the reason for the refusal.
    std::filesystem::resize_file(huge, graphicMaxFileBytes + 1);
    struct Case {
        std::string path;
        const char* message;
    } cases[] = {
        {pipe, fileMessage::notAFile},
        {"/dev/zero", fileMessage::notAFile},
        {huge, fileMessage::tooLarge},
    };
    for (const Case& c : cases) {
        test::ChildRun run = test::inChild([&] {
            GraphicContent content;
            std::string message;
            return loadGraphic(c.path, content, message) ? "loaded" : message;
        });
        // Without the child and its default 20 seconds, a reader stuck on the pipe or on the
        // endless /dev/zero would hang the whole test program.
        ASSERT_TRUE(run.ended) << c.path << ": the reader did not come back";
        EXPECT_EQ(run.answer, c.message) << c.path;
    }
}

// A model being loaded when the program closes stops at its next step.
TEST_F(PictureFiles, AModelLoadStopsOnceAsked) {
    // A small solid of four points and two triangles, enough for a valid OBJ file. With the two
    // samples below, it covers OBJ, binary glTF and text glTF.
    std::string obj = files.write("cube.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\nf 1 2 4\n").string();
    const std::string box = "/usr/share/assimp/models/glTF2/BoxTextured-glTF-Binary/BoxTextured.glb";
    const std::string text = "/usr/share/assimp/models/glTF2/BoxTextured-glTF/BoxTextured.gltf";
    // Already set before the load starts, so the result does not depend on timing.
    std::atomic<bool> stop = true;
    for (const std::string& path : {obj, box, text}) {
        GraphicContent content;
        content.name = "before";
        std::string message;
        EXPECT_FALSE(loadGraphic(path, content, message, &stop)) << path;
        EXPECT_EQ(message, modelLoadStopped) << path;
        EXPECT_EQ(content.name, "before");
        // The same file loads with the flag off, which shows that the refusal above came from the
        // flag and not from the file.
        std::atomic<bool> going = false;
        EXPECT_TRUE(loadGraphic(path, content, message, &going)) << path << ": " << message;
    }
}
