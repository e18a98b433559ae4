// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "panels/operator_frame.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include <imgui.h>
#include <imgui_internal.h>

#include "engine/measure.h"
#include "panels/field_panel_view.h"
#include "panels/graphics_panel_view.h"
#include "panels/input_panel.h"
#include "panels/operator_view.h"
#include "panels/output_panel_view.h"
#include "panels/preview.h"
#include "panels/setup_dialogs.h"
#include "panels/style.h"
#include "panels/ui.h"
#include "session/remote_control.h"
#include "session/setup_actions.h"
#include "tracking/field.h"

namespace vdt {

// Draws one pass of the operator window: the side bar, the open tab's panel, the preview with its
// status bar, and the questions asked before closing or replacing. operatorFrame empties the key
// counters into a WindowPass and gives it to the session's step, with drawLayout as the drawing
// callback. The draw functions read their state from ui.session and apply presses through it,
// while flags in ui carry dialogs and questions from one frame to the next. Positions are design
// units times ui.scale, and the 112 and 340 unit columns recur in several functions, so they must
// change together.
PictureFit fitPicture(double areaX, double areaY, double areaWidth, double areaHeight, int width, int height) {
    // A picture without a size gets scale 0 at the area's corner, which also keeps the divisions
    // below from dividing by zero.
    if (width <= 0 || height <= 0)
        return {areaX, areaY, 0};
    // The smaller ratio makes the whole picture fit, and the spare room is split evenly. A 1920 by
    // 1080 picture in a 960 by 600 area has ratios 0.5 and 0.556, so k is 0.5, the picture is 540
    // high and 30 is left above and below.
    double k = std::min(areaWidth / width, areaHeight / height);
    return {areaX + (areaWidth - k * width) / 2, areaY + (areaHeight - k * height) / 2, k};
}

// The first reason that applies wins: no source hides everything else, and an engine error comes
// before the source's own status. The last text is for a source that reports nothing.
std::string placeholderText(bool hasSource, const std::string& sourceStatus, const std::string& engineError) {
    if (!hasSource)
        return "Choose an input to begin";
    if (!engineError.empty())
        return engineError;
    if (!sourceStatus.empty())
        return sourceStatus;
    return "Waiting for video";
}

namespace {

// The 32-bit name is widened to pointer size before it becomes a pointer, because ImGui carries
// texture names as pointers here.
ImTextureID textureId(uint32_t texture) {
    return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture));
}

ImTextureID textureId(const Texture& texture) {
    return textureId(texture.id());
}

ImTextureID textureId(SharedTexture texture) {
    return textureId(texture.name);
}

// A null font stands for ImGui's current one, so callers need not test whether a font was loaded.
ImFont* orDefault(ImFont* font) {
    return font ? font : ImGui::GetFont();
}

// topCentre is the middle of the text's upper edge: a text 40 wide centred on x 56 starts at 36.
// The huge width and the zero wrap keep it on one line.
void centredText(ImDrawList* draw, ImFont* font, ImVec2 topCentre, uint32_t colour, const char* text) {
    font = orDefault(font);
    ImVec2 size = font->CalcTextSizeA(font->FontSize, 1e9f, 0, text);
    draw->AddText(font, font->FontSize, ImVec2(topCentre.x - size.x / 2, topCentre.y), colour, text);
}

// "Open setup" and "Save setup" at the foot of the side bar, and their
// shortcuts; all wait while an open or a save runs.
void drawSetupButtons(OperatorView& ui, float height) {
    float s = ui.scale;
    bool busy = ui.session.setupBusy();
    ImVec2 size(112 * s - 20 * s, 36 * s);
    struct Entry {
        const char* label;
        const char* tip;
        float fromBottom;
        void (*action)(OperatorView&);
    };
    // The distances are from the window's foot to each button's top. Steps of 44 with buttons 36
    // high leave gaps of 8, and the last button ends 12 above the foot.
    const Entry entries[] = {{"Recent", "The setups opened or saved lately", 136, showRecentSetups},
                             {"Open setup", "Ctrl+O", 92, chooseSetupToOpen},
                             {"Save setup", "Ctrl+S saves again under the same name", 48, chooseWhereToSave}};
    for (const Entry& entry : entries) {
        ImGui::SetCursorScreenPos(ImVec2(10 * s, height - entry.fromBottom * s));
        ImGui::BeginDisabled(busy);
        bool clicked = ImGui::Button(entry.label, size);
        ImGui::EndDisabled();
        // ImGui does not count a disabled item as hovered unless asked, so the flag keeps the tip
        // readable while a setup is being opened or saved.
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            ImGui::SetTooltip("%s", entry.tip);
        if (clicked && !busy)
            entry.action(ui);
    }
    drawRecentSetups(ui);
    // The counters are emptied before the busy test, so shortcuts pressed during an open or save
    // are dropped, not carried out afterwards. Several presses count as one, and opening wins if
    // both were pressed.
    bool opening = std::exchange(ui.openKeyPresses, 0) > 0;
    bool saving = std::exchange(ui.saveKeyPresses, 0) > 0;
    // Asked again instead of using `busy`, because a button pressed above may have started an open
    // or a save in this very frame.
    if (ui.session.setupBusy())
        return;
    if (opening)
        chooseSetupToOpen(ui);
    else if (saving)
        saveSetupAgain(ui);
}

void drawSideBar(OperatorView& ui, float height) {
    float s = ui.scale;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(ImVec2(0, 0), ImVec2(112 * s, height), rgb(0x121418));
    if (ui.logo.texture) {
        // Only the position is scaled: the logo's width and height are used as pixels as they are.
        ImVec2 at((112 * s - ui.logo.width) / 2, 20 * s);
        draw->AddImage(textureId(ui.logo.texture), at, ImVec2(at.x + ui.logo.width, at.y + ui.logo.height));
    }
    static const char* const names[] = {"Input", "Field", "Graphic", "Output"};
    for (int i = 0; i < tabCount; i++) {
        Tab tab = Tab(i);
        // Tiles are 68 high at steps of 78, so their tops lie at 82, 160, 238 and 316 with gaps of
        // 10. `names` must have an entry for each tab, in the order of Tab.
        ImVec2 at(10 * s, (82 + 78 * i) * s);
        ImVec2 size(112 * s - 20 * s, 68 * s);
        ImGui::SetCursorScreenPos(at);
        ImGui::PushID(i);
        // The invisible button only takes the press and the focus. The tile is painted by hand
        // afterwards, background first, since the draw list paints in the order of the calls.
        if (ImGui::InvisibleButton(names[i], size))
            ui.session.showTab(tab);
        bool lit = ImGui::IsItemHovered() || ImGui::IsItemFocused();
        ImGui::PopID();
        bool selected = ui.session.tab() == tab;
        ImVec2 end(at.x + size.x, at.y + size.y);
        if (selected)
            draw->AddRectFilled(at, end, rgb(0x242A30), 10 * s);
        else if (lit)
            draw->AddRectFilled(at, end, rgb(0x1C1F24), 10 * s);
        uint32_t colour = selected ? rgb(0x2EC48E) : rgb(0xC8CED6);
        // One digit and its closing zero, which holds for up to nine tabs.
        char number[2] = {char('1' + i), 0};
        float middle = at.x + size.x / 2;
        centredText(draw, boldFonts.size20, ImVec2(middle, at.y + 8 * s), colour, number);
        centredText(draw, ui.font, ImVec2(middle, at.y + 38 * s), colour, names[i]);
    }
    drawSetupButtons(ui, height);
}

void drawPanel(OperatorView& ui, float height) {
    float s = ui.scale;
    ImGui::SetCursorScreenPos(ImVec2(112 * s, 0));
    // Each tab's panel opens at its top, not where the last one was scrolled to.
    if (ui.panelShown != ui.session.tab())
        ImGui::SetNextWindowScroll(ImVec2(0, 0));
    ui.panelShown = ui.session.tab();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(16 * s, 16 * s));
    // ImGui gives a child without a border no padding unless this flag is set, so the margin
    // pushed above would have no effect without it.
    ImGui::BeginChild("panel", ImVec2(340 * s, height), false, ImGuiWindowFlags_AlwaysUseWindowPadding);
    // The panel's margin only: combo lists and tooltips inside it keep their own.
    ImGui::PopStyleVar();
    switch (ui.session.tab()) {
    case Tab::Input:
        drawInputPanel(ui);
        break;
    case Tab::Field:
        drawFieldPanel(ui);
        break;
    case Tab::Graphic:
        drawGraphicsPanel(ui);
        break;
    case Tab::Output:
        drawOutputPanel(ui);
        break;
    }
    // ImGui needs EndChild whatever BeginChild returned, so the panel is closed without a test.
    ImGui::EndChild();
}

void drawPlaceholder(OperatorView& ui, ImDrawList* draw, ImVec2 at, ImVec2 size) {
    float s = ui.scale;
    std::string sourceStatus = ui.session.source() ? ui.session.source()->statusText() : std::string();
    std::string text = placeholderText(ui.session.source() != nullptr, sourceStatus, ui.session.status().error);
    ImFont* font = orDefault(ui.font);
    // Leaves 20 units on each side, but never wraps at less than 40 units, so a tiny preview
    // cannot make the width zero or negative.
    float wrap = std::max(size.x - 40 * s, 40 * s);
    ImVec2 textSize = font->CalcTextSizeA(font->FontSize, 1e9f, wrap, text.c_str());
    float top = at.y + (size.y - textSize.y) / 2;
    const InterfaceTexture& name = ui.wordmark;
    // The wordmark is left out when it would fill 90% of the width or leave too little height.
    // With a font of 18 and a wordmark 60 high, the area must be more than 132 high.
    if (name.texture && name.width < 0.9f * size.x && size.y > 4 * font->FontSize + name.height) {
        // Wordmark, gap and text are centred as one block. At scale 1, heights 60, 28 and 18 make
        // 106, so in an area 506 high the wordmark starts 200 down and the text 288 down.
        float block = name.height + 28 * s + textSize.y;
        float nameTop = at.y + (size.y - block) / 2;
        ImVec2 nameAt(at.x + (size.x - name.width) / 2, nameTop);
        draw->AddImage(textureId(name.texture), nameAt, ImVec2(nameAt.x + name.width, nameAt.y + name.height));
        top = nameTop + name.height + 28 * s;
    }
    draw->AddText(font, font->FontSize, ImVec2(at.x + (size.x - textSize.x) / 2, top), rgb(0x969EAA), text.c_str(),
                  nullptr, wrap);
}

void drawPreview(OperatorView& ui, ImVec2 at, ImVec2 size) {
    float s = ui.scale;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(at, ImVec2(at.x + size.x, at.y + size.y), rgb(0x0A0B0D), 8 * s);
    const EngineStatus& status = ui.session.status();
    int index = status.previewIndex;
    // There are three preview textures. An index outside 0 to 2 gives an empty handle, which leads
    // to the placeholder below.
    SharedTexture texture = index >= 0 && index < 3 ? status.previewHandles[size_t(index)] : SharedTexture{};
    if (ui.session.source() && status.hasVideo && texture && status.frameWidth > 0 && status.frameHeight > 0) {
        PictureFit fit = fitPicture(at.x, at.y, size.x, size.y, status.frameWidth, status.frameHeight);
        ImVec2 pictureAt(float(fit.x), float(fit.y));
        ImVec2 pictureEnd(float(fit.x + fit.k * status.frameWidth), float(fit.y + fit.k * status.frameHeight));
        // The engine keeps the preview's rows top first, as pictures are in memory.
        draw->AddImage(textureId(texture), pictureAt, pictureEnd, ImVec2(0, 0), ImVec2(1, 1));
        // Records which texture this frame shows. operatorFrame sets it to -1 beforehand, so it
        // stays -1 when the placeholder is drawn.
        ui.previewDrawn = index;
        ImGui::SetCursorScreenPos(at);
        // Covers the whole area, empty bands included, so that ImGui gives presses there to the
        // preview. It comes right before previewOverlay and is ImGui's latest item when that
        // starts.
        ImGui::InvisibleButton("preview", size);
        previewOverlay(ui, at, size);
    } else {
        drawPlaceholder(ui, draw, at, size);
    }
}

void drawMessageBox(OperatorView& ui, ImVec2 previewAt, ImVec2 previewSize) {
    float s = ui.scale;
    std::string text;
    // A message that is still due hides the hint about the saved field, which returns by itself
    // once the time is over.
    if (nowMs() < ui.session.messageUntil())
        text = ui.session.message();
    else if (ui.session.source() && ui.session.status().hasVideo && ui.session.status().restoredViews &&
             !ui.session.status().tracking.tracked)
        text = "Looking for the saved field. Point the camera where it was, or scan the field again.";
    if (text.empty())
        return;
    ImFont* font = orDefault(ui.font);
    // Of the 60 units, 56 are the box's distance of 14 from each side of the preview and its inner
    // margin of 14 on each side.
    float wrap = std::max(previewSize.x - 60 * s, 60 * s);
    ImVec2 textSize = font->CalcTextSizeA(font->FontSize, 1e9f, wrap, text.c_str());
    ImVec2 margin(14 * s, 10 * s);
    // The box is placed by its lower left corner, so a text of more lines grows upwards and stays
    // clear of the status bar.
    ImVec2 boxAt(previewAt.x + 14 * s, previewAt.y + previewSize.y - 14 * s - textSize.y - 2 * margin.y);
    ImVec2 boxEnd(boxAt.x + textSize.x + 2 * margin.x, boxAt.y + textSize.y + 2 * margin.y);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(boxAt, boxEnd, rgb(0x242A30, 0xF0), 8 * s);
    draw->AddText(font, font->FontSize, ImVec2(boxAt.x + margin.x, boxAt.y + margin.y), rgb(0xEBEEF2), text.c_str(),
                  nullptr, wrap);
}

// A held picture is the operator's view only, so whatever tab is open it
// says so in the strip above the preview (where it takes no press meant for
// the preview), and a click lets it go as Space does.
void drawHeldSign(OperatorView& ui, ImVec2 previewAt) {
    if (!ui.session.scene().holdPicture)
        return;
    float s = ui.scale;
    ImGui::SetCursorScreenPos(ImVec2(previewAt.x, 2 * s));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(10 * s, 1 * s));
    ImGui::PushStyleColor(ImGuiCol_Button, rgb(0xD98A1E, 0xE8));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, rgb(0xE89A30));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, rgb(0xC07818));
    ImGui::PushStyleColor(ImGuiCol_Text, rgb(0x14181C));
    // Only what follows "###" makes the button's identity, so the wording can change freely.
    if (ImGui::Button("Picture held: the outputs stay live. Click or press Space to let it go.###heldSign"))
        ui.session.setHoldPicture(false);
    ImGui::PopStyleColor(4);
    ImGui::PopStyleVar();
}

// `end`: where the on-air button begins. The values keep their places while
// there is room and close up evenly when the window is narrow.
void drawStatusBar(OperatorView& ui, float x0, float end, float height) {
    float s = ui.scale;
    static const char* const labels[] = {"Delay", "Speed", "Tracking", "Output"};
    static const float places[] = {0, 110, 230, 330};
    constexpr float lastWidth = 60, gap = 12; // the "Output" column and the room before the button
    // At scale 1 the columns need 390. With 312 free the factor is 0.8 and the columns start at 0,
    // 88, 184 and 264. Below half the room they shrink no further, and above 390 they do not
    // spread.
    float squeeze = std::clamp((end - gap * s - x0) / ((places[3] + lastWidth) * s), 0.5f, 1.0f);
    float offsets[4];
    for (int i = 0; i < 4; i++)
        offsets[i] = places[i] * squeeze;
    bool registered = ui.session.status().registeredFrames >= ui.session.registeredNeeded();
    auto values =
        statusBarValues(ui.session.source() != nullptr, ui.session.status(), ui.session.outputRunning(), registered);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImFont* font = orDefault(ui.font);
    ImFont* bold = orDefault(boldFonts.size18);
    float top = height - 60 * s;
    for (int i = 0; i < 4; i++) {
        ImVec2 at(x0 + offsets[i] * s, top);
        draw->AddText(font, font->FontSize, at, rgb(0x969EAA), labels[i]);
        draw->AddText(bold, bold->FontSize, ImVec2(at.x, at.y + font->FontSize + 4 * s), rgb(values[i].colour),
                      values[i].text.c_str());
    }
}

void drawOnAirButton(OperatorView& ui, float width, float height) {
    float s = ui.scale;
    bool on = ui.session.scene().onAir;
    // The 190 units of width and the 16 of margin are also used in drawLayout to tell the status
    // bar where this button begins.
    ImGui::SetCursorScreenPos(ImVec2(width - 16 * s - 190 * s, height - 10 * s - 44 * s));
    ImGui::PushStyleColor(ImGuiCol_Button, rgb(on ? 0xE84848 : 0x343A42));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, rgb(on ? 0xF26060 : 0x424952));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, rgb(on ? 0xC83A3A : 0x2C3239));
    if (boldFonts.size17)
        ImGui::PushFont(boldFonts.size17);
    // The part after "###" stays the same in both states, so ImGui sees one button. Otherwise a
    // change of state between press and release would lose the click.
    bool clicked = ImGui::Button(on ? "GRAPHIC ON###air" : "GRAPHIC OFF###air", ImVec2(190 * s, 44 * s));
    if (boldFonts.size17)
        ImGui::PopFont();
    ImGui::PopStyleColor(3);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Fade the graphic in or out (F1)");
    // Key presses since the last frame and a click are added up, and only an odd total switches.
    // Two presses cancel out; two presses and a click make three and switch once.
    int presses = std::exchange(ui.onAirKeyPresses, 0) + (clicked ? 1 : 0);
    if (presses % 2 == 1)
        ui.session.setOnAir(!ui.session.scene().onAir);
}

// "Save and close": the window closes once the save has succeeded; a
// cancelled dialog or a failed save (whose message shows) keeps it open.
void followCloseAfterSave(OperatorView& ui) {
    // Waits while the save still runs or its dialog is open, as the outcome is not known until
    // then.
    if (!ui.closeAfterSave || ui.session.setupBusy() || ui.dialogOpen())
        return;
    // Cleared whatever the outcome, so a later ordinary save cannot close the window. Success is
    // read from the history having nothing unsaved.
    ui.closeAfterSave = false;
    if (!ui.session.history().unsaved())
        ui.closeConfirmed = true;
}

// Closing while outputs send would cut the receivers off, and closing with
// edits not saved would lose them: asked first.
void drawCloseQuestion(OperatorView& ui) {
    // Comes before the test of closeQuestion because "Save and close" ends the question at once,
    // while the save may go on for more frames.
    followCloseAfterSave(ui);
    if (!ui.closeQuestion)
        return;
    // Opened only when not open yet: calling OpenPopup in every frame would keep starting the
    // popup afresh.
    if (!ImGui::IsPopupOpen("Close Verdanta?"))
        ImGui::OpenPopup("Close Verdanta?");
    int count = ui.session.outputsRunning();
    bool unsaved = ui.session.history().unsaved();
    ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal("Close Verdanta?", nullptr,
                                ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
        // If ImGui does not show the popup, the question is dropped too, so the flag does not
        // outlive it. The window stays open.
        ui.closeQuestion = false;
        return;
    }
    if (unsaved)
        ImGui::TextUnformatted("This setup has changes that are not saved.");
    if (count == 1)
        ImGui::TextUnformatted(unsaved ? "Verdanta is also sending to 1 output."
                                       : "Verdanta is sending to 1 output. Close anyway?");
    else if (count > 1)
        ImGui::Text(unsaved ? "Verdanta is also sending to %d outputs."
                            : "Verdanta is sending to %d outputs. Close anyway?",
                    count);
    if (unsaved)
        ImGui::TextUnformatted("Save the setup before closing?");
    float s = ui.scale;
    ImVec2 size(unsaved ? 180 * s : 140 * s, 36 * s);
    bool close = false, keep = false;
    if (unsaved) {
        if (ImGui::Button("Save and close", size)) {
            ui.closeQuestion = false;
            // Set before the save starts. followCloseAfterSave has already run in this frame, so
            // the outcome is looked at from the next one on.
            ui.closeAfterSave = true;
            saveSetupAgain(ui);
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        close = ImGui::Button("Close without saving", size);
    } else {
        // With nothing unsaved and no output running there is nothing left to ask, for example
        // when the last output stopped while the question was showing, so the window closes by
        // itself.
        close = ImGui::Button("Close", size) || count == 0;
    }
    ImGui::SameLine();
    keep = ImGui::Button(count > 0 ? "Keep sending" : "Keep working", size) ||
           ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape));
    // Closing is tested first, so it wins if Escape is pressed in the same frame as the close
    // button.
    if (close) {
        ui.closeConfirmed = true;
        ui.closeQuestion = false;
        ImGui::CloseCurrentPopup();
    } else if (keep) {
        ui.closeQuestion = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// A save name that gained ".vdt" after the dialog and names a setup that is
// already there: asked, since the dialog could not.
void drawReplaceQuestion(OperatorView& ui) {
    if (ui.session.replaceQuestion().empty())
        return;
    if (!ImGui::IsPopupOpen("Replace the setup?"))
        ImGui::OpenPopup("Replace the setup?");
    ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal("Replace the setup?", nullptr,
                                ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
        // A popup that is not shown counts as "keep it", so the setup already there is not
        // replaced without a press on "Replace".
        ui.session.answerReplaceQuestion(false);
        return;
    }
    // The session holds the full path of the file, and only its last part is shown.
    ImGui::Text("A setup named \"%s\" is already there. Replace it?", fileNameOf(ui.session.replaceQuestion()).c_str());
    float s = ui.scale;
    if (ImGui::Button("Replace", ImVec2(140 * s, 36 * s))) {
        ui.session.answerReplaceQuestion(true);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Keep it", ImVec2(140 * s, 36 * s)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) {
        ui.session.answerReplaceQuestion(false);
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void drawLayout(OperatorView& ui, float width, float height) {
    float s = ui.scale;
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width, height));
    // Without padding the panels can place themselves in plain window coordinates. It is popped
    // right after Begin so that child windows and popups keep their own.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                             ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                             ImGuiWindowFlags_NoScrollWithMouse;
    ImGui::Begin("operator", nullptr, flags);
    ImGui::PopStyleVar();
    // Set before the first panel is drawn, so that code reading the shared scale sees this frame's
    // value.
    uiScale = s;

    drawSideBar(ui, height);
    drawPanel(ui, height);

    float x0 = 112 * s + 340 * s + 16 * s;
    ImVec2 previewAt(x0, 24 * s);
    // The preview leaves 24 units above it, where the held sign goes, and 64 below it, where the
    // status bar starts 60 from the foot.
    ImVec2 previewSize(width - x0 - 16 * s, height - 64 * s - 24 * s);
    // In a window too small for a preview, the parts around it are left out as well. The on-air
    // button is still drawn.
    if (previewSize.x > 50 && height > 96 * s) {
        drawPreview(ui, previewAt, previewSize);
        drawMessageBox(ui, previewAt, previewSize);
        drawHeldSign(ui, previewAt);
        drawStatusBar(ui, x0, width - 16 * s - 190 * s, height);
    }
    drawOnAirButton(ui, width, height);
    ImGui::End();
    // Both questions come after End, so they are popups of their own and appear even when the
    // preview was left out.
    drawCloseQuestion(ui);
    drawReplaceQuestion(ui);
}

} // namespace

void operatorFrame(OperatorView& ui, float width, float height) {
    WindowPass pass;
    // Each counter is read and emptied in one step, so a press is acted on once. The on-air, open
    // and save counters are emptied in the same way by the functions that draw their buttons.
    pass.keys.undo = std::exchange(ui.undoKeyPresses, 0);
    pass.keys.redo = std::exchange(ui.redoKeyPresses, 0);
    pass.keys.tab = std::exchange(ui.tabKey, std::nullopt);
    pass.keys.hold = std::exchange(ui.holdKeyPresses, 0);
    pass.followDialog = [&ui] { ui.followDialog(); };
    pass.drawPanels = [&ui, width, height] {
        drawLayout(ui, width, height);
        // Worked out after drawing, so it includes what this frame's presses began. It is true
        // while the left button is down, an ImGui item is active or something is dragged in the
        // preview.
        return ImGui::IsMouseDown(ImGuiMouseButton_Left) || ImGui::IsAnyItemActive() || ui.preview.dragMode != DragNone;
    };
    // Must come before step, because the drawing inside it stores the texture shown.
    ui.previewDrawn = -1;
    ui.session.step(pass);
}

} // namespace vdt
