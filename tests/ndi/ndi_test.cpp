// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The NDI runtime's loader and finder, through the stand-in runtime built for
// the tests (tests/ndi_runtime), loaded the way the real one is. ctest runs
// every test in a process of its own, so each test starts with no runtime loaded.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "ndi/ndi.h"
#include "tests/ndi_runtime/ndi_support.h"

using namespace vdt;
using namespace vdt::test;

namespace {

// Follows the search for a runtime from its parts to the whole: the list of folders, the variables
// that name them, and the opening of one library. Then the complete search runs in probe
// processes, and the last test lists senders through a loaded runtime. loadNdi keeps one library
// for the whole process, and variables set with setenv stay set, so the order of steps within a
// test matters.
std::string writeFile(const std::string& folder, const std::string& text) {
    std::string path = folder + "/environment";
    std::ofstream(path) << text;
    return path;
}

} // namespace

TEST(NdiLoader, LooksInTheProgramsFolderThenBothVariables) {
    std::map<std::string, std::string> variables = {{"NDI_RUNTIME_DIR_V6", "/opt/six"},
                                                    {"NDI_RUNTIME_DIR_V5", "/opt/five"}};
    // Holds the map by reference, so the change made below is seen by the next call. A name that
    // is not in the map gives an empty string.
    auto variable = [&](const std::string& name) { return variables[name]; };
    EXPECT_EQ(ndiRuntimeFolders("/usr/bin", variable), (std::vector<std::string>{"/usr/bin", "/opt/six", "/opt/five"}));
    variables["NDI_RUNTIME_DIR_V6"] = "";
    EXPECT_EQ(ndiRuntimeFolders("", variable), (std::vector<std::string>{"/opt/five"})) << "empty folders are skipped";
    EXPECT_FALSE(executableFolder().empty());
    EXPECT_EQ(executableFolder().find_last_of('/'), executableFolder().rfind('/'));
}

TEST(NdiLoader, ReadsVariablesFromTheProcessThenTheSystemFile) {
    NdiWorld world;
    // One line for each accepted form: bare, spaced and in double quotes, or exported and in
    // single quotes. The commented line must not count, and the last value is one character over
    // the limit.
    std::string file = writeFile(world.folder, "# the system's variables\n"
                                               "PATH=\"/usr/bin\"\n"
                                               "VDT_A=/opt/a\n"
                                               "  VDT_B = \"/opt/with space\"\n"
                                               "export VDT_C='/opt/c'\n"
                                               "#VDT_D=/commented\n"
                                               "VDT_E=" +
                                                   std::string(ndiFolderLimit + 1, 'x') + "\n");
    struct Case {
        const char* name;
        bool found;
        std::string value;
    } cases[] = {{"VDT_A", true, "/opt/a"},
                 {"VDT_B", true, "/opt/with space"},
                 {"VDT_C", true, "/opt/c"},
                 {"VDT_D", false, ""},
                 {"VDT_MISSING", false, ""}};
    for (const Case& c : cases) {
        // The flag tells a variable that is absent from one that is set to nothing.
        auto [found, value] = environmentFileValue(file, c.name);
        EXPECT_EQ(found, c.found) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
    // Removes a value the test may have inherited, which would otherwise hide the one in the file.
    unsetenv("VDT_A");
    EXPECT_EQ(ndiVariable("VDT_A", file), "/opt/a") << "taken from the file when the process lacks it";
    setenv("VDT_A", "/own", 1);
    EXPECT_EQ(ndiVariable("VDT_A", file), "/own") << "the process's own value comes first";
    // A value that is too long is dropped whole, not cut to the limit.
    EXPECT_EQ(ndiVariable("VDT_E", file), "") << "longer than the folder limit";
    setenv("VDT_F", std::string(ndiFolderLimit, 'y').c_str(), 1);
    EXPECT_EQ(ndiVariable("VDT_F", file).size(), ndiFolderLimit) << "exactly at the limit";
    std::ofstream(file, std::ios::app) << "VDT_G=/installed/later\n";
    EXPECT_EQ(ndiVariable("VDT_G", file), "/installed/later") << "the file is read anew at each use";
}

TEST(NdiLoader, TakesOnlyARuntimeWithEveryEntryPointThatInitialises) {
    struct Case {
        const char* variant;
        bool loaded;
        const char* file;
        bool countsConnections;
    } cases[] = {
        {"ok", true, "libndi.so.6", true}, {"v5", true, "libndi.so.5", true}, {"older", true, "libndi.so.6", false},
        {"refuses", false, "", false},     {"incomplete", false, "", false},  {"bare", false, "", false},
    };
    for (const Case& c : cases) {
        // A new library for each variant, so no handle or entry point is carried over from the one
        // before.
        NdiLibrary library;
        EXPECT_EQ(openNdiRuntime(library, ndiRuntimeFolder(c.variant)), c.loaded) << c.variant;
        EXPECT_EQ(library.loaded, c.loaded) << c.variant;
        if (c.loaded) {
            EXPECT_EQ(library.path, ndiRuntimeFolder(c.variant) + "/" + c.file);
            // This entry point may be missing: the variant "older" loads without it and leaves the
            // pointer null.
            EXPECT_EQ(library.calls.sendConnections != nullptr, c.countsConnections) << c.variant;
            EXPECT_TRUE(library.calls.recvCapture && library.calls.findCreate && library.calls.sendVideo);
        } else {
            EXPECT_EQ(library.handle, nullptr);
            EXPECT_EQ(library.calls.initialize, nullptr) << "a refused library leaves no entry points behind";
        }
    }
}

TEST(NdiLoader, FindsAFreshProcessesRuntimeInEachPlace) {
    NdiWorld world;
    // The place is the folder the probe starts with, and "bare" holds no usable runtime, so there
    // the answer depends on the variables. A V6 folder whose library is refused does not end the
    // search: with "incomplete" in V6 and "ok" in V5, the second is loaded.
    struct Case {
        const char* place;
        std::string environment;
        std::string answer;
    } cases[] = {
        {"ok", "", "loaded " + ndiRuntimeFolder("ok") + "/libndi.so.6"},
        {"bare", "", "missing"},
        {"bare", "NDI_RUNTIME_DIR_V6=" + ndiRuntimeFolder("ok"), "loaded " + ndiRuntimeFolder("ok") + "/libndi.so.6"},
        {"bare", "NDI_RUNTIME_DIR_V5=" + ndiRuntimeFolder("v5"), "loaded " + ndiRuntimeFolder("v5") + "/libndi.so.5"},
        {"bare",
         "NDI_RUNTIME_DIR_V6=" + ndiRuntimeFolder("incomplete") + " NDI_RUNTIME_DIR_V5=" + ndiRuntimeFolder("ok"),
         "loaded " + ndiRuntimeFolder("ok") + "/libndi.so.6"},
        {"bare",
         "NDI_RUNTIME_DIR_V6=" + ndiRuntimeFolder("refuses") + " NDI_RUNTIME_DIR_V5=" + ndiRuntimeFolder("refuses"),
         "missing"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runProbe(c.place, "load", c.environment), c.answer) << c.place << " " << c.environment;
}

TEST(NdiLoader, WithoutARuntimeInputAndOutputSayItIsMissing) {
    NdiWorld world;
    // The quotes keep the name, with its space and brackets, as one argument. The probe prints the
    // first status that differs from the initial one, so the message must replace "Connecting"
    // here and "Starting" below.
    EXPECT_EQ(runProbe("bare", "source 'host (x)'"), ndiMissingMessage);
    EXPECT_EQ(runProbe("bare", "output Verdanta"), ndiMissingMessage);
}

TEST(NdiLoader, ARuntimeNamedAfterAFailedLoadIsFoundAtTheNextUse) {
    // This check is itself an attempt to load, so the test goes on only after one has failed.
    if (loadNdi().loaded)
        GTEST_SKIP() << "a runtime was loaded earlier in this process";
    NdiWorld world;
    unsetenv("NDI_RUNTIME_DIR_V6");
    EXPECT_FALSE(loadNdi().loaded);
    // Without a runtime the list is simply empty.
    EXPECT_TRUE(listNdiSources().empty());
    // Nothing but the variable changes between the two loads, so a failure must not be remembered
    // and the variable must be read again.
    setenv("NDI_RUNTIME_DIR_V6", ndiRuntimeFolder("ok").c_str(), 1);
    EXPECT_TRUE(loadNdi().loaded);
}

TEST(NdiFinder, ListsSendersByFullNameSortedAndForgetsThoseThatLeave) {
    NdiWorld world;
    // Beta starts before Alpha, so finding Alpha first shows that the list is sorted by name and
    // not by age. The pointer lets Beta be ended halfway through while Alpha goes on.
    auto beta = std::make_unique<RawSender>("Beta");
    RawSender alpha("Alpha");
    ASSERT_TRUE(beta->ok() && alpha.ok());
    auto sources = listNdiSources();
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0].first, ndiNetworkName("Alpha"));
    EXPECT_EQ(sources[1].first, ndiNetworkName("Beta"));
    EXPECT_FALSE(sources[0].second.empty()) << "each comes with its address";
    beta.reset();
    // The second listing must already lack the sender that was just destroyed.
    sources = listNdiSources();
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0].first, ndiNetworkName("Alpha"));
    // The first Alpha is still alive here, which is why its name is taken.
    RawSender again("Alpha");
    EXPECT_FALSE(again.ok()) << "a name already sent under on this computer";
}
