// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <gtest/gtest.h>

#include <algorithm>

#include "app/pictures.h"
#include "platform/fonts.h"

using namespace vdt;

TEST(InterfacePictures, DecodeAndShrinkToTheirWidth) {
    struct Case {
        int id;
        int width;
    };
    for (Case c :
         {Case{Emblem, 44}, Case{Emblem, 66}, Case{NamePicture, 300}, Case{NamePicture, 450}, Case{WindowIcon, 64}}) {
        cv::Mat picture = interfacePicture(c.id, c.width);
        ASSERT_FALSE(picture.empty()) << c.id;
        EXPECT_EQ(picture.type(), CV_8UC4);
        EXPECT_EQ(picture.cols, c.width);
        EXPECT_GE(picture.rows, 1);
    }
    EXPECT_EQ(interfacePicture(Emblem, 44).rows, 44) << "the emblem is square";
    EXPECT_EQ(interfacePicture(NamePicture, 300).rows, 60);
    EXPECT_EQ(interfacePicture(Emblem, 0).cols, 1) << "each side at least 1";
    EXPECT_TRUE(interfacePicture(7, 44).empty());
}

TEST(InterfacePictures, TransparentEdgesKeepTheirColour) {
    // The name's letters are light on transparency: shrinking must not pull
    // the half-covered edge pixels toward black.
    cv::Mat name = interfacePicture(NamePicture, 300);
    int edges = 0;
    for (int y = 0; y < name.rows; y++) {
        for (int x = 0; x < name.cols; x++) {
            cv::Vec4b p = name.at<cv::Vec4b>(y, x);
            bool edge = p[3] > 20 && p[3] < 235;
            bool bar = p[1] > p[2] + 60; // the green bar under the name
            if (edge && !bar) {
                EXPECT_GT(p[2], 0xC0) << "at " << x << ", " << y;
                edges++;
            }
        }
    }
    EXPECT_GT(edges, 0);
}

TEST(Fonts, RegularNotoSansIsFoundAndUnknownFacesAreNot) {
    std::string regular = findFontFile("Noto Sans", "Regular");
    EXPECT_NE(regular.find("NotoSans-Regular"), std::string::npos) << regular;
    EXPECT_TRUE(findFontFile("Noto Sans", "No Such Style").empty());
    EXPECT_TRUE(findFontFile("Vdt No Such Family", "Regular").empty());
}

TEST(Fonts, BoldFallsBackToBoldThenToRegular) {
    struct Case {
        std::vector<std::string> installed; // styles of Noto Sans
        InterfaceFonts expected;
    };
    const Case cases[] = {
        {{"Regular", "SemiBold", "Bold"}, {"Regular.ttf", "SemiBold.ttf"}},
        {{"Regular", "Bold"}, {"Regular.ttf", "Bold.ttf"}},
        {{"Regular"}, {"Regular.ttf", "Regular.ttf"}},
        {{"SemiBold"}, {"", "SemiBold.ttf"}}, // the toolkit's font for regular text
        {{}, {"", ""}},
    };
    for (const Case& c : cases) {
        InterfaceFonts fonts = interfaceFonts([&](const std::string& family, const std::string& style) {
            bool there =
                family == "Noto Sans" && std::find(c.installed.begin(), c.installed.end(), style) != c.installed.end();
            return there ? style + ".ttf" : std::string();
        });
        EXPECT_EQ(fonts.regular, c.expected.regular);
        EXPECT_EQ(fonts.bold, c.expected.bold);
    }
}
