// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The setup file: whole setups written and read back exactly, the reader's
// refusals, the removal of secrets, and the writer's safe replacement of the
// old file, under a full disk and under a kill at any moment.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "models/model_blob.h"
#include "setup/open_save.h"
#include "tests/graphics/in_child.h"
#include "tests/graphics/test_folder.h"
#include "tests/setup/setup_test_helpers.h"

namespace vdt {
namespace {

using test::fileText;
using test::lineOf;

const std::string& writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The smallest setup the reader takes: a field and one graphic with a picture.
vdt::Setup smallSetup() {
    vdt::Setup setup;
    setup.scene.graphics.resize(1);
    GraphicContent content;
    content.name = "Logo";
    content.picture = test::noisePicture(8, 6, CV_8UC4, 7);
    setup.contents.push_back(content);
    return setup;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

class SetupFile : public TestFolder {};

TEST_F(SetupFile, WholeSetupReadsBackExactly) {
    vdt::Setup saved = test::wholeSetup();
    std::string path = pathOf("whole.vdt");
    ASSERT_EQ(writeSetupFile(saved, path), "");
    vdt::Setup read;
    ASSERT_EQ(readSetupFile(path, read), "");
    test::expectSameSetup(saved, read);
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    // The text is the writer's order of lines, one LF each, and nothing secret.
    std::string text = fileText(path);
    EXPECT_EQ(text.rfind("Verdanta setup 1\ninput demo 0\n", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 5), "\nend\n");
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST_F(SetupFile, NumbersHaveSeventeenDigitsAndReadBackExactly) {
    EXPECT_EQ(setupNumber(double(0.1f)), "0.10000000149011612");
    EXPECT_EQ(setupNumber(0.1), "0.10000000000000001");
    EXPECT_EQ(setupNumber(1e-5), "1.0000000000000001e-05");
    EXPECT_EQ(setupNumber(12), "12");
    vdt::Setup setup = smallSetup();
    setup.scene.graphics[0].x = 0.1f;
    setup.scene.graphics[0].y = std::nextafter(0.1f, 1.0f);
    std::string text = setupText(setup);
    EXPECT_EQ(lineOf(text, "place").rfind("place 1 0.10000000149011612 ", 0), 0u);
    vdt::Setup read;
    ASSERT_EQ(readSetupText(text, read), "");
    test::expectBits(read.scene.graphics[0].x, 0.1f, "x");
    test::expectBits(read.scene.graphics[0].y, std::nextafter(0.1f, 1.0f), "y");
}

TEST_F(SetupFile, ReaderRefusesWhatIsNotWhole) {
    vdt::Setup whole = test::wholeSetup();
    const std::string good = setupText(whole);
    std::string nineGraphics = good;
    {
        size_t start = good.find("\ngraphic ") + 1, end = good.find("\ngraphic ", start) + 1;
        nineGraphics.insert(start, good.substr(start, end - start));
    }
    std::string manyViews = good;
    {
        size_t start = good.find("\nview ") + 1, end = good.find("\nview ", start) + 1;
        std::string one = good.substr(start, end - start);
        std::string more;
        for (int i = 0; i < 198; i++)
            more += one; // 3 + 198 = 201 views
        manyViews.insert(start, more);
    }
    std::string pictureLine = lineOf(good, "picture");
    std::string crlf;
    for (char c : good)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    } cases[] = {
        {"empty file", "", setupMessage::notOpened},
        {"CR LF line ends", crlf, setupMessage::notSetup},
        {"another header", replaced(good, "Verdanta setup 1", "Verdanta setup 2"), setupMessage::notSetup},
        {"no end", good.substr(0, good.size() - 4), setupMessage::damaged},
        {"cut in a picture", good.substr(0, good.find(pictureLine) + pictureLine.size() / 2), setupMessage::damaged},
        {"picture cut short", replaced(good, pictureLine, pictureLine.substr(0, pictureLine.size() - 200)),
         setupMessage::damaged},
        {"picture not a picture", replaced(good, pictureLine, "picture SGVsbG8gd29ybGQ="), setupMessage::damaged},
        {"upright with two numbers", replaced(good, lineOf(good, "upright"), "upright 1 2"), setupMessage::damaged},
        {"upright with four numbers", replaced(good, lineOf(good, "upright"), "upright 1 2 3 4"),
         setupMessage::damaged},
        {"a number with trailing text", replaced(good, lineOf(good, "light"), "light 10x 20"), setupMessage::damaged},
        {"an infinite number", replaced(good, lineOf(good, "light"), "light 1e999 20"), setupMessage::damaged},
        {"not a number", replaced(good, lineOf(good, "light"), "light nan 20"), setupMessage::damaged},
        {"no field line", replaced(good, lineOf(good, "field") + "\n", ""), setupMessage::damaged},
        {"a model that is none", replaced(good, lineOf(good, "model"), "model AAAA"), setupMessage::damaged},
        {"a view picture in colour",
         replaced(good, lineOf(good, "view-picture"), "view-picture " + base64Of([] {
                                                          std::vector<uint8_t> jpeg;
                                                          cv::imencode(".jpg", test::noisePicture(16, 16, CV_8UC3, 1),
                                                                       jpeg);
                                                          return jpeg;
                                                      }())),
         setupMessage::damaged},
        {"nine graphics", nineGraphics, setupMessage::damaged},
        {"201 views", manyViews, setupMessage::damaged},
        {"a graphic line before any graphic", replaced(good, "\ngraphic ", "\nplace 1 2\ngraphic "), ""},
        {"a key of a later version", replaced(good, "\nsrt ", "\nsparkle 1 2 3\nsrt "), ""},
        {"anything after the end", good + "garbage\n", ""},
        {"no LF after the end", good.substr(0, good.size() - 1), ""},
    };
    for (const Case& c : cases) {
        vdt::Setup read = smallSetup();
        EXPECT_EQ(readSetupText(c.text, read), c.message) << c.what;
        if (*c.message) {
            EXPECT_EQ(read.contents[0].name, "Logo") << c.what << " changed the record";
        }
    }
    // Eight graphics and 200 views still read.
    std::string twoHundred = good;
    size_t start = good.find("\nview ") + 1, end = good.find("\nview ", start) + 1;
    std::string one = good.substr(start, end - start), more;
    for (int i = 0; i < 197; i++)
        more += one;
    twoHundred.insert(start, more);
    vdt::Setup read;
    ASSERT_EQ(readSetupText(twoHundred, read), "");
    EXPECT_EQ(read.scan.views.size(), 200u);
    EXPECT_EQ(read.contents.size(), 8u);
}

TEST_F(SetupFile, MissingFileCannotBeOpened) {
    vdt::Setup read;
    EXPECT_EQ(readSetupFile(pathOf("nowhere.vdt"), read), setupMessage::notOpened);
    EXPECT_EQ(readSetupFile(folder.string(), read), setupMessage::notOpened);
}

// What is no setup is refused from its first bytes or from what the file is,
// without reading it through: a pipe with nobody writing, an endless device,
// a huge file that holds nothing, a huge one that begins as a setup.
TEST_F(SetupFile, ReaderRefusesPipesDevicesAndHugeFilesBeforeReadingThem) {
    std::string pipe = pathOf("pipe.vdt");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::string empty = pathOf("sparse.vdt");
    std::filesystem::resize_file(writeText(empty, ""), 2ull << 30); // would take 4 GB to read
    std::string headed = pathOf("headed.vdt");
    writeText(headed, std::string(setupHeader) + "\n");
    std::filesystem::resize_file(headed, setupMaxFileBytes + 1);
    struct Case {
        std::string path;
        const char* message;
    } cases[] = {
        {pipe, setupMessage::notAFile},
        {"/dev/zero", setupMessage::notAFile},
        {empty, setupMessage::notSetup},
        {headed, setupMessage::tooLarge},
    };
    for (const Case& c : cases) {
        test::ChildRun run = test::inChild([&] {
            vdt::Setup read;
            return readSetupFile(c.path, read);
        });
        ASSERT_TRUE(run.ended) << c.path << ": the reader did not come back";
        EXPECT_EQ(run.answer, c.message) << c.path;
        EXPECT_LT(run.peakRiseKb, 64 * 1024) << c.path;
        std::printf("%s: refused, its peak rose by %ld kB\n", c.path.c_str(), run.peakRiseKb);
    }
    EXPECT_NE(std::string(setupMessage::tooLarge).find("1 GB"), std::string::npos) << "the limit is in the message";
}

// A running match clock is saved at the value it shows, and opens stopped there.
TEST_F(SetupFile, RunningClockIsSavedAtItsShownValue) {
    vdt::Setup setup = smallSetup();
    setup.contents[0].isBoard = true;
    MatchClock& clock = setup.contents[0].board.clock;
    clock = {true, true, 600'000, nowMs() - 90'000}; // counting down from 10:00, started 1:30 ago
    vdt::Setup read;
    ASSERT_EQ(readSetupText(setupText(setup), read), "");
    const MatchClock& opened = read.contents[0].board.clock;
    EXPECT_FALSE(opened.running);
    EXPECT_TRUE(opened.countDown);
    EXPECT_NEAR(opened.valueMs, 510'000, 1000);
}

TEST_F(SetupFile, ValuesAreClampedToTheirRanges) {
    std::string text = setupText(smallSetup());
    text = replaced(text, lineOf(text, "field"), "field 1000 -3 -2e6 0 2e6 5 1 1 0 0");
    text = replaced(text, lineOf(text, "body"), "body 200 0 0 0 0 2.9");
    text = replaced(text, lineOf(text, "srt"), "srt 1 70000 5");
    text = replaced(text, lineOf(text, "learning"), lineOf(text, "learning") + "\nfields 9");
    vdt::Setup read;
    ASSERT_EQ(readSetupText(text, read), "");
    EXPECT_EQ(read.scene.fieldWidth, 500.0f);
    EXPECT_EQ(read.scene.fieldLength, 0.1f);
    EXPECT_EQ(read.scene.corners[0].x, -1e6f);
    EXPECT_EQ(read.scene.corners[1].x, 1e6f);
    EXPECT_EQ(read.scene.graphics[0].standAngle, 90.0f);
    EXPECT_EQ(read.scene.graphics[0].players, 2);
    EXPECT_EQ(read.outputSettings.srtPort, 65535);
    EXPECT_EQ(read.outputSettings.srtLatency, 20);
    EXPECT_EQ(read.scan.views.size(), 0u);
    EXPECT_EQ(read.scene.lensCurve, 0);
    EXPECT_EQ(read.scene.fieldOrder, FieldSetting::BottomFirst);
}

TEST_F(SetupFile, SecretsAreNeverWritten) {
    struct Case {
        const char* address;
        const char* saved;
        bool secret;
    } cases[] = {
        {"srt://10.0.0.1:9000?passphrase=verysecret1&latency=200", "srt://10.0.0.1:9000?latency=200", true},
        {"srt://10.0.0.1:9000?passphrase=verysecret1", "srt://10.0.0.1:9000", true},
        {"srt://10.0.0.1:9000?latency=200&passphrase=verysecret1", "srt://10.0.0.1:9000?latency=200", true},
        {"rtsp://camera.local/live?user=op&password=hunter2&tcp", "rtsp://camera.local/live?user=op&tcp", true},
        {"rtsp://camera.local/live?PW=hunter2", "rtsp://camera.local/live", true},
        {"srt://10.0.0.1:9000?latency=200&passwd=a&user-pw=b&mode=caller",
         "srt://10.0.0.1:9000?latency=200&mode=caller", true},
        {"srt://10.0.0.1:9000?oldpassphrase=kept", "srt://10.0.0.1:9000?oldpassphrase=kept", false},
        {"rtsp://admin:hunter2@camera.local:554/stream1", "rtsp://camera.local:554/stream1", true},
        {"rtsp://a@b:c@camera.local/x?y", "rtsp://camera.local/x?y", true},
        {"rtsp://camera.local/path@with/at", "rtsp://camera.local/path@with/at", false},
        {"srt://10.0.0.1:9000?latency=200&", "srt://10.0.0.1:9000?latency=200", false},
        {"/videos/match.mp4", "/videos/match.mp4", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        bool secret = !c.secret;
        EXPECT_EQ(addressWithoutSecrets(c.address, &secret), c.saved) << c.address;
        EXPECT_EQ(secret, c.secret) << c.address;
    }
    vdt::Setup setup = smallSetup();
    setup.inputChoice = {InputKind::Stream, "Network stream", "rtsp://admin:hunter2@camera.local:554/stream1", 0};
    setup.outputSettings.srtAddress = "srt://10.0.0.1:9000?passphrase=verysecret1&latency=200";
    setup.outputSettings.rtspAddress = "rtsp://user:pw12345@push.example:8554/live";
    setup.outputSettings.rtspPassword = "receiverpass";
    std::string text = setupText(setup);
    for (const char* secret : {"hunter2", "admin", "verysecret1", "pw12345", "receiverpass"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    EXPECT_EQ(lineOf(text, "input"), "input stream 1");
    vdt::Setup read;
    ASSERT_EQ(readSetupText(text, read), "");
    EXPECT_EQ(read.inputChoice.mode, 1);
    EXPECT_EQ(read.inputChoice.value, "rtsp://camera.local:554/stream1");
    EXPECT_EQ(read.outputSettings.srtAddress, "srt://10.0.0.1:9000?latency=200");
    EXPECT_EQ(read.outputSettings.rtspPassword, "");

    // Without a secret the mode is the choice's own.
    setup.inputChoice = {InputKind::Device, "Camera", "/dev/v4l/by-id/usb-cam", 3};
    EXPECT_EQ(lineOf(setupText(setup), "input"), "input device 3");
    setup.inputChoice = {InputKind::Stream, "Network stream", "srt://10.0.0.1:9000?latency=200&", 0};
    EXPECT_EQ(lineOf(setupText(setup), "input"), "input stream 0");
}

// The file names an input's kind by its word; a word this build does not know
// still reads, as a kind without a source.
TEST_F(SetupFile, InputKindsAreTheirWordsInTheFile) {
    struct Case {
        const char* word;
        InputKind kind;
        const char* written;
    } cases[] = {
        {"device", InputKind::Device, "device"}, {"file", InputKind::File, "file"},
        {"stream", InputKind::Stream, "stream"}, {"ndi", InputKind::Ndi, "ndi"},
        {"demo", InputKind::Demo, "demo"},       {"hdmi", InputKind::Unknown, "unknown"},
        {"Demo", InputKind::Unknown, "unknown"},
    };
    vdt::Setup setup = smallSetup();
    setup.inputChoice = {InputKind::Demo, "Some input", "somewhere", 0};
    const std::string text = setupText(setup);
    const std::string line = lineOf(text, "input");
    for (const Case& c : cases) {
        std::string changed = text;
        changed.replace(changed.find(line), line.size(), std::string("input ") + c.word + " 0");
        vdt::Setup read;
        ASSERT_EQ(readSetupText(changed, read), "") << c.word;
        EXPECT_EQ(read.inputChoice.kind, c.kind) << c.word;
        EXPECT_EQ(read.inputChoice.value, "somewhere") << c.word;
        EXPECT_EQ(lineOf(setupText(read), "input"), std::string("input ") + c.written + " 0") << c.word;
    }
}

TEST_F(SetupFile, ModelBlobRoundTripAndRefusals) {
    Model model = readModelFile(test::texturedModel);
    std::vector<uint8_t> blob = writeModelBlob(model);
    auto back = readModelBlob(blob);
    ASSERT_TRUE(back);
    test::expectSameModel(model, *back);

    auto refused = [&](const char* what, std::vector<uint8_t> bytes) { EXPECT_FALSE(readModelBlob(bytes)) << what; };
    refused("empty", {});
    refused("cut short", std::vector<uint8_t>(blob.begin(), blob.end() - 1));
    std::vector<uint8_t> magic = blob;
    magic[3] = '2';
    refused("another magic", magic);
    Model bad = model;
    bad.indices[0] = uint32_t(bad.vertices.size());
    refused("an index equal to the vertex count", writeModelBlob(bad));
    bad = model;
    bad.parts[0].texture = int32_t(bad.textures.size());
    refused("a texture past the end", writeModelBlob(bad));
    bad = model;
    bad.height = 1000;
    refused("an extent of 1000", writeModelBlob(bad));
    bad = model;
    bad.parts.clear();
    refused("no parts", writeModelBlob(bad));
    std::vector<uint8_t> huge = blob;
    uint32_t count = 18'000'001;
    std::memcpy(huge.data() + 4, &count, 4);
    refused("too many vertices", huge);
}

TEST_F(SetupFile, Base64SkipsWhatIsNotInTheAlphabet) {
    std::vector<uint8_t> bytes = {0, 1, 2, 250, 251, 252, 253};
    std::string text = base64Of(bytes);
    EXPECT_EQ(text, "AAEC+vv8/Q==");
    EXPECT_EQ(bytesOfBase64("AA EC\t+vv8\n/Q=="), bytes);
    EXPECT_EQ(bytesOfBase64(""), std::vector<uint8_t>());
}

// ---------------------------------------------------------------- the writer on disk

TEST_F(SetupFile, TargetThatIsAFolderIsLeftAlone) {
    std::string path = pathOf("taken.vdt");
    std::filesystem::create_directory(path);
    writeText(path + "/inside", "kept");
    EXPECT_EQ(writeSetupFile(smallSetup(), path), setupMessage::notSavedThere);
    EXPECT_EQ(fileText(path + "/inside"), "kept");
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
}

TEST_F(SetupFile, ProtectedTargetsAreLeftAlone) {
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser may write anywhere";
    std::string path = pathOf("protected.vdt");
    writeText(path, "old");
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    EXPECT_EQ(writeSetupFile(smallSetup(), path), setupMessage::notSavedThere);
    EXPECT_EQ(fileText(path), "old");
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_EQ(writeSetupFile(smallSetup(), pathOf("new.vdt")), setupMessage::notSavedThere);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
}

// Whatever waits under the ".part" name (a link planted in a shared folder, a
// file a crash left, a pipe) is removed, never written through or waited on.
TEST_F(SetupFile, SaveNeverFollowsWhatWaitsUnderThePartName) {
    std::string victim = pathOf("victim.txt");
    writeText(victim, "kept");
    struct Case {
        const char* name;
        std::function<void(const std::string& part)> plant;
    } cases[] = {
        {"a link to another file", [&](const std::string& part) { std::filesystem::create_symlink(victim, part); }},
        {"a link to no file yet",
         [&](const std::string& part) { std::filesystem::create_symlink(pathOf("planted.txt"), part); }},
        {"a file a crash left", [&](const std::string& part) { writeText(part, "half a setup"); }},
        {"a pipe", [&](const std::string& part) { ASSERT_EQ(mkfifo(part.c_str(), 0600), 0); }},
    };
    int round = 0;
    for (const Case& c : cases) {
        std::string path = pathOf("shared" + std::to_string(round++) + ".vdt");
        c.plant(path + ".part");
        test::ChildRun run = test::inChild([&] { return writeSetupFile(smallSetup(), path); });
        ASSERT_TRUE(run.ended) << c.name << ": the save did not come back";
        EXPECT_EQ(run.answer, "") << c.name;
        EXPECT_EQ(fileText(victim), "kept") << c.name;
        EXPECT_FALSE(std::filesystem::exists(pathOf("planted.txt"))) << c.name;
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path + ".part"))) << c.name;
        vdt::Setup read;
        EXPECT_EQ(readSetupFile(path, read), "") << c.name;
    }
}

// A disk that fills up: the writer runs in a child whose files may not grow
// past 4 KiB, so writing the ".part" file fails part-way.
TEST_F(SetupFile, FullDiskLeavesTheOldFile) {
    std::string path = pathOf("full.vdt");
    vdt::Setup old = smallSetup();
    ASSERT_EQ(writeSetupFile(old, path), "");
    std::string before = fileText(path);
    vdt::Setup bigger = test::wholeSetup();
    std::string text = setupText(bigger);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string message = replaceFileWith(text, path);
        _exit(message == setupMessage::notWritten ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child did not report the full disk";
    EXPECT_EQ(fileText(path), before);
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
}

// The writer killed at 20 random moments: the target always reads as the old
// setup or the new one, and the next save always succeeds.
TEST_F(SetupFile, KilledWriterNeverDamagesTheOldFile) {
    std::string path = pathOf("killed.vdt");
    vdt::Setup old = smallSetup();
    ASSERT_EQ(writeSetupFile(old, path), "");
    std::string oldText = fileText(path);
    vdt::Setup whole = test::wholeSetup();
    std::string newText = setupText(whole);
    // How long one whole save takes here, to spread the kills over it.
    double start = nowMs();
    ASSERT_EQ(writeSetupFile(whole, pathOf("timing.vdt")), "");
    double saveMs = std::max(2.0, nowMs() - start);
    std::mt19937 random(20);
    int replacedCount = 0;
    for (int round = 0; round < 20; round++) {
        ASSERT_EQ(replaceFileWith(oldText, path), "");
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            _exit(writeSetupFile(whole, path).empty() ? 0 : 1);
        std::uniform_real_distribution<double> when(0, saveMs * 1.2);
        usleep(useconds_t(when(random) * 1000));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        std::string now = fileText(path);
        ASSERT_TRUE(now == oldText || now == newText) << "round " << round << ": the file is neither old nor new";
        replacedCount += now == newText ? 1 : 0;
        vdt::Setup read;
        ASSERT_EQ(readSetupFile(path, read), "");
        ASSERT_EQ(writeSetupFile(old, path), "") << "a save after the kill of round " << round;
        EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    }
    std::printf("%d of 20 killed saves had replaced the file\n", replacedCount);
}

// ---------------------------------------------------------------- the background halves

TEST_F(SetupFile, SaveGivesUpWhenTheEngineDoesNotAnswer) {
    std::string path = pathOf("silent.vdt");
    auto setup = std::make_shared<vdt::Setup>(smallSetup());
    std::promise<FieldMemory> never;
    EXPECT_EQ(saveSetupTo(setup, never.get_future(), path, std::chrono::milliseconds(200)), setupMessage::engineSilent);
    std::future<FieldMemory> broken;
    {
        std::promise<FieldMemory> gone;
        broken = gone.get_future();
    }
    EXPECT_EQ(saveSetupTo(setup, std::move(broken), path), setupMessage::engineSilent);
    EXPECT_FALSE(std::filesystem::exists(path));

    std::promise<FieldMemory> answered;
    answered.set_value(test::wholeSetup().scan);
    ASSERT_EQ(saveSetupTo(setup, answered.get_future(), path), "");
    vdt::Setup read;
    ASSERT_EQ(readSetupFile(path, read), "");
    EXPECT_EQ(read.scan.views.size(), 3u);
    test::expectBits(read.scene.lensCurve, 0.0123, "lens curve from the scan");
}

TEST_F(SetupFile, OpenChecksTheStoredScan) {
    std::string path = pathOf("scan.vdt");
    vdt::Setup whole = test::wholeSetup();
    ASSERT_EQ(writeSetupFile(whole, path), "");
    OpenedSetup opened = openSetup(path);
    ASSERT_EQ(opened.message, "");
    ASSERT_TRUE(opened.rebuiltTracker);
    EXPECT_EQ(opened.rebuiltTracker->viewCount(), 3);
    EXPECT_EQ(opened.rebuiltTracker->scanPictureSize(), cv::Size(1280, 720));
    EXPECT_EQ(opened.path, path);

    // Views that do not fit their own picture size.
    whole.scan.pictureWidth = 640;
    whole.scan.pictureHeight = 360;
    ASSERT_EQ(writeSetupFile(whole, path), "");
    opened = openSetup(path);
    EXPECT_EQ(opened.message, setupMessage::scanDamaged);

    ASSERT_EQ(writeSetupFile(smallSetup(), path), "");
    opened = openSetup(path);
    EXPECT_EQ(opened.message, "");
    EXPECT_FALSE(opened.rebuiltTracker);
}

} // namespace
} // namespace vdt
