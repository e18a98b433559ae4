// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The remote control with real clients on loopback: every route through the
// real operator frame, the access key on the network, bodies that are broken
// or too large, fifty clients at once and the events over a real WebSocket.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "frame/log.h"
#include "graphics/scoreboard.h"
#include "http_client.h"
#include "panel_frames.h"
#include "panels/input_panel.h"
#include "panels/output_panel_view.h"
#include "session/command_line.h"
#include "session/remote_control.h"
#include "session/setup_actions.h"
#include "tests/captured_log.h"
#include "tests/outputs/helpers.h"
#include "tests/test_files.h"

using namespace vdt;
using Json = nlohmann::json;

namespace {

// What a request may change, without the clock's moving text.
std::string changeable(OperatorSession& app) {
    Json state = app.remoteState();
    if (state["scoreboard"].is_object())
        state["scoreboard"]["clock"].erase("text");
    return state["graphics"].dump() + state["scoreboard"].dump() + state["onAir"].dump() + state["setup"].dump();
}

class RemoteControl : public ::testing::Test {
protected:
    void SetUp() override { start(RemoteReach::ThisComputer); }

    void start(RemoteReach reach) {
        frames = std::make_unique<PanelFrames>(appView, Tab::Output);
        app.setRemoteAccess(0, reach); // any free port
        app.startRemote();
        ASSERT_TRUE(app.remote().server) << app.remote().problem;
        port = app.remote().server->port();
    }

    // Runs `work` on another thread while the operator frames go on.
    template <typename Work> auto pumping(Work work) {
        auto done = std::async(std::launch::async, work);
        while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            frames->frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
        return done.get();
    }

    HttpAnswer call(HttpRequest request) {
        return pumping([this, request] { return httpCall(port, request); });
    }
    HttpAnswer call(const std::string& method, const std::string& target, const std::string& body = "") {
        return call(HttpRequest{method, target, body, {}, true, {}});
    }

    bool framesUntil(const std::function<bool()>& done) { return frames->framesUntil(done); }

    OperatorSession app;
    OperatorView appView{app};
    std::unique_ptr<PanelFrames> frames;
    int port = 0;
};

struct RouteCase {
    const char* method;
    const char* target;
    const char* body;
    int status;
    const char* says; // in the answer's body
};

TEST_F(RemoteControl, EveryRouteAnswersAndChangesOnlyWhatItShould) {
    const RouteCase cases[] = {
        {"GET", "/api/status", "", 200, "\"onAir\":true"},
        {"GET", "/api/graphics", "", 200, "Sample logo"},
        {"GET", "/", "", 200, "<title>Verdanta remote</title>"},
        {"POST", "/api/off-air", "", 200, "\"onAir\":false"},
        {"POST", "/api/on-air", "{}", 200, "\"onAir\":true"},
        {"PATCH", "/api/graphics/0", R"({"width": 12.5, "turn": -30, "look": {"strength": 0.5}})", 200,
         "\"width\":12.5"},
        {"PATCH", "/api/graphics/0", R"({"width": 1000})", 400, "\"width\\\" must be from 0.05 to 500."},
        {"PATCH", "/api/graphics/0", R"({"width": "wide"})", 400, "\"width\\\" must be a number."},
        {"PATCH", "/api/graphics/0", R"({"height": 2})", 400, "\"height\\\" is not a setting of a graphic."},
        {"PATCH", "/api/graphics/0", R"({"look": {"strength": 2}})", 400, "\"strength\\\" must be from 0 to 1."},
        {"PATCH", "/api/graphics/0", R"({"screenWidth": 0.5})", 400, "is not offered for this graphic"},
        {"PATCH", "/api/graphics/0", R"({"placement": "floating"})", 400, "\"placement\\\" must be"},
        // A valid width with a wrong look changes nothing at all.
        {"PATCH", "/api/graphics/0", R"({"width": 20, "look": {"hue": 500}})", 400,
         "\"hue\\\" must be from -180 to 180."},
        {"PATCH", "/api/graphics/0", R"({"placement": "standing", "shadow": 0.25})", 200, "\"placement\":\"standing\""},
        {"PATCH", "/api/graphics/0", R"({"placement": "screen", "screenWidth": 0.5, "corner": "topLeft"})", 200,
         "\"placement\":\"screen\""},
        {"PATCH", "/api/graphics/0", R"({"shown": false})", 200, "\"shown\":false"},
        {"PATCH", "/api/graphics/0", R"({"shown": "no"})", 400, "\"shown\\\" must be true or false."},
        {"PATCH", "/api/graphics/7", "{}", 404, "There is no graphic 7."},
        {"PATCH", "/api/graphics/first", "{}", 404, "There is nothing at /api/graphics/first."},
        {"GET", "/api/graphics/0", "", 405, "takes PATCH, not GET"},
        {"PATCH", "/api/scoreboard", R"({"homeScore": 1})", 404, "There is no scoreboard."},
        {"GET", "/api/scoreboard", "", 404, "There is no scoreboard."},
        {"POST", "/api/graphics", R"({"add": "picture"})", 400, "\"add\\\" must be \\\"scoreboard\\\"."},
        {"POST", "/api/graphics", R"({"add": "scoreboard"})", 201, "\"scoreboard\":true"},
        {"PATCH", "/api/scoreboard", R"({"homeScore": 2, "homeName": "CITY", "homeColour": "#112233"})", 200,
         "\"homeName\":\"CITY\""},
        {"PATCH", "/api/scoreboard", R"({"homeScoreChange": 1, "awayScoreChange": -1})", 200, "\"homeScore\":3"},
        {"PATCH", "/api/scoreboard", R"({"homeScore": 1000})", 400, "from 0 to 999"},
        {"PATCH", "/api/scoreboard", R"({"homeScore": 1.5})", 400, "from 0 to 999"},
        {"PATCH", "/api/scoreboard", R"({"awayColour": "red"})", 400, "\"awayColour\\\" must be a colour"},
        {"PATCH", "/api/scoreboard", R"({"clockSet": "soon"})", 400, "\"clockSet\\\" must be a clock time"},
        {"PATCH", "/api/scoreboard", R"({"clock": "pause"})", 400, "\"clock\\\" must be \\\"start\\\" or"},
        {"PATCH", "/api/scoreboard", R"({"clockSet": "44:50", "clock": "start"})", 200, "\"running\":true"},
        {"PATCH", "/api/scoreboard", R"({"clock": "stop", "countDown": true, "shape": "Panel"})", 200,
         "\"shape\":\"Panel\""},
        {"PATCH", "/api/scoreboard", R"({"index": 0})", 404, "Graphic 0 is no scoreboard."},
        {"POST", "/api/setup/save", "{}", 400, "\"path\\\" is needed"},
        {"POST", "/api/setup/open", R"({"path": "relative.vdt"})", 400, "starting with /"},
        {"POST", "/api/setup/open", "{}", 400, "\"path\\\" must name the setup file"},
        {"POST", "/api/outputs/ndi/start", "", 409, "NDI"},
        {"POST", "/api/outputs/srt/start", "", 409, "SRT cannot start"},
        {"POST", "/api/outputs/rtsp/stop", "", 200, "\"running\":false"},
        {"POST", "/api/outputs/rtsp/start", R"({"password": 4712})", 400, "\"password\\\" must be text."},
        {"POST", "/api/outputs/rtsp/start", R"({"password": ""})", 400, "must be 1 to 127 bytes"},
        {"POST", "/api/outputs/rtsp/start", R"({"password": "two\nlines"})", 400, "without control characters"},
        // Refused for want of video, the start takes no password either.
        {"POST", "/api/outputs/rtsp/start", R"({"password": "corner flag"})", 409, "RTSP cannot start"},
        {"POST", "/api/outputs/srt/start", R"({"password": "corner flag"})", 400,
         "\"password\\\" is not taken by this request."},
        {"POST", "/api/outputs/rtsp/stop", R"({"password": "corner flag"})", 400, "is not taken by this request"},
        {"POST", "/api/outputs/hdmi/start", "", 404, "There is nothing at"},
        {"DELETE", "/api/on-air", "", 405, "takes POST, not DELETE"},
        {"PUT", "/", "", 405, "takes GET"},
        {"GET", "/api/events", "", 400, "Connect to /api/events with a WebSocket."},
        {"POST", "/api/on-air", "{not json", 400, "The body is not valid JSON."},
        {"POST", "/api/on-air", "[1, 2]", 400, "The body must be a JSON object."},
    };
    for (const RouteCase& c : cases) {
        std::string before = changeable(app);
        HttpAnswer answer = call(c.method, c.target, c.body);
        EXPECT_EQ(answer.status, c.status) << c.method << " " << c.target << " " << c.body << ": " << answer.body;
        EXPECT_NE(answer.body.find(c.says), std::string::npos)
            << c.method << " " << c.target << " " << c.body << ": " << answer.body;
        if (c.status >= 400) {
            EXPECT_EQ(changeable(app), before) << c.method << " " << c.target << " " << c.body;
        }
        if (c.status < 300 && std::string(c.target) != "/") {
            EXPECT_TRUE(answer.json().is_object() || answer.json().is_array()) << answer.body;
        }
    }
    // The window's own state is what the answers said.
    EXPECT_TRUE(app.scene().onAir);
    ASSERT_EQ(app.scene().graphics.size(), 2u);
    EXPECT_FALSE(app.scene().graphics[0].shown);
    EXPECT_TRUE(app.scene().graphics[0].onScreen);
    EXPECT_FLOAT_EQ(app.scene().graphics[0].screenWidth, 0.5f);
    EXPECT_FLOAT_EQ(app.scene().graphics[0].width, 12.5f);
    EXPECT_FLOAT_EQ(app.scene().graphics[0].look.strength, 0.5f);
    const BoardSettings& board = app.graphics().contents[1].board;
    EXPECT_EQ(board.homeName, "CITY");
    EXPECT_EQ(board.homeScore, 3);
    EXPECT_EQ(board.awayScore, 0) << "a step below 0 stays at 0, as the panel's - does";
    EXPECT_EQ(board.homeColour, 0x112233u);
    EXPECT_FALSE(board.clock.running);
    EXPECT_TRUE(board.clock.countDown);
    EXPECT_EQ(board.shape, 1);
    EXPECT_EQ(clockText(board.clock, nowMs()).substr(0, 3), "44:");
    EXPECT_STREQ(app.outputPanel().rtspPassword.data(), "") << "no refused request set the receivers' password";
}

TEST_F(RemoteControl, SavesAndOpensSetupsInTheBackground) {
    test::TempFolder files("remote-setup");
    std::string folder = files.path.string();
    app.applyStartRequest(parseCommandLine("--remote-folder=" + folder));
    ASSERT_EQ(call("POST", "/api/graphics", R"({"add": "scoreboard"})").status, 201);
    ASSERT_EQ(call("PATCH", "/api/scoreboard", R"({"awayName": "TOWN"})").status, 200);
    HttpAnswer saved = call("POST", "/api/setup/save", Json{{"path", folder + "/match.vdt"}}.dump());
    ASSERT_EQ(saved.status, 202) << saved.body;
    EXPECT_EQ(saved.json()["path"], folder + "/match.vdt");
    framesUntil([&] { return !app.setupBusy(); });
    ASSERT_TRUE(std::filesystem::exists(folder + "/match.vdt"));

    ASSERT_EQ(call("PATCH", "/api/scoreboard", R"({"awayName": "VILLAGE"})").status, 200);
    HttpAnswer opened = call("POST", "/api/setup/open", Json{{"path", folder + "/match.vdt"}}.dump());
    ASSERT_EQ(opened.status, 202) << opened.body;
    framesUntil([&] { return !app.setupBusy(); });
    HttpAnswer board = call("GET", "/api/scoreboard");
    EXPECT_EQ(board.json()["awayName"], "TOWN") << board.body;
    EXPECT_EQ(call("POST", "/api/setup/save", "{}").status, 202) << "saves again under the opened name";
    framesUntil([&] { return !app.setupBusy(); });
}

// The remote control writes only setups, only in a folder the operator chose
// (that of the setup last saved or opened in the window, or the command
// line's), and replaces only a setup; its opens keep to the same folders.
TEST_F(RemoteControl, OpensAndSavesSetupsOnlyInAFolderTheOperatorChose) {
    test::TempFolder chosen("remote-chosen"), other("remote-other"), given("remote-given");
    const std::string here = chosen.path.string(), there = other.path.string();
    chosen.write("notes.vdt", "Shopping list\n");
    chosen.write(".bashrc", "echo hello\n");
    other.write(".profile", "echo hello\n");
    ASSERT_EQ(mkfifo(chosen.pathOf("pipe.vdt").c_str(), 0600), 0);
    std::filesystem::create_directory(chosen.pathOf("folder.vdt"));
    std::filesystem::create_symlink(other.pathOf(".profile"), chosen.pathOf("link.vdt"));
    auto request = [](const std::string& path) { return Json{{"path", path}}.dump(); };

    const char* noFolder = "open or save a setup in the window first, or start Verdanta with --remote-folder=";
    EXPECT_EQ(call("POST", "/api/setup/save", request(here + "/match.vdt")).json()["error"],
              "The remote control opens and saves setups only in a folder chosen on this computer: " +
                  std::string(noFolder) + "FOLDER.");
    EXPECT_EQ(call("POST", "/api/setup/open", request(here + "/notes.vdt")).status, 403);

    app.saveSetup(chosen.pathOf("window.vdt")); // the operator saves here in the window
    framesUntil([&] { return !app.setupBusy(); });
    ASSERT_TRUE(std::filesystem::exists(chosen.pathOf("window.vdt")));
    struct Case {
        const char* route;
        std::string path;
        int status;
        std::string says;
    };
    const std::string onlyHere =
        "The remote control opens and saves setups only in " + std::filesystem::canonical(chosen.path).string() + ".";
    const Case cases[] = {
        {"save", here + "/.bashrc", 400, "must name a setup file whose name ends in .vdt."},
        {"save", here + "/match", 400, "ends in .vdt"},
        {"save", here + "/.vdt", 400, "ends in .vdt"},
        {"save", there + "/match.vdt", 403, onlyHere},
        {"save", here + "/../" + other.path.filename().string() + "/match.vdt", 403, onlyHere},
        {"save", here + "/missing/match.vdt", 403, onlyHere},
        {"save", here + "/notes.vdt", 409, "is not a Verdanta setup, so the remote control does not replace it."},
        {"save", here + "/pipe.vdt", 409, "is not a Verdanta setup"},
        {"save", here + "/folder.vdt", 409, "is not a Verdanta setup"},
        {"save", here + "/link.vdt", 409, "is not a Verdanta setup"},
        {"open", there + "/.profile", 403, onlyHere},
        {"open", here + "/../" + other.path.filename().string() + "/.profile", 403, onlyHere},
        {"open", "/etc/passwd", 403, onlyHere},
    };
    for (const Case& c : cases) {
        std::string before = changeable(app);
        HttpAnswer answer = call("POST", std::string("/api/setup/") + c.route, request(c.path));
        EXPECT_EQ(answer.status, c.status) << c.route << " " << c.path << ": " << answer.body;
        EXPECT_NE(answer.body.find(c.says), std::string::npos) << c.route << " " << c.path << ": " << answer.body;
        EXPECT_EQ(changeable(app), before) << c.route << " " << c.path;
        EXPECT_FALSE(app.setupBusy()) << c.route << " " << c.path;
    }
    EXPECT_EQ(test::fileText(chosen.pathOf("notes.vdt")), "Shopping list\n");
    EXPECT_EQ(test::fileText(chosen.pathOf(".bashrc")), "echo hello\n");
    EXPECT_EQ(test::fileText(other.pathOf(".profile")), "echo hello\n");
    EXPECT_FALSE(std::filesystem::exists(other.pathOf("match.vdt")));

    // A new setup and one over a setup are saved; the command line's folder is
    // the remote control's too.
    app.applyStartRequest(parseCommandLine("--remote-folder=" + given.path.string()));
    for (const std::string& path : {here + "/match.vdt", here + "/window.vdt", given.pathOf("given.vdt")}) {
        HttpAnswer answer = call("POST", "/api/setup/save", request(path));
        EXPECT_EQ(answer.status, 202) << path << ": " << answer.body;
        framesUntil([&] { return !app.setupBusy(); });
        EXPECT_TRUE(test::fileText(path).starts_with("Verdanta setup 1\n")) << path;
    }
    HttpAnswer opened = call("POST", "/api/setup/open", request(here + "/match.vdt"));
    EXPECT_EQ(opened.status, 202) << opened.body;
    framesUntil([&] { return !app.setupBusy(); });
    EXPECT_EQ(app.setupPath(), here + "/match.vdt");
}

// A body nested past what a copy of it survives is refused before it is
// built; the program goes on answering.
TEST_F(RemoteControl, RefusesDeeplyNestedBodiesAndLives) {
    struct Case {
        size_t depth;
        const char* says;
    };
    for (const Case& c : {Case{8, "\"look\\\" must be an object."}, Case{150'000, "nests deeper than 16 levels"}}) {
        std::string body = "{\"look\": " + std::string(c.depth, '[') + std::string(c.depth, ']') + "}";
        HttpAnswer answer = call("PATCH", "/api/graphics/0", body);
        EXPECT_EQ(answer.status, 400) << c.depth;
        EXPECT_NE(answer.body.find(c.says), std::string::npos) << c.depth << ": " << answer.body;
    }
    EXPECT_EQ(call("GET", "/api/status").status, 200);
}

// Automation that started the program starts the RTSP server with the
// receivers' password, which a real receiver then needs, and which no answer,
// state, status or log line holds.
TEST_F(RemoteControl, StartsTheRtspServerWithAPasswordOnlyReceiversLearn) {
    const std::string password = "corner flag 4712";
    test::CapturedLog log;
    OutputSettings outputs = typedOutputSettings(app.outputPanel());
    outputs.rtspPort = test::freePort(false);
    app.changeOutputSettings(outputs);
    app.startInput(demoChoice());
    framesUntil([&] { return app.status().hasVideo; });
    ASSERT_TRUE(app.status().hasVideo);
    std::string bodies;
    HttpAnswer started = call("POST", "/api/outputs/rtsp/start", Json{{"password", password}}.dump());
    ASSERT_EQ(started.status, 200) << started.body;
    EXPECT_TRUE(started.json()["running"]);
    EXPECT_STREQ(app.outputPanel().rtspPassword.data(), password.c_str()) << "the window's field shows what was set";
    HttpAnswer again = call("POST", "/api/outputs/rtsp/start", R"({"password": "another one"})");
    EXPECT_EQ(again.status, 409) << again.body;
    EXPECT_STREQ(app.outputPanel().rtspPassword.data(), password.c_str());
    framesUntil([&] { return app.streamOutput(rtspOutput)->statusText().starts_with("Ready for receivers"); });

    std::string url =
        "rtsp://verdanta:corner%20flag%204712@127.0.0.1:" + std::to_string(app.outputPanel().settings.rtspPort) +
        "/live";
    test::TempFile pictures(".yuv");
    test::Process reader(test::ffmpegReader(url, 3, pictures.path, {"-rtsp_transport", "tcp"}));
    EXPECT_EQ(pumping([&] { return reader.wait(60); }), 0) << reader.output();
    EXPECT_EQ(test::readRawFrames(pictures.path, 1280, 720).size(), 3u);

    for (const char* target : {"/api/status", "/api/graphics"})
        bodies += call("GET", target).body;
    bodies += started.body + again.body + app.remoteState().dump() + app.remoteStatus().dump();
    EXPECT_EQ(call("POST", "/api/outputs/rtsp/stop").status, 200);
    EXPECT_FALSE(app.streamOutput(rtspOutput));
    std::string logged = log.text();
    for (const std::string& secret : {password, std::string("corner%20flag%204712")}) {
        EXPECT_EQ(bodies.find(secret), std::string::npos) << bodies;
        EXPECT_EQ(logged.find(secret), std::string::npos) << logged;
    }
}

TEST_F(RemoteControl, RefusesBodiesTooLargeAndRequestsNamingAnotherHost) {
    std::string large(remoteBodyLimit + 1, ' ');
    HttpAnswer answer = call("PATCH", "/api/scoreboard", large);
    EXPECT_EQ(answer.status, 413);
    EXPECT_EQ(answer.json()["error"], "The body is larger than 1 MiB.");

    HttpAnswer plain = call(HttpRequest{"POST", "/api/off-air", "{}", {{"Content-Type", "text/plain"}}, false, {}});
    EXPECT_EQ(plain.status, 415) << "a form of another page cannot post here";
    HttpAnswer elsewhere = call(HttpRequest{"POST", "/api/off-air", "", {}, true, "attacker.example:8750"});
    EXPECT_EQ(elsewhere.status, 403);
    EXPECT_TRUE(app.scene().onAir);
}

TEST_F(RemoteControl, FiftyClientsAtOnceAreEachAnsweredOnce) {
    ASSERT_EQ(call("POST", "/api/graphics", R"({"add": "scoreboard"})").status, 201);
    auto answers = pumping([this] {
        std::vector<std::future<std::pair<int, int>>> clients;
        for (int i = 0; i < 50; i++)
            clients.push_back(std::async(std::launch::async, [this] {
                int status = httpCall(port, {"GET", "/api/status", "", {}, true, {}}).status;
                int changed =
                    httpCall(port, {"PATCH", "/api/scoreboard", R"({"homeScoreChange": 1})", {}, true, {}}).status;
                return std::pair{status, changed};
            }));
        std::vector<std::pair<int, int>> all;
        for (auto& client : clients)
            all.push_back(client.get());
        return all;
    });
    for (auto [status, changed] : answers) {
        EXPECT_EQ(status, 200);
        EXPECT_EQ(changed, 200);
    }
    EXPECT_EQ(app.graphics().contents[1].board.homeScore, 50);
}

TEST_F(RemoteControl, EventsFollowAChangeMadeInTheWindowAndTheStatusEverySecond) {
    app.showTab(Tab::Graphic);
    frames->frame();
    std::string command = std::string(VDT_PYTHON) + " " + VDT_REMOTE_EVENTS + " " + std::to_string(port);
    auto follower = std::async(std::launch::async, [command] {
        std::string output;
        FILE* pipe = popen(command.c_str(), "r");
        char line[256];
        while (pipe && std::fgets(line, sizeof line, pipe))
            output += line;
        if (pipe)
            pclose(pipe);
        return output;
    });
    framesUntil([&] { return app.remote().server->eventClients() > 0; });
    ASSERT_EQ(app.remote().server->eventClients(), 1u);
    frames->press(frames->rowId(0, "##on")); // the list's checkbox, as a click would
    EXPECT_FALSE(app.scene().graphics[0].shown);
    while (follower.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        frames->frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::string output = follower.get();
    EXPECT_NE(output.find("hidden"), std::string::npos) << output;
    EXPECT_NE(output.find("status 2"), std::string::npos) << output;
}

// The engine's finished frames, as an output takes them, with where two
// screen areas stand in each.
class FinishedFrames {
public:
    struct Area {
        double x = 0, y = 0, halfWidth = 0, halfHeight = 0; // fractions of the picture
    };
    struct Seen {
        double takenMs;
        std::vector<cv::Mat> areas;
    };

    explicit FinishedFrames(std::vector<Area> areas) : areas(std::move(areas)) {
        thread = std::jthread([this](std::stop_token stop) {
            while (!stop.stop_requested())
                if (FramePtr frame = slot->take(nowMs() + 50))
                    keep(*frame);
        });
    }

    std::shared_ptr<FrameSlot> slot = std::make_shared<FrameSlot>();

    std::vector<Seen> seen() {
        std::lock_guard lock(mutex);
        return frames;
    }

    // How far a frame's area has gone from `from` towards `to`: its change
    // projected on the whole change. A fade's first step shows as its share of
    // the fade even over a pitch that moves beneath, since the moving grass
    // hardly resembles the pattern of the board's own change.
    static double progress(const cv::Mat& frame, const cv::Mat& from, const cv::Mat& to) {
        cv::Mat change, moved;
        cv::subtract(to, from, change, cv::noArray(), CV_32F);
        cv::subtract(frame, from, moved, cv::noArray(), CV_32F);
        double whole = change.dot(change);
        return whole > 0 ? moved.dot(change) / whole : 0;
    }

    // Of the frames taken after `answeredMs`, the first (1, 2, ...) that has
    // gone clearly further from the last frame before it towards the last frame
    // of all (the change settled) than the frames before did.
    int framesUntilChange(double answeredMs, size_t area) {
        std::vector<Seen> all = seen();
        std::vector<const Seen*> before, after;
        for (const Seen& s : all)
            (s.takenMs <= answeredMs ? before : after).push_back(&s);
        if (before.size() < 4 || after.empty())
            return -1;
        const cv::Mat& from = before.back()->areas[area];
        const cv::Mat& to = all.back().areas[area];
        double noise = 0;
        for (size_t i = before.size() - 4; i + 1 < before.size(); i++)
            noise = std::max(noise, std::abs(progress(before[i]->areas[area], from, to)));
        for (size_t i = 0; i < after.size(); i++)
            if (progress(after[i]->areas[area], from, to) > std::max(0.05, 3 * noise))
                return int(i + 1);
        return 0;
    }

    // For a look at a run: each frame's time after `answeredMs` and progress.
    void show(const char* step, double answeredMs, size_t area) {
        std::vector<Seen> all = seen();
        const cv::Mat* from = nullptr;
        for (const Seen& s : all)
            if (s.takenMs <= answeredMs)
                from = &s.areas[area];
        for (const Seen& s : all)
            if (from)
                std::printf("%s %.0f %.3f\n", step, s.takenMs - answeredMs,
                            progress(s.areas[area], *from, all.back().areas[area]));
    }

private:
    void keep(const VideoFrame& frame) {
        cv::Mat luma = lumaOf(frame);
        Seen s{nowMs(), {}};
        for (const Area& a : areas) {
            cv::Rect rect(int((a.x - a.halfWidth) * luma.cols), int((a.y - a.halfHeight) * luma.rows),
                          std::max(1, int(2 * a.halfWidth * luma.cols)),
                          std::max(1, int(2 * a.halfHeight * luma.rows)));
            s.areas.push_back(luma(rect & cv::Rect(0, 0, luma.cols, luma.rows)).clone());
        }
        std::lock_guard lock(mutex);
        frames.push_back(std::move(s));
    }

    std::vector<Area> areas;
    std::mutex mutex;
    std::vector<Seen> frames; // under mutex
    std::jthread thread;      // last: it stops before the rest goes
};

// The answer leaves once the operator's frame has handed its settings to the
// engine, which takes them with its next frame: the change is in the first or
// second finished frame after the answer.
TEST_F(RemoteControl, FinishedFramesShowEachChangeWithinTwoFramesOfTheAnswer) {
    app.startInput(demoChoice());
    framesUntil([&] { return app.status().hasVideo; });
    ASSERT_TRUE(app.status().hasVideo);
    ASSERT_EQ(call("POST", "/api/graphics", R"({"add": "scoreboard"})").status, 201);
    ASSERT_EQ(call("PATCH", "/api/scoreboard", R"({"clock": "stop"})").status, 200);
    HttpAnswer logo = call("PATCH", "/api/graphics/0", R"({"placement": "screen", "corner": "topLeft"})");
    ASSERT_EQ(logo.status, 200) << logo.body;
    HttpAnswer board = call("PATCH", "/api/graphics/1", R"({"corner": "bottomRight"})");
    ASSERT_EQ(board.status, 200) << board.body;
    Json l = logo.json(), b = board.json();
    double boardHalf = b["screenWidth"].get<double>() / 2;
    FinishedFrames finished(
        {{l["screenX"], l["screenY"], 0.01, 0.015}, {b["screenX"], b["screenY"], boardHalf * 0.9, 0.02}});
    app.engine().setOutputs({finished.slot});
    // The board still changes for a few frames after its move into the corner:
    // the first step watches it only once it has settled.
    framesUntil([&] { return finished.seen().size() >= 40; });

    struct Step {
        const char* method;
        const char* target;
        const char* body;
        size_t area;
    };
    // The board stands over the moving pitch in full; the logo lets some of it
    // through, so both fades are watched on the board.
    for (const Step& step : {Step{"POST", "/api/off-air", "", 1}, Step{"POST", "/api/on-air", "", 1},
                             Step{"PATCH", "/api/scoreboard", R"({"homeScoreChange": 1})", 1}}) {
        size_t before = finished.seen().size();
        HttpAnswer answer = call(step.method, step.target, step.body);
        double answered = answer.doneMs;
        ASSERT_EQ(answer.status, 200) << answer.body;
        // Enough frames for the fade to end before the next step looks at what moves.
        framesUntil([&] { return finished.seen().size() >= before + 16; });
        int frames = finished.framesUntilChange(answered, step.area);
        if (std::getenv("VDT_SHOW_AREAS"))
            finished.show(step.target, answered, step.area);
        EXPECT_GE(frames, 1) << step.target << " " << step.body;
        EXPECT_LE(frames, 2) << step.target << " " << step.body;
    }
}

// A script of the browser folder run by node with the server's port, its
// output gathered while the operator frames go on.
class BrowserScript {
public:
    BrowserScript(const std::string& script, int port) {
        std::string command = "cd '" + folder() + "' && node " + script + " " + std::to_string(port) + " 2>&1";
        run = std::async(std::launch::async, [this, command] {
            FILE* pipe = popen(command.c_str(), "r");
            char line[512];
            while (pipe && std::fgets(line, sizeof line, pipe)) {
                std::lock_guard lock(mutex);
                text += line;
            }
            return pipe ? pclose(pipe) : -1;
        });
    }
    static std::string folder() { return VDT_BROWSER_TEST; }
    static bool missing() {
        return !std::filesystem::exists("/usr/bin/chromium") ||
               !std::filesystem::exists(folder() + "/node_modules/puppeteer-core");
    }
    bool said(const char* word) {
        std::lock_guard lock(mutex);
        return text.find(word) != std::string::npos;
    }
    bool ended() { return run.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }
    int code() { return run.get(); }
    std::string output() {
        std::lock_guard lock(mutex);
        return text;
    }

private:
    std::mutex mutex;
    std::string text; // under mutex
    std::future<int> run;
};

// The page in a real browser: Debian's chromium, headless, driven by
// puppeteer-core from the tests' own npm folder.
TEST_F(RemoteControl, ThePageInABrowserChangesTheScoreAndFollowsTheWindow) {
    if (BrowserScript::missing())
        GTEST_SKIP() << "chromium or puppeteer-core is missing: scripts/install-deps.sh installs them";
    ASSERT_EQ(call("POST", "/api/graphics", R"({"add": "scoreboard"})").status, 201);
    app.showTab(Tab::Graphic);
    BrowserScript browser("page_test.js", port);
    framesUntil([&] { return browser.said("clicked") || browser.ended(); });
    EXPECT_EQ(app.graphics().contents[1].board.homeScore, 1) << browser.output();
    EXPECT_TRUE(app.scene().onAir) << "off and on again";
    EXPECT_TRUE(app.graphics().contents[1].board.clock.running);
    frames->press(frames->rowId(0, "##on")); // the logo hidden in the window
    framesUntil([&] { return browser.ended(); });
    EXPECT_EQ(browser.code(), 0) << browser.output();
    EXPECT_TRUE(browser.said("followed")) << browser.output();
}

// The page between it and the program goes through a proxy that closes, holds
// or breaks the connections: the table of cases is in connection_test.js.
TEST_F(RemoteControl, ThePageShowsALostConnectionAndFailedRequestsAndKeepsTheFocus) {
    if (BrowserScript::missing())
        GTEST_SKIP() << "chromium or puppeteer-core is missing: scripts/install-deps.sh installs them";
    ASSERT_EQ(call("POST", "/api/graphics", R"({"add": "scoreboard"})").status, 201);
    BrowserScript browser("connection_test.js", port);
    bool stopped = false;
    frames->framesUntil(
        [&] {
            if (!stopped && browser.said("stop the operator's thread")) {
                stopped = true;
                std::this_thread::sleep_for(std::chrono::seconds(8));
            }
            return browser.ended();
        },
        240);
    ASSERT_TRUE(browser.ended());
    EXPECT_EQ(browser.code(), 0) << browser.output();
    EXPECT_TRUE(browser.said("passed")) << browser.output();
    EXPECT_TRUE(app.scene().onAir) << "the page put the graphics back on air";
    EXPECT_EQ(app.graphics().contents[1].board.homeScore, 0) << "a request that did not reach it changed nothing";
}

class RemoteOnTheNetwork : public RemoteControl {
protected:
    void SetUp() override { start(RemoteReach::Network); }
    HttpAnswer withKey(const std::string& key, const std::string& target = "/api/status") {
        return call(HttpRequest{"GET", target, "", {{"Authorization", "Bearer " + key}}, true, {}});
    }
};

TEST_F(RemoteOnTheNetwork, EveryRequestNeedsTheKeyAndWrongKeysWaitAndAreCounted) {
    std::string key = app.remote().key;
    ASSERT_EQ(key.size(), 64u);
    EXPECT_TRUE(app.remote().keyShown);

    HttpAnswer none = call("GET", "/api/status");
    EXPECT_EQ(none.status, 401);
    EXPECT_GE(none.ms, 900) << "refusals wait";
    EXPECT_EQ(call("POST", "/api/off-air").status, 401);
    EXPECT_TRUE(app.scene().onAir);
    std::string wrong = key;
    wrong[63] = wrong[63] == 'a' ? 'b' : 'a';
    EXPECT_EQ(withKey(wrong).status, 401);
    EXPECT_EQ(withKey(key.substr(0, 32)).status, 401);
    EXPECT_EQ(app.remote().server->wrongKeys(), 2u);
    EXPECT_EQ(withKey(key).status, 200);
    EXPECT_EQ(call("GET", "/").status, 200) << "the page itself asks for the key";

    HttpAnswer badLogin = call("POST", "/api/login", Json{{"key", wrong}}.dump());
    EXPECT_EQ(badLogin.status, 401);
    EXPECT_EQ(app.remote().server->wrongKeys(), 3u);
    HttpAnswer login = call("POST", "/api/login", Json{{"key", key}}.dump());
    ASSERT_EQ(login.status, 200);
    std::string cookie = login.header("Set-Cookie");
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos) << cookie;
    EXPECT_EQ(cookie.find(key), std::string::npos) << "the cookie is no copy of the key";
    std::string session = cookie.substr(0, cookie.find(';'));
    HttpAnswer off = call(HttpRequest{"POST", "/api/off-air", "", {{"Cookie", session}}, true, {}});
    EXPECT_EQ(off.status, 200);
    EXPECT_FALSE(app.scene().onAir);

    app.renewRemoteKey();
    port = app.remote().server->port();
    EXPECT_NE(app.remote().key, key);
    EXPECT_EQ(withKey(key).status, 401) << "a renewed key turns the old one away";
    EXPECT_EQ(call(HttpRequest{"GET", "/api/status", "", {{"Cookie", session}}, true, {}}).status, 401);
    EXPECT_EQ(withKey(app.remote().key).status, 200);
}

TEST(RemoteOption, TakesAPortFromTheCommandLine) {
    EXPECT_EQ(remoteOption("--demo --remote=8750"), 8750);
    EXPECT_EQ(remoteOption("--remote=8750 --demo"), 8750);
    EXPECT_EQ(remoteOption("--demo"), std::nullopt);
    EXPECT_EQ(remoteOption("--remote=port"), std::nullopt);
    EXPECT_EQ(remoteOption("--remote=70000"), std::nullopt);
}

TEST(RemoteKey, KeysAreFreshAndComparedWhole) {
    std::string a = newAccessKey(), b = newAccessKey();
    EXPECT_EQ(a.size(), 64u);
    EXPECT_NE(a, b);
    EXPECT_TRUE(sameKey(a, a));
    EXPECT_FALSE(sameKey(a, b));
    EXPECT_FALSE(sameKey(a + "0", a));
    EXPECT_FALSE(sameKey("", ""));
}

} // namespace
