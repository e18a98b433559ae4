// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <atomic>
#include <filesystem>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "graphics/graphic_list.h"
#include "models/model.h"
#include "test_folder.h"

using namespace vdt;

namespace {

// The operator's two lists, started as the program starts them, with the
// engine's side recorded.
class Graphics : public TestFolder {
protected:
    void SetUp() override {
        TestFolder::SetUp();
        picturePath = pathOf("banner.png");
        ASSERT_TRUE(cv::imwrite(picturePath, cv::Mat(50, 200, CV_8UC4, cv::Scalar(0, 0, 255, 255))));
        hooks.postContent = [this](uint64_t id, const GraphicContent& content) {
            posts.emplace_back(id, content.picture.empty());
        };
        startGraphics(list, graphics, hooks);
    }
    bool add() { return addGraphicFromFile(list, graphics, picturePath, field, hooks); }
    std::vector<uint64_t> ids() const {
        std::vector<uint64_t> out;
        for (auto& g : graphics)
            out.push_back(g.id);
        return out;
    }

    std::string picturePath;
    FieldSize field;
    GraphicHooks hooks;
    GraphicList list;
    std::vector<GraphicSettings> graphics;
    std::vector<std::pair<uint64_t, bool>> posts; // id, removal
};

} // namespace

TEST_F(Graphics, StartWithTheSampleLogo) {
    ASSERT_EQ(graphics.size(), 1u);
    ASSERT_EQ(list.contents.size(), 1u);
    EXPECT_EQ(graphics[0].id, 0u);
    EXPECT_EQ(list.contents[0].name, "Sample logo");
    EXPECT_EQ(list.nextGraphicId, 1u);
    EXPECT_EQ(posts, (std::vector<std::pair<uint64_t, bool>>{{0, false}}));
}

TEST_F(Graphics, AddingAppendsSelectsAndPosts) {
    ASSERT_TRUE(add());
    ASSERT_EQ(graphics.size(), 2u);
    EXPECT_EQ(list.selected, 1u);
    EXPECT_EQ(graphics[1].id, 1u);
    EXPECT_FLOAT_EQ(graphics[1].x, 21);
    EXPECT_EQ(list.contents[1].name, "banner.png");
    EXPECT_EQ(posts.back(), std::make_pair(uint64_t(1), false));
    EXPECT_TRUE(list.graphicMessage.empty());
}

TEST_F(Graphics, AFailedLoadChangesNothingButTheMessage) {
    std::string missing = pathOf("gone.png");
    EXPECT_FALSE(addGraphicFromFile(list, graphics, missing, field, hooks));
    EXPECT_EQ(graphics.size(), 1u);
    EXPECT_EQ(list.graphicMessage, generalLoadMessage);
    EXPECT_FALSE(replaceGraphicFromFile(list, graphics, missing, hooks));
    EXPECT_EQ(list.contents[0].name, "Sample logo");
    EXPECT_EQ(posts.size(), 1u);
    ASSERT_TRUE(add());
    EXPECT_TRUE(list.graphicMessage.empty()) << "until the next successful load";
}

// The program closing while a model loads: the load ends early and nothing changes.
TEST_F(Graphics, AModelLoadStoppedByTheHooksChangesNothing) {
    std::atomic<bool> closing = true;
    hooks.stop = &closing;
    const std::string box = "/usr/share/assimp/models/glTF2/BoxTextured-glTF-Binary/BoxTextured.glb";
    EXPECT_FALSE(addGraphicFromFile(list, graphics, box, field, hooks));
    EXPECT_FALSE(replaceGraphicFromFile(list, graphics, box, hooks));
    EXPECT_EQ(list.graphicMessage, modelLoadStopped);
    EXPECT_EQ(graphics.size(), 1u);
    EXPECT_EQ(list.contents[0].name, "Sample logo");
    EXPECT_EQ(posts.size(), 1u);
}

TEST_F(Graphics, EightAtMost) {
    while (graphics.size() < 8)
        ASSERT_TRUE(add());
    EXPECT_FALSE(add());
    EXPECT_FALSE(copyGraphic(list, graphics, field, hooks));
    GraphicContent board;
    board.picture = cv::Mat(10, 40, CV_8UC4);
    EXPECT_FALSE(addScoreboard(list, graphics, board, field, hooks));
    EXPECT_EQ(graphics.size(), 8u);
    EXPECT_EQ(list.contents.size(), 8u);
}

TEST_F(Graphics, CopyToFrontAndRemoveKeepBothListsTogether) {
    ASSERT_TRUE(add());                                     // id 1
    ASSERT_TRUE(copyGraphic(list, graphics, field, hooks)); // id 2, a copy of 1
    EXPECT_EQ(ids(), (std::vector<uint64_t>{0, 1, 2}));
    EXPECT_FLOAT_EQ(graphics[2].x, 21 - 11) << "beyond the middle, placed towards smaller x";
    EXPECT_EQ(list.contents[2].name, "banner.png");

    list.selected = 0;
    EXPECT_TRUE(moveToFront(list, graphics));
    EXPECT_EQ(ids(), (std::vector<uint64_t>{1, 2, 0}));
    EXPECT_EQ(list.contents[2].name, "Sample logo");
    EXPECT_EQ(list.selected, 2u);
    EXPECT_FALSE(moveToFront(list, graphics)) << "already in front";

    EXPECT_TRUE(removeGraphic(list, graphics, hooks));
    EXPECT_EQ(posts.back(), std::make_pair(uint64_t(0), true));
    EXPECT_EQ(ids(), (std::vector<uint64_t>{1, 2}));
    EXPECT_EQ(list.selected, 1u) << "removing the last selects the new last";
    list.selected = 0;
    EXPECT_TRUE(removeGraphic(list, graphics, hooks));
    EXPECT_EQ(list.selected, 0u);
    EXPECT_FALSE(removeGraphic(list, graphics, hooks)) << "the list never becomes empty";
    EXPECT_EQ(graphics.size(), 1u);

    ASSERT_TRUE(add());
    EXPECT_EQ(graphics.back().id, 3u) << "ids are never reused";
}

TEST_F(Graphics, ReplacingKeepsTheIdAndPostsTheNewContent) {
    list.contents[0].repeat = false;
    ASSERT_TRUE(replaceGraphicFromFile(list, graphics, picturePath, hooks));
    EXPECT_EQ(graphics[0].id, 0u);
    EXPECT_EQ(list.contents[0].name, "banner.png");
    EXPECT_TRUE(list.contents[0].repeat) << "nothing of the old content survives";
    EXPECT_EQ(posts.back(), std::make_pair(uint64_t(0), false));
}

TEST_F(Graphics, ScoreboardsNeedTheirPictureAndGetMovingMadeAfresh) {
    int made = 0;
    hooks.makeMoving = [&](GraphicContent&) { made++; };
    GraphicContent board;
    EXPECT_FALSE(addScoreboard(list, graphics, board, field, hooks)) << "an empty picture would remove it";
    board.picture = cv::Mat(15, 160, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    ASSERT_TRUE(addScoreboard(list, graphics, board, field, hooks));
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(list.contents[1].isBoard);
    EXPECT_EQ(list.contents[1].name, "Scoreboard");
    EXPECT_TRUE(graphics[1].onScreen);
    ASSERT_TRUE(copyGraphic(list, graphics, field, hooks));
    EXPECT_EQ(made, 2) << "no two graphics share a player";
    EXPECT_FLOAT_EQ(graphics[2].screenY, 0.2f);
    ASSERT_TRUE(add());
    EXPECT_EQ(made, 2) << "still pictures have none";
}

TEST(ShowingAgain, RestartsOnlyAnimationsThatDoNotRepeat) {
    GraphicContent content;
    EXPECT_FALSE(restartsWhenShown(content));
    content.movingFile = "/clips/goal.webm";
    EXPECT_FALSE(restartsWhenShown(content));
    content.repeat = false;
    EXPECT_TRUE(restartsWhenShown(content));
}

TEST_F(Graphics, AModelIsAddedAtThreeMetresAndTipsOverInPlace) {
    const std::string engine = "/usr/share/assimp/models/glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb";
    ASSERT_TRUE(addGraphicFromFile(list, graphics, engine, field, hooks)) << list.graphicMessage;
    EXPECT_FLOAT_EQ(graphics.back().width, 3) << "a new model is at most 3 m wide";
    const GraphicContent& content = list.contents.back();
    ASSERT_TRUE(content.model);
    auto before = content.model;
    cv::Mat viewBefore = content.picture.clone();
    size_t postsBefore = posts.size();

    ASSERT_TRUE(tipSelectedOver(list, graphics, {})); // without an engine to post to
    ASSERT_TRUE(tipSelectedOver(list, graphics, hooks));
    EXPECT_NE(content.model, before);
    EXPECT_EQ(content.picture.size(), cv::Size(256, 256));
    EXPECT_GT(cv::norm(content.picture, viewBefore, cv::NORM_L1), 0) << "the view is drawn again";
    ASSERT_EQ(posts.size(), postsBefore + 1);
    EXPECT_EQ(posts.back(), std::make_pair(graphics.back().id, false)) << "posted under the same id";

    list.selected = 0; // the sample logo has no model
    EXPECT_FALSE(tipSelectedOver(list, graphics, hooks));
}
