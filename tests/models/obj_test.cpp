// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "models/model.h"
#include "tests/models/model_files.h"

namespace vdt {
namespace {

using test::bytesOf;

// Feeds OBJ and MTL text built in the code to the reader and compares the resulting vertices,
// parts and textures with values worked out by hand. The fixture writes each text into its own
// folder and hands the reader both that path and the same bytes, so libraries and pictures must be
// written to the folder before the read. Positions and normals come back with y and z swapped,
// which the expected numbers take into account. Refused input is compared by its message, and the
// last test goes through the choice of reader by file name.
const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

class Obj : public ::testing::Test {
protected:
    Model read(const std::string& text) { return readObj(folder.write("model.obj", text), bytesOf(text)); }
    // Runs the read and then finishModel, so a refusal from either step comes back as its text; an
    // empty string means both succeeded. Only Bad is caught, and another kind of exception fails
    // the test.
    std::string message(const std::string& text) {
        try {
            Model model = read(text);
            finishModel(model);
            return "";
        } catch (const Bad& bad) {
            return bad.what();
        }
    }
    // The position of every index, as the file gave it (y and z swapped back).
    std::vector<std::array<float, 3>> corners(const Model& model) {
        // Goes through the index list rather than the vertex list, so the result shows the
        // triangles in order, with shared corners repeated.
        std::vector<std::array<float, 3>> list;
        for (uint32_t i : model.indices) {
            const float* p = model.vertices[i].position;
            list.push_back({p[0], p[2], p[1]});
        }
        return list;
    }
    // A 4 x 4 picture of one colour in blue, green, red order. The fourth value, 40, becomes its
    // alpha only when there are four channels.
    std::string png(int channels) {
        std::vector<uint8_t> bytes;
        cv::imencode(".png", cv::Mat(4, 4, CV_8UC(channels), cv::Scalar(10, 20, 30, 40)), bytes);
        return {bytes.begin(), bytes.end()};
    }

    test::TempFolder folder;
};

using Corners = std::vector<std::array<float, 3>>;

TEST_F(Obj, FacesBecomeFansOfTriangles) {
    // The face walks round the square as 1 2 4 3, and the fan keeps its first corner: triangles 1
    // 2 4 and 1 4 3.
    Model quad = read(triangle + "v 1 1 0\nvn 0 0 1\nf 1//1 2//1 4//1 3//1\n");
    EXPECT_EQ(corners(quad), (Corners{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
    EXPECT_EQ(quad.vertices.size(), 4u); // shared within the material
    // Negative numbers count back from the last entry read: with three positions, -3 is the first
    // and -1 the third. The two-cornered face after it adds no triangle and is no error.
    Model backwards = read(triangle + "vn 0 0 1\nf -3//-1 -2//1 -1//1\nf 1 2\n");
    EXPECT_EQ(corners(backwards), (Corners{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    // A backslash at the end of a line joins it to the next, with either line ending, so the
    // second position reads as 1 0 0.
    Model joined = read("v 0 0 0\r\nv 1 0 \\\r\n 0\nv 0 1 0\nvn 0 0 1\nf 1//1 \\\n2//1 3//1\n");
    EXPECT_EQ(corners(joined), (Corners{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    // The l and p lines name positions that do not exist yet, which passes because nothing is
    // taken from them.
    Model ignored = read("# comment\no thing\ng group\ns 1\nl 1 2\np 1\n" + triangle + "vn 0 0 1\nf 1//1 2//1 3//1\n");
    EXPECT_EQ(ignored.indices.size(), 3u);
}

TEST_F(Obj, VerticesCarryTheirCoordinatesNormalsAndColours) {
    Model model = read("v 0 0 0 1 0.5 0\nv 2 0 0\nv 0 0 3\nvt 0.25 0.75\nvt 1\nvn 0 1\nvn 0 0 0\n"
                       "f 1/1/1 2/2/1 3//2\n");
    ASSERT_EQ(model.vertices.size(), 3u);
    const ModelVertex& a = model.vertices[0];
    EXPECT_FLOAT_EQ(a.texCoord[0], 0.25f);
    // The second coordinate is flipped, 1 - 0.75 = 0.25, and so a missing one, read as 0, ends up
    // as 1 in the next check.
    EXPECT_FLOAT_EQ(a.texCoord[1], 0.25f);
    EXPECT_FLOAT_EQ(model.vertices[1].texCoord[1], 1); // a missing v is 0
    EXPECT_FLOAT_EQ(model.vertices[2].texCoord[0], 0);
    // "vn 0 1" is (0, 1, 1): normalised, then y and z swapped.
    EXPECT_NEAR(a.normal[0], 0, 1e-6);
    EXPECT_NEAR(a.normal[1], std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(a.normal[2], std::sqrt(0.5), 1e-6);
    EXPECT_EQ(model.vertices[2].normal[2], 1); // a zero normal points up
    EXPECT_FLOAT_EQ(model.vertices[2].position[1], 3);
    // Colours are darkened on the way in: 0.5 to the power 2.2 is about 0.218, which makes 55 of
    // 255 and not 127. Alpha is full, and a vertex without a colour is white.
    EXPECT_EQ(std::vector<int>(a.colour, a.colour + 4), (std::vector<int>{255, 55, 0, 255}));
    EXPECT_EQ(model.vertices[1].colour[1], 255);
}

TEST_F(Obj, MaterialsWithoutNormalsGetFlatOnes) {
    // Material a names no normals although the file has one. Its two triangles then share no
    // vertices, giving 6, and b adds 3 of its own for positions that a also uses.
    Model model = read(triangle + "v 1 1 0\nvn 0 0 1\nusemtl a\nf 1 2 3\nf 2 4 3\nusemtl b\nf 1//1 2//1 3//1\n");
    ASSERT_EQ(model.parts.size(), 2u);
    EXPECT_EQ(model.parts[0].indexCount, 6u);
    EXPECT_EQ(model.vertices.size(), 6u + 3u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(std::abs(model.vertices[model.indices[i]].normal[1]), 1); // the file's z, now y
}

TEST_F(Obj, MaterialsComeFromTheLibrary) {
    folder.write("tex.png", png(3));
    folder.write("my tex.png", png(4));
    folder.write("broken.png", "not a picture");
    // Covers values before the first newmtl, keywords without their numbers, a colour above 1,
    // picture names with spaces or options, a picture that cannot be decoded and a material
    // without a name.
    folder.write("looks.mtl", "Kd 0 0 0\n"
                              "newmtl shiny\nKd 0.5 1 2\nd 0.5\nNs 998\n"
                              "newmtl clear\nTr\n"
                              "newmtl textured\nKd 0.2 0.2 0.2\nd 0.25\nmap_Kd -s 1 1 1 tex.png\n"
                              "newmtl spaced\nmap_Kd my tex.png\nNs\n"
                              "newmtl optioned\nmap_Kd -o 1 1 my tex.png\n"
                              "newmtl broken\nKd 0.5\nmap_Kd broken.png\n"
                              "newmtl\nKd 1 0 0\n");
    // Nine usemtl lines name eight materials, since the spaces around the second shiny do not
    // count. The library's name also loses its trailing spaces and carriage return.
    Model model =
        read(triangle + "mtllib looks.mtl  \r\n" +
             "usemtl shiny\nf 1 2 3\nusemtl clear\nf 1 2 3\nusemtl textured\nf 1 2 3\nusemtl spaced\nf 1 2 3\n"
             "usemtl optioned\nf 1 2 3\nusemtl broken\nf 1 2 3\nusemtl unknown\nf 1 2 3\n"
             "usemtl   shiny  \nf 1 2 3\nusemtl\nf 1 2 3\n");
    // Parts in byte order of their names: "", broken, clear, optioned, shiny, spaced, textured, unknown.
    ASSERT_EQ(model.parts.size(), 8u);
    // Returns a copy; the references named shiny and textured below keep their copies alive to the
    // end of the test.
    auto part = [&](int i) { return model.parts[size_t(i)]; };
    EXPECT_FLOAT_EQ(part(0).baseColour[1], 0);
    // "Kd 0.5" gives only red, and the channels left out count as 1. The undecodable picture
    // leaves the part without a texture instead of failing the read.
    EXPECT_FLOAT_EQ(part(1).baseColour[0], float(std::pow(0.5, 2.2)));
    EXPECT_FLOAT_EQ(part(1).baseColour[1], 1);
    EXPECT_EQ(part(1).texture, -1);
    // "Tr" without a number counts as 1, fully transparent, so alpha is 1 - 1 = 0.
    EXPECT_FLOAT_EQ(part(2).baseColour[3], 0);
    EXPECT_EQ(part(2).alphaMode, AlphaBlended);
    // "-o 1 1 my tex.png" keeps only its last word; each picture is decoded once.
    EXPECT_EQ(part(3).texture, part(6).texture);
    EXPECT_GE(part(5).texture, 0);
    EXPECT_NE(part(5).texture, part(6).texture);
    const ModelPart& shiny = part(4);
    EXPECT_EQ(shiny.indexCount, 6u); // used twice, one part
    EXPECT_FLOAT_EQ(shiny.baseColour[0], float(std::pow(0.5, 2.2)));
    EXPECT_FLOAT_EQ(shiny.baseColour[2], 1);
    // Roughness is the root of 2 / (Ns + 2): 998 gives about 0.045, which is raised to 0.05. The
    // Ns without a number in "spaced" counts as 30, hence the 32 below.
    EXPECT_FLOAT_EQ(shiny.rough, 0.05f);
    EXPECT_EQ(shiny.alphaMode, AlphaBlended);
    EXPECT_FLOAT_EQ(part(5).rough, std::sqrt(2.0f / 32));
    const ModelPart& textured = part(6);
    ASSERT_GE(textured.texture, 0);
    // With a texture the Kd colour gives way to white, so the 0.2 does not darken the picture,
    // while the alpha from d stays.
    EXPECT_FLOAT_EQ(textured.baseColour[0], 1);
    EXPECT_FLOAT_EQ(textured.baseColour[3], 0.25f);
    EXPECT_EQ(model.textures[size_t(textured.texture)].type(), CV_8UC4);
    EXPECT_EQ(model.textures[size_t(textured.texture)].at<cv::Vec4b>(0, 0), cv::Vec4b(10, 20, 30, 255));
    EXPECT_EQ(model.textures.size(), 2u);
    EXPECT_FLOAT_EQ(part(7).baseColour[0], 0.6f);
    EXPECT_FLOAT_EQ(part(7).rough, 0.6f);
    EXPECT_EQ(part(7).alphaMode, AlphaOpaque);
}

TEST_F(Obj, FacesBeforeAnyMaterialAreGrey) {
    Model model = read(triangle + "f 1 2 3\n");
    ASSERT_EQ(model.parts.size(), 1u);
    EXPECT_FLOAT_EQ(model.parts[0].baseColour[0], 0.6f);
    EXPECT_FLOAT_EQ(model.parts[0].baseColour[3], 1);
}

TEST_F(Obj, ReportsDamageAndMissingFiles) {
    test::TempFolder outside;
    outside.write("secret.mtl", "newmtl x\n");
    std::filesystem::create_symlink(outside.path / "secret.mtl", folder.path / "link.mtl");
    // A picture that is missing is an error, unlike one that is there but cannot be decoded.
    folder.write("found.mtl", "map_Kd missing.png\nnewmtl a\nmap_Kd missing.png\n");
    const std::string notFound = "A file this 3D model needs could not be found.";
    // With three positions, 4 and -4 are both just out of range. A face of two corners or of no
    // area is not damage, but leaves no shape.
    struct Case {
        std::string text, message;
    } cases[] = {
        {triangle + "f 1 2 3\n", ""},
        {"v 1 2\n", "This 3D file is damaged."},
        {"v 1 2 x\n", "This 3D file is damaged."},
        {triangle + "f 1 2 4\n", "This 3D file is damaged."},
        {triangle + "f 1 2 -4\n", "This 3D file is damaged."},
        {triangle + "f 1/1 2 3\n", "This 3D file is damaged."},
        {triangle + "f 1//1 2 3\n", "This 3D file is damaged."},
        {triangle + "f /1 2 3\n", "This 3D file is damaged."},
        {triangle + "f 1 2 99999999999999999999\n", "This 3D file is damaged."},
        {triangle + "f 1 2\n", "There is no 3D shape in this file."},
        {"v 0 0 0\nv 0 0 0\nv 0 0 0\nf 1 2 3\n", "There is no 3D shape in this file."},
        {"", "There is no 3D shape in this file."},
        {"mtllib missing.mtl\n", notFound},
        {"mtllib\n", notFound},
        {"mtllib ../missing.mtl\n", notFound},
        {"mtllib link.mtl\n", "A file this 3D model needs lies outside the model's folder, which is not allowed."},
        {"mtllib found.mtl\n", notFound},
    };
    for (auto& c : cases)
        EXPECT_EQ(message(c.text), c.message) << c.text;
}

TEST_F(Obj, RefusesTooMuchDetail) {
    const std::string tooMuch = "This 3D model has too much detail. Reduce it to fewer than 3 million points.";
    std::string positions;
    for (int i = 0; i < 3'000'001; ++i)
        positions += "v 0 0 0\n";
    // There are no faces either, so the count has to be refused before the lack of a shape is
    // reported.
    EXPECT_EQ(message(positions), tooMuch);

    std::string corners = triangle + "f";
    // A fan of n corners has n - 2 triangles, so these 6,000,003 make 6,000,001 from only three
    // positions.
    for (int i = 0; i < 6'000'003; ++i)
        corners += " 1";
    EXPECT_EQ(message(corners + "\n"), tooMuch);

    // Few positions, but every corner its own texture coordinate: too many vertices.
    std::string vertices = triangle;
    for (int i = 0; i < 1'000'001; ++i)
        vertices += "vt 0 0\n";
    // Each face pairs a new texture coordinate with the three positions, making 3,000,003
    // different corners.
    for (int i = 1; i <= 1'000'001; ++i)
        vertices += "f 1/" + std::to_string(i) + " 2/" + std::to_string(i) + " 3/" + std::to_string(i) + "\n";
    EXPECT_EQ(message(vertices), tooMuch);
}

TEST(ReadModelFile, ChoosesTheReaderByExtension) {
    test::TempFolder folder;
    folder.write("shape.OBJ", triangle + "f 1 2 3\n");
    Model model = readModelFile(folder.path / "shape.OBJ");
    EXPECT_EQ(model.indices.size(), 3u);
    EXPECT_FLOAT_EQ(model.width, 1);
    EXPECT_FLOAT_EQ(model.depth, 0);
    EXPECT_FLOAT_EQ(model.height, 1);
    // The same OBJ text under a .glb name is refused, so the name and not the content picks the
    // reader.
    folder.write("shape.glb", triangle + "f 1 2 3\n");
    EXPECT_THROW(readModelFile(folder.path / "shape.glb"), Bad);
}

} // namespace
} // namespace vdt
