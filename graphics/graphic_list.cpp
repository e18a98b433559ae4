// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "graphics/graphic_list.h"

#include <algorithm>

#include "frame/log.h"
#include "graphics/load.h"
#include "models/prepare.h"

namespace vdt {

namespace {

// Keeps two vectors in step, the caller's settings and the contents in GraphicList, where the same
// index means the same graphic. Operations that add, move or remove a graphic change both vectors
// alike and then set the selection to fit. The engine knows graphics by id, not by index, and
// hears of new or changed contents through the hooks. startGraphics comes first, as copying,
// replacing and adding from a file need a selected graphic to work from.
bool hasModel(const GraphicList& list, size_t index) {
    return index < list.contents.size() && list.contents[index].model != nullptr;
}

// The hook may be unset, and calling an empty std::function would throw.
void post(const GraphicHooks& hooks, uint64_t id, const GraphicContent& content) {
    if (hooks.postContent)
        hooks.postContent(id, content);
}

// A copied content arrives with the original's moving, so that is dropped first; the copy then
// gets its own, or none if there is no hook.
void makeMoving(const GraphicHooks& hooks, GraphicContent& content) {
    content.moving.reset();
    if (hooks.makeMoving && (content.isBoard || content.isMoving()))
        hooks.makeMoving(content);
}

// Both lists must have the same length, so that one index is good for both. Empty lists fail,
// since 0 is not below 0.
bool validSelection(const GraphicList& list, const std::vector<GraphicSettings>& graphics) {
    return list.selected < graphics.size() && list.contents.size() == graphics.size();
}

// Touches only `content` and, on failure, the message, so callers can give up without undoing
// anything.
bool load(GraphicList& list, const std::string& path, GraphicContent& content, const GraphicHooks& hooks) {
    std::string message;
    if (loadGraphic(path, content, message, hooks.stop))
        return true;
    list.graphicMessage = message.empty() ? generalLoadMessage : message;
    return false;
}

} // namespace

// The extern declaration in the header lets other files link to this; a const pointer is otherwise
// local to its file.
const char* const generalLoadMessage =
    "That file could not be opened. Use a PNG, JPG, BMP, TIFF, WebP or GIF picture, a MOV, WebM, MP4, MKV or AVI "
    "video, or a GLB, glTF or OBJ 3D model.";

void startGraphics(GraphicList& list, std::vector<GraphicSettings>& graphics, const GraphicHooks& hooks) {
    graphics = {firstGraphicSettings()};
    list = GraphicList{};
    list.contents = {samplePicture()};
    post(hooks, graphics[0].id, list.contents[0]);
}

// Does not check maxGraphics; callers do that before they come here.
void appendGraphic(GraphicList& list, std::vector<GraphicSettings>& graphics, GraphicSettings settings,
                   GraphicContent content, const GraphicHooks& hooks) {
    // Replaces the id that copied settings bring along, so the copy and its original stay apart in
    // the engine.
    settings.id = list.nextGraphicId++;
    settings.shown = true;
    // Comes before the post, so that the engine is handed the content with its moving in place.
    // The content is moved into the list last, as it is empty-handed afterwards.
    makeMoving(hooks, content);
    post(hooks, settings.id, content);
    graphics.push_back(settings);
    list.contents.push_back(std::move(content));
    list.selected = graphics.size() - 1;
}

bool addGraphicFromFile(GraphicList& list, std::vector<GraphicSettings>& graphics, const std::string& path,
                        const FieldSize& field, const GraphicHooks& hooks) {
    GraphicContent content;
    if (!load(list, path, content, hooks))
        return false;
    list.graphicMessage.clear();
    if (graphics.size() >= maxGraphics || !validSelection(list, graphics))
        return false;
    // Worked out from the selected graphic before appendGraphic changes the selection.
    GraphicSettings settings =
        newGraphicSettings(graphics[list.selected], hasModel(list, list.selected), content.model != nullptr, field);
    appendGraphic(list, graphics, settings, std::move(content), hooks);
    return true;
}

bool replaceGraphicFromFile(GraphicList& list, std::vector<GraphicSettings>& graphics, const std::string& path,
                            const GraphicHooks& hooks) {
    if (!validSelection(list, graphics))
        return false;
    GraphicContent content;
    if (!load(list, path, content, hooks))
        return false;
    GraphicSettings& settings = graphics[list.selected];
    // Needs to know whether the old content had a model, so it must run before the new content
    // overwrites it below.
    applyReplace(settings, content.model != nullptr, hasModel(list, list.selected));
    makeMoving(hooks, content);
    list.contents[list.selected] = std::move(content);
    post(hooks, settings.id, list.contents[list.selected]);
    list.graphicMessage.clear();
    return true;
}

bool addScoreboard(GraphicList& list, std::vector<GraphicSettings>& graphics, GraphicContent boardContent,
                   const FieldSize& field, const GraphicHooks& hooks) {
    // An empty picture would tell the engine to forget the graphic.
    if (graphics.size() >= maxGraphics || boardContent.picture.empty())
        return false;
    // Set before appending, because makeMoving calls its hook for a board even when the content is
    // not moving.
    boardContent.isBoard = true;
    boardContent.name = "Scoreboard";
    appendGraphic(list, graphics, scoreboardSettings(field), std::move(boardContent), hooks);
    return true;
}

bool copyGraphic(GraphicList& list, std::vector<GraphicSettings>& graphics, const FieldSize& field,
                 const GraphicHooks& hooks) {
    if (graphics.size() >= maxGraphics || !validSelection(list, graphics))
        return false;
    GraphicSettings settings = copiedSettings(graphics[list.selected], field);
    // The content is passed by value, so the copy is complete before the vector grows and moves
    // its elements.
    appendGraphic(list, graphics, settings, list.contents[list.selected], hooks);
    return true;
}

bool moveToFront(GraphicList& list, std::vector<GraphicSettings>& graphics) {
    if (!validSelection(list, graphics) || list.selected + 1 == graphics.size())
        return false;
    auto at = ptrdiff_t(list.selected);
    // Rotating keeps the others in order: with ids 0, 1, 2, 3 and index 1 selected, the result is
    // 0, 2, 3, 1 and the selection becomes 3. Ids and contents stay the same, so nothing is
    // posted.
    std::rotate(graphics.begin() + at, graphics.begin() + at + 1, graphics.end());
    std::rotate(list.contents.begin() + at, list.contents.begin() + at + 1, list.contents.end());
    list.selected = graphics.size() - 1;
    return true;
}

bool removeGraphic(GraphicList& list, std::vector<GraphicSettings>& graphics, const GraphicHooks& hooks) {
    if (graphics.size() < 2 || !validSelection(list, graphics))
        return false;
    // Posted before the erase, while the id can still be read.
    post(hooks, graphics[list.selected].id, GraphicContent{});
    graphics.erase(graphics.begin() + ptrdiff_t(list.selected));
    list.contents.erase(list.contents.begin() + ptrdiff_t(list.selected));
    // The next graphic takes over the selection; after removing the last of three, index 2 becomes
    // 1.
    list.selected = std::min(list.selected, graphics.size() - 1);
    return true;
}

bool restartsWhenShown(const GraphicContent& content) {
    return content.isMoving() && !content.repeat;
}

bool tipSelectedOver(GraphicList& list, const std::vector<GraphicSettings>& graphics, const GraphicHooks& hooks) {
    if (list.selected >= list.contents.size() || list.selected >= graphics.size())
        return false;
    GraphicContent& content = list.contents[list.selected];
    if (!content.model)
        return false;
    try {
        // Both results are made before either is stored, so a failure leaves the old model and
        // picture together. The model is replaced, not altered, so a copy of this graphic that
        // shares it stays as it was.
        std::shared_ptr<const Model> tipped = tipOver(*content.model);
        cv::Mat view = renderView(*tipped, modelViewSize);
        content.model = tipped;
        content.picture = view;
    } catch (const std::exception& failure) {
        logLine("graphics", std::string("tipping a model over: ") + failure.what());
        list.graphicMessage = "This 3D model could not be tipped over.";
        return false;
    }
    if (hooks.postContent)
        hooks.postContent(graphics[list.selected].id, content);
    return true;
}

} // namespace vdt
