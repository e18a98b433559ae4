#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "graphics/load.h"
#include "models/model.h"
#include "test_folder.h"

using namespace vdt;

namespace {

// Picture files written for each test into a folder of their own.
class PictureFiles : public TestFolder {
protected:
    std::string write(const std::string& name, const cv::Mat& picture) {
        std::string path = pathOf(name);
        std::vector<uchar> bytes;
        std::string extension = fileExtension(name);
        EXPECT_TRUE(cv::imencode(extension.empty() ? ".png" : extension, picture, bytes)) << name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }
    std::string writeText(const std::string& name, const std::string& text) {
        std::string path = pathOf(name);
        std::ofstream(path) << text;
        return path;
    }
};

} // namespace

TEST(FileNames, NameAndKindComeFromThePath) {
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
    for (auto& c : cases) {
        EXPECT_EQ(fileName(c.path), c.name);
        EXPECT_EQ(fileExtension(fileName(c.path)), c.extension) << c.path;
        EXPECT_EQ(fileKind(fileName(c.path)), c.kind) << c.path;
    }
}

TEST_F(PictureFiles, StillPicturesBecomeEightBitBgra) {
    cv::Mat grey(20, 30, CV_8UC1, cv::Scalar(77));
    cv::Mat colour(20, 30, CV_8UC3, cv::Scalar(10, 20, 30));
    cv::Mat deep(20, 30, CV_16UC3, cv::Scalar(257 * 40, 257 * 50, 65535));
    cv::Mat clear(20, 30, CV_8UC4, cv::Scalar(1, 2, 3, 100));
    struct Case {
        std::string name;
        cv::Mat picture;
        cv::Vec4b expected;
        int tolerance;
    } cases[] = {
        {"grey.png", grey, {77, 77, 77, 255}, 0},      {"colour.bmp", colour, {10, 20, 30, 255}, 0},
        {"deep.png", deep, {40, 50, 255, 255}, 0},     {"clear.png", clear, {1, 2, 3, 100}, 0},
        {"photo.JPG", colour, {10, 20, 30, 255}, 3},   {"scan.tif", colour, {10, 20, 30, 255}, 0},
        {"noextension", colour, {10, 20, 30, 255}, 0},
    };
    for (auto& c : cases) {
        GraphicContent content;
        std::string message = "old";
        ASSERT_TRUE(loadGraphic(write(c.name, c.picture), content, message)) << c.name;
        EXPECT_TRUE(message.empty());
        EXPECT_EQ(content.name, c.name);
        ASSERT_EQ(content.picture.type(), CV_8UC4) << c.name;
        EXPECT_EQ(content.picture.size(), cv::Size(30, 20));
        cv::Vec4b pixel = content.picture.at<cv::Vec4b>(10, 15);
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(pixel[i], c.expected[i], c.tolerance) << c.name << " channel " << i;
    }
}

TEST_F(PictureFiles, LargePicturesShrinkToALongerSideOf4096) {
    GraphicContent content;
    std::string message;
    ASSERT_TRUE(loadGraphic(write("wide.png", cv::Mat(2000, 5000, CV_8UC3, cv::Scalar(0, 90, 0))), content, message));
    EXPECT_EQ(content.picture.size(), cv::Size(4096, 1638));
    ASSERT_TRUE(loadGraphic(write("tall.png", cv::Mat(4100, 100, CV_8UC1, cv::Scalar(5))), content, message));
    EXPECT_EQ(content.picture.size(), cv::Size(100, 4096));
}

TEST_F(PictureFiles, FailuresLeaveTheContentAsItWas) {
    GraphicContent content;
    content.name = "before";
    content.movingFile = "/old/clip.mp4";
    std::string paths[] = {
        writeText("backup.tar.gz", "not a picture"),
        writeText("broken.png", "\x89PNG but not really"),
        pathOf("missing.png"),
        writeText("empty.jpg", ""),
        writeText("clip.mp4", "video"),
        // A damaged DICOM file under a picture's name: its decoder would abort the process.
        writeText("scan.png", std::string(128, 'x') + std::string("DICM\0\n", 6)),
    };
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
    const std::string engine = "/usr/share/assimp/models/glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb";
    ASSERT_TRUE(loadGraphic(engine, content, message)) << message;
    EXPECT_TRUE(message.empty());
    ASSERT_TRUE(content.model);
    EXPECT_EQ(content.name, "2CylinderEngine.glb");
    EXPECT_EQ(content.picture.size(), cv::Size(256, 256));
    EXPECT_EQ(content.picture.type(), CV_8UC4);
    EXPECT_FALSE(content.isMoving());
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
    content.movingFile = "/old/clip.mp4";
    content.isBoard = true;
    content.repeat = false;
    std::string message;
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
    cv::extractChannel(sample.picture(cv::Rect(500, 60, 760, 400)), alpha, 3);
    EXPECT_GT(cv::countNonZero(alpha), 50000) << "the words are drawn";
    EXPECT_FALSE(sample.isMoving());
    EXPECT_FALSE(sample.model);
}
