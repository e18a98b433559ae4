// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "panels/preview.h"

#include <cmath>

#include "frame/frame.h"
#include "models/model.h"

#include <imgui.h>

#include "panels/operator_view.h"
#include "panels/style.h"

namespace vdt {

namespace {

// Turns the pointer's work over the preview into edits of the scene and draws the matching handles
// on the picture. Once a pass, previewOverlay reads the pointer, ends a finished press, builds the
// view and lets the geometry functions edit copies of the settings. Differences go to the session,
// and the drawing then uses what the session holds. The drag in progress, the published handles
// and the view stay in ui.preview between passes, and placeNewGraphicInView works with the view
// kept there.
constexpr uint32_t green = 0x2EC48E;

// Where the operator state keeps the graphics' contents and the selection
// that the Graphics panel shares.
const std::vector<GraphicContent>& contentsOf(const OperatorView& ui) {
    return ui.session.graphics().contents;
}
size_t selectionOf(const OperatorView& ui) {
    return ui.session.graphics().selected;
}

ImVec2 toImVec(cv::Point2d p) {
    return ImVec2(float(p.x), float(p.y));
}

// The item queries speak of the widget submitted last, so this must run before anything else is
// drawn after the preview's button. An item stays active while the mouse button is down, so a drag
// goes on when the pointer leaves the preview.
PointerInput pointerInput() {
    ImGuiIO& io = ImGui::GetIO();
    PointerInput input;
    input.position = {io.MousePos.x, io.MousePos.y};
    input.hovered = ImGui::IsItemHovered();
    input.pressed = ImGui::IsItemActivated();
    input.held = ImGui::IsItemActive();
    input.released = ImGui::IsItemDeactivated();
    // Counted only over the preview, so that scrolling elsewhere does not resize a graphic.
    input.wheel = input.hovered ? io.MouseWheel : 0;
    input.ctrl = io.KeyCtrl;
    input.timeMs = nowMs();
    return input;
}

void closedLine(ImDrawList* draw, const std::vector<cv::Point2d>& points, uint32_t colour, float thickness) {
    std::vector<ImVec2> line;
    for (const auto& p : points)
        line.push_back(toImVec(p));
    draw->AddPolyline(line.data(), int(line.size()), colour, ImDrawFlags_Closed, thickness);
}

void drawField(OperatorView& ui, const PreviewScene& view, ImDrawList* draw) {
    if (!view.fieldShown)
        return;
    float s = ui.scale;
    const SceneSettings& scene = ui.session.scene();
    double w = scene.fieldWidth, l = scene.fieldLength;
    // Three lines each way cut the rectangle into quarters: a width of 40 puts them at 10, 20 and
    // 30. Only their ends are mapped, so each is straight on the screen.
    for (int i = 1; i <= 3; i++) {
        double across = i * w / 4, along = i * l / 4;
        draw->AddLine(toImVec(groundToScreen(view, {across, 0})), toImVec(groundToScreen(view, {across, l})),
                      rgb(green, 0x3C), 1.2f * s);
        draw->AddLine(toImVec(groundToScreen(view, {0, along})), toImVec(groundToScreen(view, {w, along})),
                      rgb(green, 0x3C), 1.2f * s);
    }
    // publishHandles has just filled these from the corners as they are after the drag, so it must
    // run before this.
    const auto& handles = ui.preview.handles;
    closedLine(draw, {handles[0], handles[1], handles[2], handles[3]}, rgb(green), 2 * s);

    cv::Point2d rectangle[] = {{0, 0}, {w, 0}, {w, l}, {0, l}};
    for (const auto& corner : rectangle) {
        // Either end can be missing, when it lies behind the camera or no camera could be made;
        // that corner then gets no post.
        auto foot = worldToScreen(view, {corner.x, corner.y, 0});
        auto top = worldToScreen(view, {corner.x, corner.y, ui.preview.postHeightSetting});
        if (foot && top)
            draw->AddLine(toImVec(*foot), toImVec(*top), rgb(0xFFFFFF, 0xE6), 3 * s);
    }
    if (auto top = postTop(ui.preview, view)) {
        const auto& foot = ui.preview.postFoot;
        draw->AddLine(toImVec(groundToScreen(view, {foot[0], foot[1]})), toImVec(*top), rgb(green), 3 * s);
        draw->AddCircleFilled(toImVec(*top), 5 * s, rgb(green));
    }

    for (int i = 0; i < 4; i++) {
        bool lit = ui.preview.hovered == i;
        // The same inset as in fieldPointer, so that the grip is drawn where it can be caught.
        CornerGrip grip = cornerGrip(view, scene.corners[size_t(i)], gripInset * s);
        ImVec2 at = toImVec(grip.at);
        draw->AddCircleFilled(at, (lit ? 9 : 7) * s, rgb(0xFFFFFF));
        draw->AddCircleFilled(at, (lit ? 6 : 5) * s, rgb(green));
        if (grip.atEdge) {
            // An arrow from the grip towards the corner beyond the edge.
            cv::Point2d along = grip.towards, across(-along.y, along.x);
            draw->AddTriangleFilled(toImVec(grip.at + 15 * s * along),
                                    toImVec(grip.at + 9 * s * along + 6 * s * across),
                                    toImVec(grip.at + 9 * s * along - 6 * s * across), rgb(0xFFFFFF));
        }
    }
}

void drawGraphics(OperatorView& ui, const std::vector<GraphicShape>& shapes, ImDrawList* draw) {
    float s = ui.scale;
    const auto& graphics = ui.session.scene().graphics;
    // An index past the end stands for no selection: the loop then outlines the graphics alike,
    // and the test after it leaves before any handles are drawn.
    size_t selected = ui.preview.selectionHidden(selectionOf(ui)) ? shapes.size() : selectionOf(ui);
    for (size_t i = 0; i < shapes.size(); i++) {
        if (shapes[i].kind == ShapeKind::Absent || i == selected)
            continue;
        // A graphic that is not shown keeps an outline at half the opacity, 0x37 against 0x6E, so
        // it can still be found.
        closedLine(draw, shapes[i].outline, rgb(0xFFFFFF, graphics[i].shown ? 0x6E : 0x37), 1.2f * s);
    }
    if (selected >= shapes.size() || shapes[selected].kind == ShapeKind::Absent)
        return;
    const GraphicShape& shape = shapes[selected];
    closedLine(draw, shape.outline, rgb(green), 1.5f * s);
    int lit = ui.preview.hovered;
    for (int i = 0; i < 4; i++) {
        ImVec2 at = toImVec(shape.corners[size_t(i)]);
        float half = 7 * s;
        ImVec2 from(at.x - half, at.y - half), to(at.x + half, at.y + half);
        draw->AddRectFilled(from, to, lit == i ? rgb(green) : rgb(0x0A0B0D, 0xB4));
        draw->AddRect(from, to, rgb(0xFFFFFF), 0, 0, 1.5f * s);
    }
    if (shape.turnable) {
        draw->AddLine(toImVec(shape.turnFrom), toImVec(shape.turnHandle), rgb(green), 1.5f * s);
        if (shape.raised)
            draw->AddLine(toImVec(shape.raisedFoot), toImVec(shape.centre), rgb(green), 1.5f * s);
        draw->AddCircleFilled(toImVec(shape.turnHandle), (lit == DragTurn ? 8 : 6) * s, rgb(0xFFFFFF));
    }
    if (lit == DragMove)
        ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
}

} // namespace

std::vector<GraphicShape> graphicShapes(const OperatorView& ui, const PreviewScene& view) {
    std::vector<GraphicShape> shapes;
    const auto& graphics = ui.session.scene().graphics;
    for (size_t i = 0; i < graphics.size(); i++) {
        // Each graphic adds one shape, even an absent one, so an index into the result is also an
        // index into the scene.
        GraphicInfo info;
        // The contents may be fewer than the graphics. Without a picture the default aspect stays,
        // which also avoids dividing by zero rows.
        if (i < contentsOf(ui).size()) {
            const GraphicContent& content = contentsOf(ui)[i];
            if (!content.picture.empty())
                info.aspect = double(content.picture.cols) / content.picture.rows;
            info.hasModel = content.model != nullptr;
            if (content.model)
                info.box = {content.model->width, content.model->depth, content.model->height};
        }
        shapes.push_back(graphicShape(view, graphics[i], info));
    }
    return shapes;
}

namespace {

bool wholeInPicture(const OperatorView& ui, const PreviewScene& view, size_t index) {
    std::vector<GraphicShape> shapes = graphicShapes(ui, view);
    if (index >= shapes.size() || shapes[index].kind == ShapeKind::Absent)
        return false;
    double left = view.x, top = view.y, right = view.x + view.k * view.width, bottom = view.y + view.k * view.height;
    // A NaN compares false with each bound and would count as inside, so finiteness is tested
    // first.
    for (const cv::Point2d& p : shapes[index].outline)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || p.x < left || p.x > right || p.y < top || p.y > bottom)
            return false;
    return true;
}

} // namespace

void placeNewGraphicInView(OperatorView& ui) {
    const PreviewScene& view = ui.preview.view;
    size_t index = selectionOf(ui);
    if (!view.fieldShown || index >= ui.session.scene().graphics.size() || ui.session.scene().graphics[index].onScreen)
        return;
    if (wholeInPicture(ui, view, index))
        return;
    GraphicSettings graphic = ui.session.scene().graphics[index];
    // For a picture of 1920 by 1080 this is the point (960, 702). If it lies beyond the horizon
    // there is no ground under it, and the graphic stays where it was.
    auto ground = groundUnder(view, pictureToScreen(view, {0.5 * view.width, 0.65 * view.height}));
    if (!ground)
        return;
    graphic.x = float(ground->x);
    graphic.y = float(ground->y);
    ui.session.changeGraphic(index, graphic);
    // Each round takes 15 % off the width, and the height follows by the aspect. The change goes
    // to the session before the next test because wholeInPicture reads the graphic from there.
    // From a width of 10 the lower limit is passed after 19 rounds at the latest.
    for (int i = 0; i < 30 && graphic.width > 0.5f && !wholeInPicture(ui, view, index); i++) {
        graphic.width *= 0.85f;
        ui.session.changeGraphic(index, graphic);
    }
}

void previewOverlay(OperatorView& ui, ImVec2 at, ImVec2 size) {
    PointerInput input = pointerInput();
    PreviewState& state = ui.preview;
    // Comes before the pointer work, so a drag that was let go no longer moves anything in this
    // pass.
    endOfPress(state, input, ui.session.tab());
    PreviewScene view = previewScene(ui.session.scene(), ui.session.status(), at.x, at.y, size.x, size.y);
    // A drag changes the settings as it goes; the edit history makes one step
    // of it once it is let go.
    if (ui.session.tab() == Tab::Field) {
        // The pointer functions work on this copy: postPointer may change the height and lean,
        // fieldPointer the corners. The comparisons below hand over each pair of results only if
        // it differs, so an idle pointer causes no edit.
        SceneSettings scene = ui.session.scene();
        postPointer(state, view, scene, input, ui.scale);
        fieldPointer(state, view, scene.corners, input, ui.scale);
        if (scene.postHeight != ui.session.scene().postHeight || scene.postLean != ui.session.scene().postLean)
            ui.session.setUpright(scene.postHeight, scene.postLean);
        if (scene.corners != ui.session.scene().corners)
            ui.session.setCorners(scene.corners);
        // The corners or the upright values may have changed.
        view = previewScene(ui.session.scene(), ui.session.status(), at.x, at.y, size.x, size.y);
    } else if (ui.session.tab() == Tab::Graphic) {
        std::vector<GraphicSettings> graphics = ui.session.scene().graphics;
        size_t selected = ui.session.graphics().selected;
        // The shapes passed in show the graphics before this pass's edit; they are made again
        // below for drawing.
        graphicPointer(state, view, graphics, graphicShapes(ui, view), selected, input, ui.scale);
        for (size_t i = 0; i < graphics.size(); i++)
            if (!(graphics[i] == ui.session.scene().graphics[i]))
                ui.session.changeGraphic(i, graphics[i]);
        if (selected != ui.session.graphics().selected)
            ui.session.selectGraphic(selected);
    } else {
        // Other tabs have no handles, so a highlight left from an earlier tab is cleared.
        state.hovered = -1;
    }
    // Drawn where the graphics are after this frame's drag, so the handles stay under the pointer.
    std::vector<GraphicShape> shapes = graphicShapes(ui, view);
    publishHandles(state, view, ui.session.scene().corners, shapes, selectionOf(ui));

    // Nothing is drawn over the bars beside the picture.
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->PushClipRect(ImVec2(float(view.x), float(view.y)),
                       ImVec2(float(view.x + view.k * view.width), float(view.y + view.k * view.height)), true);
    if (ui.session.tab() == Tab::Field)
        drawField(ui, view, draw);
    else if (ui.session.tab() == Tab::Graphic)
        drawGraphics(ui, shapes, draw);
    draw->PopClipRect();
}

} // namespace vdt
