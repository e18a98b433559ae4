// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The operator's graphics: the contents beside the settings list of the
// scene, and the operations of the Graphics panel on both lists together.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "graphics/graphic.h"
#include "graphics/placement.h"

namespace vdt {

// The operator's side of the graphics; `contents` runs beside the scene's
// list of GraphicSettings, in the same order.
struct GraphicList {
    std::vector<GraphicContent> contents;
    size_t selected = 0;
    uint64_t nextGraphicId = 1; // the first graphic has id 0; ids are never reused
    std::string graphicMessage;
};

// What the operations need from the rest of the program.
struct GraphicHooks {
    // Hands a content to the engine under an id; an empty content removes it.
    std::function<void(uint64_t id, const GraphicContent& content)> postContent;
    // Makes the content's `moving` afresh: a board view for a scoreboard, a
    // player for an animation or video. Left empty where those do not exist.
    std::function<void(GraphicContent& content)> makeMoving;
    // Once set, a model being loaded stops between its steps (the program is closing).
    const std::atomic<bool>* stop = nullptr;
};

extern const char* const generalLoadMessage;

// One graphic with id 0, the default settings and the sample picture.
void startGraphics(GraphicList& list, std::vector<GraphicSettings>& graphics, const GraphicHooks& hooks);

// Appends a graphic with a fresh id and selects it.
void appendGraphic(GraphicList& list, std::vector<GraphicSettings>& graphics, GraphicSettings settings,
                   GraphicContent content, const GraphicHooks& hooks);

// Loads `path` as a new graphic beside the selected one. A failure leaves
// every graphic as it was and says why in `graphicMessage`.
bool addGraphicFromFile(GraphicList& list, std::vector<GraphicSettings>& graphics, const std::string& path,
                        const FieldSize& field, const GraphicHooks& hooks);

// Loads `path` in place of the selected graphic's content, keeping its id.
bool replaceGraphicFromFile(GraphicList& list, std::vector<GraphicSettings>& graphics, const std::string& path,
                            const GraphicHooks& hooks);

// `boardContent` is a scoreboard's content with its picture already drawn;
// refused when it has no picture or eight graphics exist.
bool addScoreboard(GraphicList& list, std::vector<GraphicSettings>& graphics, GraphicContent boardContent,
                   const FieldSize& field, const GraphicHooks& hooks);

bool copyGraphic(GraphicList& list, std::vector<GraphicSettings>& graphics, const FieldSize& field,
                 const GraphicHooks& hooks);

// Moves the selected graphic to the end of both lists (drawn on top).
bool moveToFront(GraphicList& list, std::vector<GraphicSettings>& graphics);

bool removeGraphic(GraphicList& list, std::vector<GraphicSettings>& graphics, const GraphicHooks& hooks);

// "Tip it over": the selected graphic's model turned a quarter over, its
// view drawn again and the content posted. False without a model.
bool tipSelectedOver(GraphicList& list, const std::vector<GraphicSettings>& graphics, const GraphicHooks& hooks);

// True when turning the graphic on should start its animation from the first
// frame: an animation that does not repeat has stopped at its end.
bool restartsWhenShown(const GraphicContent& content);

} // namespace vdt
