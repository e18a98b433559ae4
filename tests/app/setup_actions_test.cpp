// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Opening and saving setups from the operator's side, with the real engine on
// the demo pitch: a saved setup comes back in a fresh session with its graphics
// and finds its field again; the input is kept, replaced or left waiting for
// a password; a damaged file changes nothing.
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "session/command_line.h"
#include "session/input_choices.h"
#include "session/session_state.h"
#include "session/setup_actions.h"
#include "tests/engine_wait.h"
#include "tests/graphics/test_folder.h"

namespace vdt {
namespace {

// One operator frame without a window, as far as setups are concerned.
void operatorPass(SessionState& app) {
    // The pass works from one copy of the engine's status, so the generation compared below and
    // the one recorded are the same number even if the engine moves on meanwhile.
    app.statusCopy = app.pipeline.readStatus();
    takeSetupResults(app);
    followOpenedViews(app);
    // A new generation counts as seen only while no opened setup waits for its views. During that
    // wait the difference is left standing, as followOpenedViews still has to deal with it.
    if (app.statusCopy.generation != app.scene.generationSeen && !app.openedWaiting)
        app.scene.generationSeen = app.statusCopy.generation;
    // Pushed last, so that whatever the steps above changed in the scene reaches the engine in the
    // same pass.
    app.pipeline.pushSettings(app.scene);
}

// Passes until `done` holds or `timeoutMs` has gone.
bool passUntil(SessionState& app, const std::function<bool()>& done, double timeoutMs = 30000) {
    // A pass is made before each look at `done`, so the condition judges fresh results. A timeout
    // of zero or less makes no pass at all and returns false.
    double end = nowMs() + timeoutMs;
    while (nowMs() < end) {
        operatorPass(app);
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Busy covers more than a running save or open: an unanswered question about replacing a file
// counts too, so waiting for idle with one pending would run until the timeout.
bool idle(const SessionState& app) {
    return !setupBusy(app);
}

// The field width of 33 and the name "Opened logo" are the marks by which the tests tell that a
// file's contents really arrived in the session.
vdt::Setup setupWithInput(InputChoice input) {
    vdt::Setup setup;
    setup.scene.fieldWidth = 33;
    GraphicContent content;
    content.name = "Opened logo";
    content.picture = cv::Mat(20, 30, CV_8UC4, cv::Scalar(1, 2, 3, 255));
    setup.contents.push_back(content);
    setup.inputChoice = input;
    setup.outputSettings.srtAddress = "srt://192.0.2.1:9000?latency=300";
    setup.outputSettings.rtspAddress = "rtsp://192.0.2.2:8554/live";
    return setup;
}

class SetupActions : public TestFolder {};

// Two sessions in turn: the first saves and ends with its block, so nothing but the file can carry
// the setup into the second. That one opens it over the same input, then over a different one, and
// lastly saves it back.
TEST_F(SetupActions, SavedSetupComesBackAndFindsItsFieldAgain) {
    std::string path = pathOf("demo.vdt");
    GraphicSettings savedSettings;
    cv::Mat savedPicture;
    std::array<cv::Point2f, 4> corners;
    {
        SessionState app{nullptr};
        app.startInput(demoChoice());
        // At least one view must exist before the save, because the restoredViews checks further
        // down rest on views stored in the file.
        test::waitFor(app.pipeline, [](const EngineStatus& s) { return s.tracking.viewCount >= 1; });
        app.scene.corners = {cv::Point2f(300, 300), cv::Point2f(900, 300), cv::Point2f(1000, 600),
                             cv::Point2f(200, 600)};
        app.scene.graphics[0].x = 4.25f;
        // 0.1f has no exact binary form, so the exact comparison after opening also demands that
        // the file keeps enough digits to give the very same float back.
        app.scene.graphics[0].turn = 0.1f;
        // The passphrase stands before another parameter, so taking it out must also leave a
        // proper query: "?passphrase=...&latency=300" has to come back as "?latency=300".
        std::strcpy(app.outputPanel.srtAddress.data(), "srt://192.0.2.1:9000?passphrase=secret123&latency=300");
        std::strcpy(app.outputPanel.ndiName.data(), "Field camera");
        savedSettings = app.scene.graphics[0];
        // Assigning a cv::Mat shares the pixels by reference count. The picture therefore outlives
        // the session of this block and can be compared after it has ended.
        savedPicture = app.graphics.contents[0].picture;
        corners = app.scene.corners;
        // At least one pass runs before the condition is looked at, so the edited corners and
        // graphic have been pushed to the engine when the save starts.
        ASSERT_TRUE(passUntil(app, [&] { return app.statusCopy.processedFrames > 10; }));
        saveSetup(app, path);
        // saveSetup only starts the work. The session stays busy until a later pass takes the
        // result, which is also when the message changes.
        EXPECT_TRUE(setupBusy(app));
        EXPECT_EQ(app.message, "Saving the setup");
        ASSERT_TRUE(passUntil(app, [&] { return idle(app); }));
        EXPECT_EQ(app.message, "Setup saved");
        EXPECT_EQ(app.setupPath, path);
    }
    // The raw text is searched rather than the setup read back, so the passphrase would be found
    // wherever in the file it had ended up.
    std::string text = test::fileText(path);
    EXPECT_EQ(text.find("secret123"), std::string::npos);

    SessionState app{nullptr};
    app.startInput(demoChoice());
    // Kept only to compare addresses: the same object after opening means that the input was not
    // closed and started again.
    const Source* running = app.source.get();
    test::waitFor(app.pipeline, [](const EngineStatus& s) { return s.processedFrames > 0; });
    openSetupFile(app, path);
    EXPECT_EQ(app.message, "Opening the setup");
    ASSERT_TRUE(passUntil(app, [&] { return idle(app); }));
    EXPECT_EQ(app.message, "Setup opened");
    EXPECT_EQ(app.source.get(), running) << "the same input keeps running";
    EXPECT_EQ(app.setupPath, path);
    ASSERT_EQ(app.graphics.contents.size(), 1u);
    // NORM_INF is the largest difference of any channel of any pixel, so 0 means that the pictures
    // are identical.
    EXPECT_EQ(cv::norm(app.graphics.contents[0].picture, savedPicture, cv::NORM_INF), 0);
    EXPECT_EQ(app.scene.graphics[0].x, savedSettings.x);
    EXPECT_EQ(app.scene.graphics[0].turn, savedSettings.turn);
    EXPECT_NE(app.scene.graphics[0].id, 0u) << "opened graphics get new ids";
    EXPECT_EQ(app.scene.corners, corners);
    EXPECT_STREQ(app.outputPanel.srtAddress.data(), "srt://192.0.2.1:9000?latency=300");
    EXPECT_STREQ(app.outputPanel.ndiName.data(), "Field camera") << "the NDI name field as it was saved";
    // Opening ends in two stages: the session turns idle once the file's contents are taken, while
    // openedWaiting holds until the engine has dealt with the views. passUntil stopped at the
    // first idle pass, so the second stage is still ahead.
    EXPECT_TRUE(app.openedWaiting);

    // The engine installs the views; the opened corners stay as they are and
    // the field is tracked again without a new scan.
    ASSERT_TRUE(passUntil(app, [&] { return !app.openedWaiting; }));
    EXPECT_TRUE(app.statusCopy.restoredViews);
    EXPECT_EQ(app.scene.generationSeen, app.statusCopy.generation);
    EXPECT_EQ(app.scene.corners, corners);
    EXPECT_TRUE(passUntil(
        app, [&] { return app.statusCopy.tracking.tracked; }, 10000));

    // Opened over another input, the setup's own is started and its views
    // are still taken over, past the restart that closing the old one makes.
    app.currentInput.value = "elsewhere";
    // Moves a corner off its saved place, so that the comparison below can hold only if the
    // opening set the corners again.
    app.scene.corners[0] = {1, 1};
    openSetupFile(app, path);
    ASSERT_TRUE(passUntil(app, [&] { return idle(app); }));
    EXPECT_EQ(app.message, "Setup opened");
    EXPECT_EQ(app.currentInput, demoChoice());
    ASSERT_TRUE(passUntil(app, [&] { return !app.openedWaiting; }));
    EXPECT_TRUE(app.statusCopy.restoredViews);
    EXPECT_EQ(app.scene.corners, corners);
    EXPECT_EQ(app.scene.generationSeen, app.statusCopy.generation);

    // Ctrl+S saves back to the opened file without a dialog.
    std::filesystem::remove(path);
    // The file was removed first, so its presence afterwards proves a new write, and the path can
    // only come from what the session remembered when opening.
    saveSetupAgain(app);
    ASSERT_TRUE(passUntil(app, [&] { return idle(app); }));
    EXPECT_EQ(app.message, "Setup saved");
    EXPECT_TRUE(std::filesystem::exists(path));
}

// The running input is the demo throughout; `running` is what the session
// takes it for, so that a stream need not be reachable.
TEST_F(SetupActions, InputIsKeptReplacedOrLeftForItsPassword) {
    SessionState app{nullptr};
    app.startInput(demoChoice());
    const InputChoice camera{InputKind::Stream, "Network stream", "rtsp://user:pw@192.0.2.5:554/cam", 0};
    const InputChoice otherCamera{InputKind::Stream, "Network stream", "rtsp://user:pw@192.0.2.6:554/cam", 0};
    const InputChoice srt{InputKind::Stream, "Network stream",
                          "srt://192.0.2.7:9000?mode=caller&passphrase=longsecret123&latency=200", 0};
    // Same kind as the running demo but another value, which is enough to make it a different
    // input.
    InputChoice otherDemo = demoChoice();
    otherDemo.value = "something else";
    const char* const needsPassword =
        "Setup opened. Its stream needs a password, which is never saved: add it to the address and connect.";
    struct Case {
        const char* what;
        InputChoice saved;
        InputChoice running;
        bool keepsSource;
        const char* message;
        const char* address; // offered for the password when the input was closed
    } cases[] = {
        {"no input saved", {}, demoChoice(), true, "Setup opened", ""},
        {"the same demo", demoChoice(), demoChoice(), true, "Setup opened", ""},
        {"a stream whose password was taken out", camera, demoChoice(), false, needsPassword,
         "rtsp://192.0.2.5:554/cam"},
        {"that stream running with its password", camera, camera, true, "Setup opened", ""},
        {"an SRT stream running with its passphrase", srt, srt, true, "Setup opened", ""},
        {"another stream of the same password", camera, otherCamera, false, needsPassword, "rtsp://192.0.2.5:554/cam"},
        {"another input", demoChoice(), otherDemo, false, "Setup opened", ""},
    };
    // The cases share one session, and those that wait for a password leave it without a source.
    // The demo is then started again before the next case.
    for (const Case& c : cases) {
        if (!app.source)
            app.startInput(demoChoice());
        app.currentInput = c.running;
        app.inputText = "running before"; // a new input would describe itself anew
        // Starts away from the Input tab, so that finding it chosen afterwards shows that the
        // opening switched to it.
        app.tab = Tab::Graphic;
        std::string path = pathOf("input.vdt");
        // The camera's login does not go into the file, yet the camera running with its login must
        // still count as the saved input. The otherCamera case has the same login and differs in
        // the host alone, and must not.
        ASSERT_EQ(writeSetupFile(setupWithInput(c.saved), path), "");
        openSetupFile(app, path);
        ASSERT_TRUE(passUntil(app, [&] { return idle(app); })) << c.what;
        EXPECT_EQ(app.message, c.message) << c.what;
        EXPECT_EQ(app.inputText == "running before", c.keepsSource) << c.what;
        // This compares pointers, not text. It works because the rows concerned hold the pointer
        // needsPassword itself; a new row has to use that name too, not a literal with the same
        // words.
        bool waitsForPassword = c.message == needsPassword;
        EXPECT_EQ(app.source != nullptr, !waitsForPassword) << c.what;
        EXPECT_EQ(app.scene.fieldWidth, 33.0f) << c.what;
        if (waitsForPassword) {
            EXPECT_STREQ(app.streamAddress.data(), c.address) << c.what;
            EXPECT_EQ(app.tab, Tab::Input) << c.what;
        }
    }
}

TEST_F(SetupActions, AnInputOfAKindThisBuildDoesNotKnowOnlyClosesTheRunningOne) {
    SessionState app{nullptr};
    app.startInput(demoChoice());
    std::string path = pathOf("later.vdt");
    ASSERT_EQ(writeSetupFile(setupWithInput(demoChoice()), path), "");
    std::string text;
    {
        // This stream closes with the block, before the same path is opened for writing below.
        std::ifstream file(path);
        text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    // The newlines at both ends make this match a whole line and nothing inside another one. The
    // text is 14 characters long, as is its replacement, so the file keeps its length.
    size_t at = text.find("\ninput demo 0\n");
    ASSERT_NE(at, std::string::npos);
    // The temporary stream is closed at the end of this statement, so the changed text is on disk
    // before the setup is opened.
    std::ofstream(path, std::ios::trunc) << text.replace(at, 14, "\ninput hdmi 0\n");
    openSetupFile(app, path);
    ASSERT_TRUE(passUntil(app, [&] { return idle(app); }));
    EXPECT_EQ(app.message, "Setup opened");
    EXPECT_FALSE(app.source);
    EXPECT_TRUE(app.currentInput.empty());
    EXPECT_EQ(app.scene.fieldWidth, 33.0f) << "the rest of the setup is taken";
}

TEST_F(SetupActions, DamagedFileChangesNothing) {
    SessionState app{nullptr};
    std::string path = pathOf("damaged.vdt");
    ASSERT_EQ(writeSetupFile(setupWithInput({}), path), "");
    std::string text = test::fileText(path);
    std::ofstream(path, std::ios::trunc) << text.substr(0, text.size() / 2);
    app.scene.graphics[0].x = 7;
    std::string name = app.graphics.contents[0].name;
    // Opened graphics get new ids, so an unchanged id shows that the graphic was never replaced,
    // not even by an equal one.
    uint64_t id = app.scene.graphics[0].id;
    openSetupFile(app, path);
    ASSERT_TRUE(passUntil(app, [&] { return idle(app); }));
    EXPECT_EQ(app.message, "That setup is damaged or incomplete, so nothing was changed.");
    EXPECT_EQ(app.scene.graphics[0].x, 7);
    EXPECT_EQ(app.scene.graphics[0].id, id);
    EXPECT_EQ(app.graphics.contents[0].name, name);
    // The damaged file must not become the session's own path, or the next plain save would go to
    // it.
    EXPECT_TRUE(app.setupPath.empty());
}

TEST_F(SetupActions, ViewsOfAnotherPictureSizeAskForANewScan) {
    SessionState app{nullptr};
    app.startInput(demoChoice());
    vdt::Setup setup = setupWithInput(demoChoice());
    // The demo's picture is 1280 x 720, so views of 640 x 360 cannot belong to it.
    setup.scan.pictureWidth = 640;
    setup.scan.pictureHeight = 360;
    StoredView view;
    view.picture = cv::Mat(360, 640, CV_8UC1, cv::Scalar(90));
    // Noise replaces the even grey of the line above, which gives the stored view some texture.
    // The upper bound is exclusive, so the values run from 0 to 254.
    cv::randu(view.picture, 0, 255);
    setup.scan.views.push_back(view);
    std::string path = pathOf("small.vdt");
    ASSERT_EQ(writeSetupFile(setup, path), "");
    openSetupFile(app, path);
    ASSERT_TRUE(passUntil(app, [&] { return idle(app); }));
    EXPECT_EQ(app.message, "Setup opened");
    // The wait also ends when the views are refused. Only then does the request for a new scan
    // take the place of "Setup opened".
    ASSERT_TRUE(passUntil(app, [&] { return !app.openedWaiting; }));
    EXPECT_EQ(app.message, "This setup was made with another picture size, so the field must be scanned again.");
    EXPECT_EQ(app.graphics.contents[0].name, "Opened logo") << "the graphics stay";
}

TEST_F(SetupActions, OneTaskAtATime) {
    SessionState app{nullptr};
    std::string path = pathOf("busy.vdt");
    ASSERT_EQ(writeSetupFile(setupWithInput({}), path), "");
    saveSetup(app, pathOf("first.vdt"));
    EXPECT_TRUE(setupBusy(app));
    saveSetupAgain(app); // does nothing while a save runs
    app.openFile(path);  // a dropped setup is still opened
    EXPECT_TRUE(app.opening.valid());
    openSetupFile(app, pathOf("missing.vdt")); // but not while an open is pending
    // Idle means that both the save and the open have finished, so the two results can be checked
    // together.
    ASSERT_TRUE(passUntil(app, [&] { return idle(app); }));
    EXPECT_TRUE(std::filesystem::exists(pathOf("first.vdt")));
    // The opened setup has the last word on the path, although the save to first.vdt was started
    // before it. The file missing.vdt left no trace.
    EXPECT_EQ(app.setupPath, path);
    EXPECT_EQ(app.graphics.contents[0].name, "Opened logo");
}

// The dialog asks before replacing only the name as typed: a name that gains
// ".vdt" afterwards and meets a setup already there is asked about here.
TEST_F(SetupActions, ANameThatGainsTheExtensionDoesNotReplaceASetupUnasked) {
    SessionState app{nullptr};
    const std::string kept = pathOf("match.vdt");
    { std::ofstream(kept) << "the operator's own setup"; }

    saveChosenPath(app, pathOf("match"));
    // The question holds the full path with its extension, the file that would really be replaced,
    // not the name as typed.
    EXPECT_EQ(app.replaceQuestion, kept);
    EXPECT_FALSE(app.saving.valid());
    EXPECT_TRUE(setupBusy(app)); // the buttons wait for the answer
    answerReplaceQuestion(app, false);
    EXPECT_TRUE(app.replaceQuestion.empty());
    EXPECT_FALSE(setupBusy(app));
    EXPECT_EQ(test::fileText(kept), "the operator's own setup");

    saveChosenPath(app, pathOf("match"));
    answerReplaceQuestion(app, true);
    ASSERT_TRUE(passUntil(app, [&] { return idle(app); }));
    vdt::Setup saved;
    // The file held a plain sentence before, which is no setup, so reading it without an error
    // proves that the answer "yes" replaced it.
    EXPECT_EQ(readSetupFile(kept, saved), "");

    // A new name, and a name the dialog itself already asked about, save at once.
    for (const char* chosen : {"fresh", "match.vdt"}) {
        // "fresh" gains the extension but meets no file. "match.vdt" meets one, but was typed in
        // full, so the dialog has asked already.
        saveChosenPath(app, pathOf(chosen));
        EXPECT_TRUE(app.replaceQuestion.empty()) << chosen;
        EXPECT_TRUE(app.saving.valid()) << chosen;
        ASSERT_TRUE(passUntil(app, [&] { return idle(app); }));
    }
    EXPECT_EQ(readSetupFile(pathOf("fresh.vdt"), saved), "");
}

TEST(SetupNames, ProposalsExtensionsAndTheOpenOption) {
    EXPECT_EQ(proposedSetupName(""), "My setup.vdt");
    EXPECT_EQ(proposedSetupName("/home/op/Cup final.vdt"), "Cup final.vdt");
    EXPECT_EQ(withSetupExtension("/home/op/match"), "/home/op/match.vdt");
    // An extension in capitals counts as present and is kept as typed, so no second one is added.
    EXPECT_EQ(withSetupExtension("/home/op/match.VDT"), "/home/op/match.VDT");
    struct Case {
        const char* line;
        const char* path;
    } cases[] = {
        {"--open=/tmp/a.vdt", "/tmp/a.vdt"},
        {"--demo --open=\"/tmp/with space.vdt\" --output", "/tmp/with space.vdt"},
        {"--open= \"/tmp/b.vdt\"  ", "/tmp/b.vdt"},
        {"--demo", ""},
        {"--open=", ""},
    };
    // The rows cover a quoted path with a space and another option after it, blanks around the
    // quotes, and an option missing or left empty, which both give an empty path.
    for (const Case& c : cases)
        EXPECT_EQ(openOption(c.line), c.path) << c.line;
}

} // namespace
} // namespace vdt
