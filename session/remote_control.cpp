// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Map: starting and stopping the server, and its folder; the state and
// status it answers from; the graphics' settings by name with the Graphics
// panel's ranges; the scoreboard's edits; the folders setups are opened and
// saved in, and the outputs; applying one request; the operator-frame steps,
// which follow the window's setup folder.
#include "session/remote_control.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>

#include "engine/measure.h"
#include "frame/log.h"
#include "graphics/graphic_fields.h"
#include "graphics/graphics_panel.h"
#include "graphics/placement.h"
#include "graphics/scoreboard.h"
#include "outputs/ndi_output.h"
#include "session/graphic_operations.h"
#include "session/output_settings.h"
#include "session/session_state.h"
#include "session/setup_actions.h"
#include "session/status_bar.h"

namespace vdt {

using Json = nlohmann::json;

// --- Starting and stopping ---------------------------------------------

void startRemote(SessionState& app) {
    RemoteControlState& remote = app.remote;
    // The old server is destroyed before the new one is made, so that a restart on the same port
    // never has both alive at once. This also drops answers that still wait.
    stopRemote(app);
    remote.problem.clear();
    try {
        // A server open to the network is never made with an empty key. A key made here is new to
        // the operator, so it is marked to be shown.
        if (remote.reach == RemoteReach::Network && remote.key.empty()) {
            remote.key = newAccessKey();
            remote.keyShown = true;
        }
        remote.server = std::make_unique<RemoteServer>(remote.port, remote.reach, remote.key);
        // Published at once, so that the server has a state and a status before the next operator
        // frame brings fresh ones.
        publishRemote(app);
    } catch (const std::exception& failure) {
        // Needed for a failure in the publishing, when the server already exists; a failed
        // constructor leaves the pointer null anyway.
        remote.server.reset();
        remote.problem = failure.what();
        app.showMessage(remote.problem);
    }
}

void stopRemote(SessionState& app) {
    // Requests taken but not answered go with the server's connections.
    app.remote.answers.clear();
    // After the answers, because those hold reply functions that came from this server.
    app.remote.server.reset();
}

void renewRemoteKey(SessionState& app) {
    RemoteControlState& remote = app.remote;
    try {
        // Should this throw, the old key stays, and a running server goes on with it.
        remote.key = newAccessKey();
        remote.keyShown = true;
    } catch (const std::exception& failure) {
        remote.problem = failure.what();
        return;
    }
    // The server was given its key when it was made, so a running network server needs a restart
    // to take the new one. With any other reach the key just waits for the next start.
    if (remote.server && remote.server->reach() == RemoteReach::Network)
        startRemote(app);
}

void chooseRemoteFolder(SessionState& app, const std::string& folder) {
    std::error_code error;
    // Resolved to its canonical form because `remoteSetupPath` compares folders as plain text; a
    // link or a ".." kept here would never match.
    std::filesystem::path canonical = std::filesystem::canonical(folder, error);
    if (error || !std::filesystem::is_directory(canonical, error)) {
        app.showMessage("--remote-folder= needs an existing folder, and " + folder + " is none.");
        return;
    }
    app.remote.folder = canonical.string();
}

// --- What the server answers from ----------------------------------------

namespace {

// Floats as the panel shows them, without the tail of their binary form.
double number(float value) {
    // Six significant digits and back again: the float 0.1 is 0.100000001490116 as a double and
    // comes out as 0.1.
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", double(value));
    return std::strtod(text, nullptr);
}

std::string colourText(uint32_t colour) {
    char text[8];
    // The mask drops the top byte, so the text is # and six digits, which with the closing zero
    // just fill the 8 bytes: 0xFF0A141E becomes #0A141E.
    std::snprintf(text, sizeof text, "#%06X", colour & 0xFFFFFF);
    return text;
}

const char* placementName(Placement placement) {
    switch (placement) {
    case Placement::Lying:
        return "lying";
    case Placement::Standing:
        return "standing";
    case Placement::Screen:
        return "screen";
    }
    return "lying";
}

// A setting's value in its answer: numbers as the panel shows them.
template <typename Record> Json fieldJson(const SettingField<Record>& field, const Record& record) {
    // The first member pointer that is set decides the type of the answer, so a field with neither
    // `flag` nor `choice` must have `number`.
    if (field.flag)
        return record.*field.flag;
    if (field.choice)
        return record.*field.choice;
    return number(record.*field.number);
}

Json graphicJson(size_t index, const GraphicSettings& g, const GraphicContent& content) {
    // The look has its own table of names and therefore its own object. All of its fields go out,
    // while the graphic's own go out only when marked `remote`.
    Json look = Json::object();
    for (const LookField& field : settingFields<Look>())
        look[field.name] = fieldJson(field, g.look);
    Json out{{"index", index},
             {"name", content.name},
             {"scoreboard", content.isBoard},
             {"placement", placementName(placementOf(g))},
             {"look", look}};
    for (const GraphicField& field : settingFields<GraphicSettings>())
        if (field.remote)
            out[field.name] = fieldJson(field, g);
    return out;
}

Json boardJson(size_t index, const BoardSettings& board) {
    // The clock goes out as text worked out for this moment; a running clock needs another call to
    // show a later time.
    const MatchClock& clock = board.clock;
    return Json{
        {"index", index},
        {"homeName", board.homeName},
        {"awayName", board.awayName},
        {"homeScore", board.homeScore},
        {"awayScore", board.awayScore},
        {"homeColour", colourText(board.homeColour)},
        {"awayColour", colourText(board.awayColour)},
        {"period", board.period},
        {"showClock", board.showClock},
        {"shape", board.shape == 1 ? "Panel" : "Bar"},
        {"clock",
         Json{{"running", clock.running}, {"countDown", clock.countDown}, {"text", clockText(clock, nowMs())}}}};
}

// The first scoreboard, or the one at `index`.
std::optional<size_t> boardIndex(const SessionState& app, std::optional<size_t> index = {}) {
    const auto& contents = app.graphics.contents;
    // `contents` and `scene.graphics` belong together by index, so the search ends with the
    // shorter list. With an `index` given only that graphic qualifies: one that is no scoreboard
    // gives nothing, not some other board.
    for (size_t i = 0; i < contents.size() && i < app.scene.graphics.size(); i++)
        if (contents[i].isBoard && (!index || *index == i))
            return i;
    return {};
}

} // namespace

Json remoteState(SessionState& app) {
    Json graphics = Json::array();
    size_t count = std::min(app.scene.graphics.size(), app.graphics.contents.size());
    for (size_t i = 0; i < count; i++)
        graphics.push_back(graphicJson(i, app.scene.graphics[i], app.graphics.contents[i]));
    std::optional<size_t> board = boardIndex(app);
    Json outputs{{"srt", app.streamOutputs[srtOutput] != nullptr},
                 {"rtsp", app.streamOutputs[rtspOutput] != nullptr},
                 {"ndi", app.ndiOutput != nullptr},
                 {"fullScreen", bool(app.fullScreen.outputWindow)}};
    // Without a scoreboard its value is null, and a message whose time has passed goes out as
    // empty text, so the keys are the same in every answer.
    return Json{{"onAir", app.scene.onAir},
                {"graphics", graphics},
                {"scoreboard", board ? boardJson(*board, app.graphics.contents[*board].board) : Json()},
                {"outputs", outputs},
                {"setup", Json{{"path", app.setupPath}, {"busy", setupBusy(app)}}},
                {"message", nowMs() < app.messageUntil ? app.message : std::string()}};
}

Json remoteStatus(SessionState& app) {
    const EngineStatus& status = app.statusCopy;
    // Read by position below: 0 is the delay, 1 the speed, 2 the tracking and 3 the output.
    auto values = statusBarValues(app.source != nullptr, status, app.outputRunning());
    // Without a source or its video the figures go out as 0, not as whatever `status` still holds.
    bool video = app.source && status.hasVideo;
    Json outputs = Json::array();
    const std::pair<const char*, Output*> named[] = {{"SRT", app.streamOutputs[srtOutput].get()},
                                                     {"RTSP", app.streamOutputs[rtspOutput].get()},
                                                     {"NDI", app.ndiOutput.get()}};
    for (auto& [name, output] : named)
        outputs.push_back(Json{{"name", name},
                               {"running", output != nullptr},
                               {"sending", output && output->isSending()},
                               {"status", output ? output->statusText() : std::string("Off")},
                               {"delayMs", output ? output->delay.load() : 0.0}});
    Json out{{"input", app.inputText},
             {"video", video},
             {"frameRate", video ? status.framesPerSecond : 0.0},
             {"delayMs", video ? status.averageDelay : 0.0},
             {"speed", values[1].text},
             {"delay", values[0].text},
             {"tracking", values[2].text},
             {"output", values[3].text},
             {"onAir", app.scene.onAir},
             {"outputs", outputs},
             {"wrongKeys", app.remote.server ? app.remote.server->wrongKeys() : 0},
             {"madeMs", nowMs()}}; // the same twice: the operator's thread is stuck
    // Unlike the state's `scoreboard`, this key is left out altogether when there is no board.
    if (std::optional<size_t> board = boardIndex(app))
        out["clock"] = clockText(app.graphics.contents[*board].board.clock, nowMs());
    return out;
}

// --- Changing a graphic ------------------------------------------------

namespace {

// Thrown by the checks below from any depth and turned into the answer by `applyRemoteCommand`. It
// is no `std::exception`, so it does not end up in the handler that logs and answers 500. Since
// any check may leave this way, changes are made on copies until the last one has passed.
struct Refusal {
    RemoteAnswer answer;
};

[[noreturn]] void refuse(const std::string& text, int status = 400) {
    throw Refusal{remoteError(status, text)};
}

std::string quoted(const std::string& name) {
    return "\"" + name + "\"";
}

double numberIn(const Json& body, const std::string& name) {
    // `at` throws for a missing name, which would be answered as a 500, so callers ask `contains`
    // first. The same holds for the other readers here.
    const Json& value = body.at(name);
    if (!value.is_number())
        refuse(quoted(name) + " must be a number.");
    double v = value.get<double>();
    // NaN compares false with both limits and would slip through the range checks that follow.
    if (!std::isfinite(v))
        refuse(quoted(name) + " must be a number.");
    return v;
}

bool flagIn(const Json& body, const std::string& name) {
    const Json& value = body.at(name);
    if (!value.is_boolean())
        refuse(quoted(name) + " must be true or false.");
    return value.get<bool>();
}

std::string textIn(const Json& body, const std::string& name) {
    const Json& value = body.at(name);
    if (!value.is_string())
        refuse(quoted(name) + " must be text.");
    return value.get<std::string>();
}

std::string rangeText(float low, float high) {
    char text[96];
    std::snprintf(text, sizeof text, "from %g to %g", double(low), double(high));
    return text;
}

// The panel's control for a setting in the graphic's present state.
const PanelControl* controlFor(const std::vector<PanelControl>& controls, const void* setting) {
    // Found by address, not by name: a control points at the very member it edits, so `setting`
    // must lie in the records that `controls` was built from. The result points into `controls`,
    // which has to outlive its use.
    for (const PanelControl& c : controls)
        if ((c.value && c.value == setting) || (c.flag && c.flag == setting) || (c.choice && c.choice == setting))
            return &c;
    return nullptr;
}

const char* notOffered = " is not offered for this graphic as it is placed now; the Graphics panel does not show it.";

// A request's working copy. The controls point into these members, and the scene is untouched
// until `patchGraphic` writes the graphic and the two light values back; the copy of the content
// is dropped.
struct GraphicEdit {
    GraphicSettings graphic;
    GraphicContent content;
    float lightFrom, lightHeight;
    PanelContext context;

    // Built anew at each call, because an earlier setting of the same request may have changed
    // which controls there are and their ranges.
    std::vector<PanelControl> controls() { return graphicControls(graphic, content, context); }

    void setNumber(const std::string& name, float* setting, double value) {
        // Kept in a variable because `c` points into it; searching a temporary list would leave
        // `c` dangling.
        std::vector<PanelControl> now = controls();
        const PanelControl* c = controlFor(now, setting);
        if (!c || !c->enabled)
            refuse(quoted(name) + notOffered);
        // Compared as a float, the form in which the setting is stored: the double 0.1 is slightly
        // less than the float 0.1 and would be refused at a lower limit of 0.1.
        if (float(value) < c->low || float(value) > c->high)
            refuse(quoted(name) + " must be " + rangeText(c->low, c->high) + ".");
        *setting = float(value);
    }
};

PanelAction placementAction(const std::string& name) {
    if (name == "lying")
        return PanelAction::PlaceLying;
    if (name == "standing")
        return PanelAction::PlaceStanding;
    if (name == "screen")
        return PanelAction::PlaceScreen;
    // `refuse` never returns, which is why the function may end without a value.
    refuse("\"placement\" must be \"lying\", \"standing\" or \"screen\".");
}

PanelAction cornerAction(const std::string& name) {
    static const std::pair<const char*, PanelAction> corners[] = {{"topLeft", PanelAction::TopLeft},
                                                                  {"topRight", PanelAction::TopRight},
                                                                  {"bottomLeft", PanelAction::BottomLeft},
                                                                  {"bottomRight", PanelAction::BottomRight}};
    for (auto& [known, action] : corners)
        if (name == known)
            return action;
    refuse("\"corner\" must be \"topLeft\", \"topRight\", \"bottomLeft\" or \"bottomRight\".");
}

// An action the panel offers now, as its radio or button.
void act(GraphicEdit& edit, const std::string& name, PanelAction action) {
    bool offered = false;
    // Goes through the controls of the edit's present state, so a corner, for instance, is judged
    // by the placement that the same request has just chosen.
    for (const PanelControl& c : edit.controls())
        offered |= c.action == action;
    if (!offered)
        refuse(quoted(name) + notOffered);
    applyPanelAction(action, edit.graphic, edit.content, edit.context);
}

// A setting the remote control takes by its table's name.
template <typename Record> bool inTable(std::string_view name) {
    // A name that is in the table but not marked `remote` is answered like an unknown one.
    const SettingField<Record>* field = fieldNamed<Record>(name);
    return field && field->remote;
}

void checkNames(const Json& body, std::initializer_list<const char*> fixed, bool (*named)(std::string_view),
                const std::string& what) {
    // One unknown name refuses the whole request, so a misspelt setting is reported and not
    // silently passed over. `named` may be null where only the `fixed` names count.
    for (auto& [name, value] : body.items()) {
        bool known = named && named(name);
        for (const char* f : fixed)
            known |= name == f;
        if (!known)
            refuse(quoted(name) + " is not " + what + ".");
    }
}

Json patchGraphic(SessionState& app, size_t index, const Json& body) {
    if (index >= app.scene.graphics.size() || index >= app.graphics.contents.size())
        refuse("There is no graphic " + std::to_string(index) + ".", 404);
    // Both checks of names come before any value is read. The fixed names are those without a
    // remote field in the graphics' table, or with a meaning of their own.
    checkNames(body, {"placement", "corner", "centre", "look", "lightFrom", "lightHeight"}, inTable<GraphicSettings>,
               "a setting of a graphic");
    static const Json noLook = Json::object();
    const Json& look = body.contains("look") ? body.at("look") : noLook; // a request's values are never copied
    if (!look.is_object())
        refuse("\"look\" must be an object.");
    checkNames(look, {}, inTable<Look>, "a setting of a graphic's look");

    GraphicContent& content = app.graphics.contents[index];
    bool hasModel = content.model != nullptr;
    // The graphic, the content and the light are copied here, and everything below works on the
    // copies. A refusal halfway therefore leaves the scene as it was, even when earlier values of
    // the request were good.
    GraphicEdit edit{app.scene.graphics[index], content, app.scene.lightFrom, app.scene.lightHeight, {}};
    edit.context.field = {app.scene.fieldWidth, app.scene.fieldLength};
    edit.context.outputAspect = outputAspect(app.statusCopy.frameWidth, app.statusCopy.frameHeight);
    // The context now points into `edit` itself, so `edit` must not be copied or moved after this:
    // a copy's controls would still change the light values of this one.
    edit.context.lightFrom = &edit.lightFrom;
    edit.context.lightHeight = &edit.lightHeight;
    edit.context.thicknessOffered = app.seeThrough.thicknessOffered(content);
    // Read before the placement can change, because `strengthFollowsKind` is given how the graphic
    // lay before the edit.
    bool wasFlat = liesFlat(edit.graphic, hasModel);
    GraphicSettings& g = edit.graphic;

    // First of all, since the placement decides which controls the later settings find: a request
    // that chooses the screen and sets something offered only there is judged as a screen graphic.
    if (body.contains("placement"))
        act(edit, "placement", placementAction(textIn(body, "placement")));
    // Places on the ground and on the screen are dragged in the preview: the
    // panel has no control for them, only their range.
    for (const GraphicField& field : settingFields<GraphicSettings>()) {
        if (!field.number || field.widget != FieldWidget::None || !body.contains(field.name))
            continue;
        double v = numberIn(body, field.name);
        // There is no control to ask for these fields, so the range comes from the field's own
        // table entry.
        if (!field.edit.contains(float(v)))
            refuse(quoted(field.name) + " must be " + rangeText(float(field.edit.low), float(field.edit.high)) + ".");
        g.*field.number = float(v);
    }
    // Goes by the table's order, not the request's, and each value meets the controls as the
    // values before it left them. A range that depends on another setting is therefore the one
    // valid at that step.
    for (const GraphicField& field : settingFields<GraphicSettings>())
        if (field.number && field.widget != FieldWidget::None && body.contains(field.name))
            edit.setNumber(field.name, &(g.*field.number), numberIn(body, field.name));
    // These two belong to the scene and not to the graphic, so a value set through one graphic
    // holds for the whole scene.
    for (auto [name, setting] : {std::pair{"lightFrom", &edit.lightFrom}, std::pair{"lightHeight", &edit.lightHeight}})
        if (body.contains(name))
            edit.setNumber(name, setting, numberIn(body, name));
    if (body.contains("players")) {
        const Json& value = body.at("players");
        std::vector<PanelControl> now = edit.controls();
        const PanelControl* c = controlFor(now, &g.players);
        if (!c)
            refuse(std::string("\"players\"") + notOffered);
        // The control's options give the upper limit: with three of them 0, 1 and 2 pass and 3 is
        // refused. The type is asked first because `get` would quietly turn 1.5 into 1.
        if (!value.is_number_integer() || value.get<int64_t>() < 0 ||
            value.get<int64_t>() >= int64_t(c->options.size()))
            refuse("\"players\" must be 0 (by where they stand), 1 (always behind it) or 2 (always in front of it).");
        g.players = int32_t(value.get<int64_t>());
    }
    if (look.contains("playersInFront")) {
        bool on = flagIn(look, "playersInFront");
        std::vector<PanelControl> now = edit.controls();
        // Only a control that exists is asked for here; unlike in `setNumber`, its `enabled` does
        // not matter.
        if (!controlFor(now, &g.look.playersInFront))
            refuse(std::string("\"playersInFront\"") + notOffered);
        g.look.playersInFront = on;
    }
    for (const LookField& field : settingFields<Look>())
        if (field.number && look.contains(field.name))
            edit.setNumber(field.name, &(g.look.*field.number), numberIn(look, field.name));
    // The corner and the centring come after the other settings, so they act on the graphic as
    // those have left it. When both are asked for, the centring has the last word.
    if (body.contains("corner"))
        act(edit, "corner", cornerAction(textIn(body, "corner")));
    // A false `centre` is accepted and does nothing, as there is no state to switch off.
    if (body.contains("centre") && flagIn(body, "centre"))
        act(edit, "centre", PanelAction::Centre);
    bool shown = body.contains("shown") ? flagIn(body, "shown") : g.shown;

    // Everything is right: the edit becomes the graphic, as the panel's would.
    GraphicSettings& target = app.scene.graphics[index];
    // The old `shown` is put back into the edit so that `showGraphic` finds it unchanged and makes
    // the switch itself, once the other settings are in place.
    edit.graphic.shown = target.shown;
    target = edit.graphic;
    app.scene.lightFrom = edit.lightFrom;
    app.scene.lightHeight = edit.lightHeight;
    strengthFollowsKind(target, wasFlat, hasModel);
    showGraphic(app, index, shown);
    return graphicJson(index, target, content);
}

// "Add a scoreboard", the one addition that needs no file.
RemoteAnswer addGraphicRemotely(SessionState& app, const Json& body) {
    checkNames(body, {"add"}, nullptr, "a way to add a graphic");
    if (!body.contains("add") || textIn(body, "add") != "scoreboard")
        refuse("\"add\" must be \"scoreboard\".");
    // Asked before `addBoard`, so that a full list gets its own answer, 409, and not the 500 of an
    // addition that failed.
    if (!panelButtons(app.graphics, app.scene.graphics).canAddScoreboard)
        refuse("There are 8 graphics already, the most there can be.", 409);
    // `addBoard` is not asked for a result: the count tells whether a graphic was added. If it did
    // not grow, the reason is taken from `graphicMessage`; if it did, the new graphic is the last
    // one.
    size_t before = app.scene.graphics.size();
    addBoard(app);
    if (app.scene.graphics.size() == before)
        refuse(app.graphics.graphicMessage, 500);
    size_t index = app.scene.graphics.size() - 1;
    return {201, graphicJson(index, app.scene.graphics[index], app.graphics.contents[index])};
}

// --- Changing the scoreboard ------------------------------------------------

uint32_t colourIn(const Json& body, const std::string& name) {
    std::string text = textIn(body, name);
    // Length, # and digits are all checked before `std::stoul`, which alone would take a sign or
    // stop at the first wrong character. #0A141E gives 0x0A141E, with the top byte 0.
    bool hex =
        text.size() == 7 && text[0] == '#' && text.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
    if (!hex)
        refuse(quoted(name) + " must be a colour written as #RRGGBB.");
    return uint32_t(std::stoul(text.substr(1), nullptr, 16));
}

std::string nameIn(const Json& body, const std::string& name, size_t most) {
    std::string text = textIn(body, name);
    // The limit counts UTF-8 bytes, not letters: 120 bytes hold 60 letters such as ü. Longer text
    // is refused, not cut.
    if (text.size() > most)
        refuse(quoted(name) + " may be " + std::to_string(most) + " bytes long at most.");
    return text;
}

int32_t scoreIn(const Json& body, const std::string& name) {
    const Json& value = body.at(name);
    // A number written 2.0 is a fraction to the JSON library and is refused too, although its
    // value is whole.
    if (!value.is_number_integer() || value.get<int64_t>() < 0 || value.get<int64_t>() > 999)
        refuse(quoted(name) + " must be a whole number from 0 to 999.");
    return int32_t(value.get<int64_t>());
}

int stepIn(const Json& body, const std::string& name) {
    const Json& value = body.at(name);
    // The steps reach as far as the scores do, in both directions; -1 takes a point back.
    if (!value.is_number_integer() || value.get<int64_t>() < -999 || value.get<int64_t>() > 999)
        refuse(quoted(name) + " must be a whole number from -999 to 999.");
    return int(value.get<int64_t>());
}

Json patchBoard(SessionState& app, const Json& body) {
    checkNames(body,
               {"index", "homeName", "awayName", "homeScore", "awayScore", "homeScoreChange", "awayScoreChange",
                "homeColour", "awayColour", "period", "showClock", "shape", "clockSet", "countDown", "clock"},
               nullptr, "a setting of the scoreboard");
    std::optional<size_t> wanted;
    if (body.contains("index")) {
        const Json& value = body.at("index");
        // Lets through neither -1 nor 1.5, so the value can be taken as an index without a further
        // check of its sign.
        if (!value.is_number_unsigned())
            refuse("\"index\" must be the number of a graphic.");
        wanted = value.get<size_t>();
    }
    // Without an index in the request this is the first scoreboard.
    std::optional<size_t> index = boardIndex(app, wanted);
    if (!index)
        refuse(wanted ? "Graphic " + std::to_string(*wanted) + " is no scoreboard."
                      : "There is no scoreboard. Add one in the Graphics panel.",
               404);
    // Changed as a copy that `editBoard` gets only after the last check: a request with a good
    // score and a bad colour changes neither.
    BoardSettings board = app.graphics.contents[*index].board;
    // One moment for the whole request, so that setting, turning round and starting the clock all
    // reckon from the same time.
    double now = nowMs();
    // The Score panel's fields: names of 120 bytes, the period's text of 40.
    if (body.contains("homeName"))
        board.homeName = nameIn(body, "homeName", 120);
    if (body.contains("awayName"))
        board.awayName = nameIn(body, "awayName", 120);
    if (body.contains("period"))
        board.period = nameIn(body, "period", 40);
    if (body.contains("homeColour"))
        board.homeColour = colourIn(body, "homeColour");
    if (body.contains("awayColour"))
        board.awayColour = colourIn(body, "awayColour");
    if (body.contains("homeScore"))
        board.homeScore = scoreIn(body, "homeScore");
    if (body.contains("awayScore"))
        board.awayScore = scoreIn(body, "awayScore");
    // After the plain scores, so a request may have both: with a `homeScore` of 2 and a
    // `homeScoreChange` of 1, the step is applied to the 2.
    if (body.contains("homeScoreChange"))
        changeScore(board.homeScore, stepIn(body, "homeScoreChange"));
    if (body.contains("awayScoreChange"))
        changeScore(board.awayScore, stepIn(body, "awayScoreChange"));
    if (body.contains("showClock"))
        board.showClock = flagIn(body, "showClock");
    if (body.contains("shape")) {
        std::string shape = textIn(body, "shape");
        if (shape != "Bar" && shape != "Panel")
            refuse("\"shape\" must be \"Bar\" or \"Panel\".");
        board.shape = shape == "Panel" ? 1 : 0;
    }
    // The clock's three steps have a fixed order: the time, the direction, then start or stop. One
    // request can thus set 45:00, make it count down and start it, however its names are ordered.
    if (body.contains("clockSet")) {
        double value = parseClock(textIn(body, "clockSet"));
        // A negative value is how `parseClock` reports text it cannot read.
        if (value < 0)
            refuse("\"clockSet\" must be a clock time such as 45:00.");
        setClock(board.clock, value, now);
    }
    if (body.contains("countDown"))
        countDown(board.clock, flagIn(body, "countDown"), now);
    if (body.contains("clock")) {
        std::string step = textIn(body, "clock");
        if (step == "start")
            startClock(board.clock, now);
        else if (step == "stop")
            stopClock(board.clock, now);
        else
            refuse("\"clock\" must be \"start\" or \"stop\".");
    }
    editBoard(app, *index, board);
    // Read back from the session and not from the copy, so the answer shows what `editBoard` left
    // there.
    return boardJson(*index, app.graphics.contents[*index].board);
}

// --- Setups and outputs ---------------------------------------------------

// Setups are opened and saved only in a folder the operator chose: that of
// the setup last opened or saved, or the command line's. A save makes a file
// ending in ".vdt" and replaces only a setup, never another kind of file.

std::string canonicalFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::canonical(folder, error);
    // Empty stands for a folder that does not exist, cannot be resolved or is something else.
    // `remoteSetupPath` refuses on it, and `remoteFolders` leaves it out.
    if (error || !std::filesystem::is_directory(canonical, error))
        return {};
    return canonical.string();
}

std::vector<std::string> remoteFolders(const SessionState& app) {
    std::vector<std::string> folders;
    // Both are stored in canonical form, so the same folder under two spellings is recognised as
    // one and named once in the refusal.
    for (const std::string& folder : {app.remote.windowFolder, app.remote.folder})
        if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    return folders;
}

// Whether the first line of what is at `path` is a setup's header. Opened
// without waiting, so that a pipe or a device put there cannot hold the
// operator's thread.
bool holdsSetup(const std::string& path) {
    int file = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0)
        return false;
    struct stat about {};
    // As long as the header and its line break together. A first line that merely begins with the
    // header fails on the last byte.
    std::string first(std::strlen(setupHeader) + 1, '\0');
    ssize_t got = -1;
    // `fstat` asks about the file that is already open, so the file examined is the one that gets
    // read. Anything but a regular file leaves `got` at -1, and a file that is too short gives
    // fewer bytes; both fail the comparison of sizes.
    if (fstat(file, &about) == 0 && S_ISREG(about.st_mode))
        got = ::read(file, first.data(), first.size());
    ::close(file);
    return got == ssize_t(first.size()) && first == std::string(setupHeader) + "\n";
}

std::string folderRule(const std::vector<std::string>& folders) {
    if (folders.empty())
        return "The remote control opens and saves setups only in a folder chosen on this computer: open or save a "
               "setup in the window first, or start Verdanta with --remote-folder=FOLDER.";
    std::string names;
    for (const std::string& folder : folders)
        names += (names.empty() ? "" : " or ") + folder;
    return "The remote control opens and saves setups only in " + names + ".";
}

// The request's path, or the setup's own without one, once it passes the rule.
std::string remoteSetupPath(const SessionState& app, const Json& body, bool saving) {
    // The setup's own path is only the starting value; it passes the same checks of name and
    // folder as one from the request.
    std::string path = app.setupPath;
    if (body.contains("path")) {
        path = textIn(body, "path");
        if (path.empty() || path[0] != '/')
            refuse(std::string("\"path\" must be the whole path of ") + (saving ? "the" : "a") +
                   " setup file, starting with /.");
    } else if (saving && path.empty()) {
        refuse("\"path\" is needed: this setup has not been saved yet.");
    } else if (path.empty()) {
        refuse("\"path\" must name the setup file to open.");
    }
    std::filesystem::path file(path);
    std::string name = file.filename().string();
    // More than 4 bytes, so that a bare ".vdt" with nothing before the ending is refused while
    // "a.vdt" passes.
    if (saving && (name.size() <= 4 || !name.ends_with(".vdt")))
        refuse("\"path\" must name a setup file whose name ends in .vdt.");
    std::vector<std::string> folders = remoteFolders(app);
    // The folder is resolved before it is compared, so /setups/../other/a.vdt is judged as lying
    // in /other. The comparison is for equality: a folder inside a chosen one does not count as
    // chosen.
    std::string folder = canonicalFolder(file.parent_path());
    if (name.empty() || name == "." || name == ".." || folder.empty() ||
        std::find(folders.begin(), folders.end(), folder) == folders.end())
        refuse(folderRule(folders), 403);
    std::error_code error;
    // Asks about a link itself and not its target. A link that leads nowhere thus counts as there,
    // `holdsSetup` cannot open it, and the save is refused.
    bool there = std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
    if (saving && there && !holdsSetup(path))
        refuse("The file " + path + " is not a Verdanta setup, so the remote control does not replace it.", 409);
    return path;
}

RemoteAnswer openSetupRemotely(SessionState& app, const Json& body) {
    // Asked here because `remoteSetupPath` would otherwise fall back on the present setup's path.
    if (!body.contains("path"))
        refuse("\"path\" must name the setup file to open.");
    std::string path = remoteSetupPath(app, body, false);
    if (setupBusy(app))
        refuse("A setup is being opened or saved. Try again when it has finished.", 409);
    openSetupFile(app, path);
    // Lets `followWindowSetup` recognise the path when it turns up as the setup's, so that an
    // opening from here does not count as the operator's choice of a folder.
    app.remote.opening = path;
    return {202, Json{{"message", "Opening the setup"}}};
}

RemoteAnswer saveSetupRemotely(SessionState& app, const Json& body) {
    std::string path = remoteSetupPath(app, body, true);
    if (setupBusy(app))
        refuse("A setup is being opened or saved. Try again when it has finished.", 409);
    saveSetup(app, path);
    // Marks the path as seen for the same reason: a remote save must not make its folder the
    // window's.
    app.remote.setupPathSeen = app.setupPath;
    return {202, Json{{"message", "Saving the setup"}, {"path", path}}};
}

// The receivers' password that may come with the RTSP server's start, so that
// automation can start it in a program it started itself (the password is
// never saved in a setup). It goes into the panel's field as if typed; no
// answer, event or log line holds it.
std::optional<std::string> receiversPassword(const SessionState& app, const Json& body) {
    if (!body.contains("password"))
        return {};
    std::string password = textIn(body, "password");
    // The cast matters where `char` is signed: the bytes of a letter such as ü are then negative
    // and would be taken for control characters.
    bool typeable = std::all_of(password.begin(), password.end(), [](char c) { return uint8_t(c) >= 0x20; });
    // Strictly shorter than the buffer, which leaves room for the closing zero that
    // `typedOutputSettings` reads up to.
    if (password.empty() || password.size() >= panel::passwordBufferSize || !typeable)
        refuse("\"password\" must be 1 to " + std::to_string(panel::passwordBufferSize - 1) +
               " bytes of text without control characters.");
    if (app.outputPanel.settings.rtspMode != RtspMode::Server)
        refuse("\"password\" is for receivers of the RTSP server, but the Output panel sends RTSP to a server.", 409);
    if (app.streamOutputs[rtspOutput])
        refuse("RTSP is running: stop it before changing the receivers' password.", 409);
    return password;
}

// The output panel's Start and Stop buttons, with their own conditions.
RemoteAnswer outputStep(SessionState& app, const std::string& name, const std::string& step, const Json& body) {
    OutputPanelState& panel = app.outputPanel;
    bool ndi = name == "ndi";
    // For NDI this comes out as `rtspOutput` without meaning it, so the lines below have to ask
    // `ndi` before they use `which`.
    StreamOutputIndex which = name == "srt" ? srtOutput : rtspOutput;
    const char* shown = ndi ? "NDI" : which == srtOutput ? "SRT" : "RTSP";
    // Looked up anew at each call, because a start or a stop replaces the pointer.
    auto running = [&]() -> Output* { return ndi ? app.ndiOutput.get() : app.streamOutputs[which].get(); };
    bool takesPassword = which == rtspOutput && !ndi && step == "start";
    if (takesPassword)
        checkNames(body, {"password"}, nullptr, "taken by this request");
    else
        checkNames(body, {}, nullptr, "taken by this request");
    // Checked before anything is started, and also when RTSP already runs: a start with a password
    // is then refused, while one without is answered with the present status.
    std::optional<std::string> password = takesPassword ? receiversPassword(app, body) : std::nullopt;
    if (step == "stop") {
        // Stopping an output that does not run changes nothing and gets the same answer, so a
        // request may be repeated.
        if (running() && ndi)
            stopNdiOutput(app);
        else if (running())
            stopStreamOutput(app, which);
        return {200, Json{{"running", false}}};
    }
    if (!running()) {
        if (ndi && !panel.ndi.available(nowMs()))
            refuse(ndiMissingHelp, 409);
        // The password is tried in a copy, so that `rtspStartAllowed` takes it into account while
        // a refusal leaves the panel's field as it was.
        OutputSettings settings = panel.settings;
        if (password)
            settings.rtspPassword = *password;
        bool allowed = ndi                  ? ndiStartAllowed(settings)
                       : which == srtOutput ? srtStartAllowed(settings)
                                            : rtspStartAllowed(settings);
        if (!controlBlock(shown, nullptr, allowed, app.statusCopy.hasVideo).enabled)
            refuse(std::string(shown) + " cannot start: it needs video and its settings in the Output panel.", 409);
        if (password) {
            // It goes into the buffer because `startStreamOutput` refills the settings from the
            // buffers and would overwrite it there. The filling supplies the closing zero, which
            // `copy` does not write, and clears the rest of a longer old password.
            panel.rtspPassword.fill(0);
            password->copy(panel.rtspPassword.data(), password->size());
        }
        if (ndi)
            startNdiOutputFromPanel(app);
        else
            startStreamOutput(app, which);
    }
    // May still be null after a start that made no output; the answer is then 200 with `running`
    // false and an empty status.
    Output* output = running();
    return {200, Json{{"running", output != nullptr}, {"status", output ? output->statusText() : std::string()}}};
}

} // namespace

RemoteAnswer applyRemoteCommand(SessionState& app, const std::string& method, const std::string& path,
                                const Json& body) {
    try {
        if (path == "/api/on-air" || path == "/api/off-air") {
            app.scene.onAir = path == "/api/on-air";
            return {200, Json{{"onAir", app.scene.onAir}}};
        }
        if (path == "/api/graphics" && method == "POST")
            return addGraphicRemotely(app, body);
        // The prefix is 14 characters long, so /api/graphics/3 leaves "3".
        if (path.starts_with("/api/graphics/") && method == "PATCH")
            return {200, patchGraphic(app, std::stoul(path.substr(14)), body)};
        if (path == "/api/scoreboard" && method == "PATCH")
            return {200, patchBoard(app, body)};
        if (path == "/api/setup/open")
            return openSetupRemotely(app, body);
        if (path == "/api/setup/save")
            return saveSetupRemotely(app, body);
        if (path.starts_with("/api/outputs/")) {
            // After the 13 characters of the prefix, /api/outputs/srt/start leaves "srt/start",
            // which the slash divides into the output's name and the step.
            std::string rest = path.substr(13);
            size_t slash = rest.find('/');
            return outputStep(app, rest.substr(0, slash), rest.substr(slash + 1), body);
        }
        return remoteError(404, "There is nothing at " + path + ".");
    } catch (const Refusal& refusal) {
        return refusal.answer;
    } catch (const std::exception& failure) {
        // The cause goes to the log and the client gets a general sentence. No `std::exception`
        // leaves this function, so a failed request does not interrupt the operator's frame.
        logLine("remote", path + ": " + failure.what());
        return remoteError(500, "The request could not be carried out.");
    }
}

// --- The operator-frame steps ------------------------------------------------

namespace {

// A setup path that neither a save nor an open of the remote control made
// came from the window (its dialogs, a drop, the command line).
void followWindowSetup(SessionState& app) {
    RemoteControlState& remote = app.remote;
    if (app.setupPath == remote.setupPathSeen)
        return;
    remote.setupPathSeen = app.setupPath;
    // `opening` is emptied by the first change of path, whether it matches or not, so it excuses
    // one change at most. The exchange stands first in the condition for that reason: after the ||
    // it would be skipped for some paths.
    if (app.setupPath == std::exchange(remote.opening, std::string()) || app.setupPath.empty())
        return;
    remote.windowFolder = canonicalFolder(std::filesystem::path(app.setupPath).parent_path());
}

} // namespace

void takeRemoteCommands(SessionState& app) {
    // Before the requests, so that they are judged by the present folder, and also without a
    // server, so that one started later already knows it.
    followWindowSetup(app);
    if (!app.remote.server)
        return;
    for (RemoteCommand& command : app.remote.server->takeCommands()) {
        RemoteAnswer answer = applyRemoteCommand(app, command.method, command.path, command.body);
        // The answer is held back until `publishRemote` has handed over the new state: a client
        // that reads the state right after its answer then finds its change in it. The function
        // moves its answer out when called and is good for one call.
        app.remote.answers.push_back(
            [answer = std::move(answer), reply = std::move(command.answer)]() mutable { reply(std::move(answer)); });
    }
}

void publishRemote(SessionState& app) {
    if (!app.remote.server)
        return;
    app.remote.server->publish(remoteState(app), remoteStatus(app));
    // The list is emptied before the replies run, so each is called once.
    for (auto& answer : std::exchange(app.remote.answers, {}))
        answer();
}

std::optional<int> remoteOption(const std::string& commandLine) {
    // The = belongs to the search, so "--remote-folder=" does not match. Only the first
    // "--remote=" counts.
    size_t at = commandLine.find("--remote=");
    if (at == std::string::npos)
        return {};
    const char* digits = commandLine.c_str() + at + 9;
    char* end = nullptr;
    long port = std::strtol(digits, &end, 10);
    // The number has to end at a space or at the end of the text: "8080" passes, while "8080x",
    // "0", "70000" and an empty value give nothing.
    if (end == digits || (*end != 0 && *end != ' ') || port < 1 || port > 65535)
        return {};
    return int(port);
}

} // namespace vdt
