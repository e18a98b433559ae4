// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The NDI runtime for the whole process: loading it when first needed, the one
// shared finder that lists the NDI sources on the network, and shutting both
// down at exit. The NDI input (inputs/ndi_source.h) and the NDI output
// (outputs/ndi_output.h) reach the runtime only through here.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ndi/ndi_runtime.h"

namespace vdt {

inline constexpr const char* ndiMissingMessage = "The NDI library is missing from the application's folder.";
// Shown under both NDI sections, with a link to the vendor's home page.
inline constexpr const char* ndiTrademarkText = "NDI\xc2\xae is a registered trademark of Vizrt NDI AB.";
inline constexpr const char* ndiHomePage = "https://ndi.video";
inline constexpr const char* ndiToolsPage = "https://ndi.video/tools/";

// The loaded runtime: one per process, changed only under the loader's lock
// and never again once `loaded` is set (the library then stays loaded).
struct NdiLibrary {
    bool loaded = false;
    ndi::EntryPoints calls;
    void* handle = nullptr; // from dlopen
    std::string path;       // the file it came from
};

// Loads and initialises the runtime unless that has happened; a failed load
// is tried again at the next call. Any thread.
NdiLibrary& loadNdi();

// The NDI sources on the network as (name, address), sorted; empty without
// the runtime or once shutdownNdi has run. Any thread; the first call waits up
// to 1.5 s for sources to show.
std::vector<std::pair<std::string, std::string>> listNdiSources();

// Once, at exit: destroys the finder and closes the runtime.
void shutdownNdi();

// The name other computers see this computer's NDI output under.
std::string ndiNetworkName(const std::string& outputName);
std::string computerName();

// The parts of loading, apart for the tests.

// At most this many characters in a folder taken from a variable.
inline constexpr size_t ndiFolderLimit = 260;
inline constexpr const char* ndiSystemEnvironmentFile = "/etc/environment";

// A variable from the process environment or, when the process has none (or an
// empty one), from the system's environment file, read anew at each call.
// Empty when neither has it or its value is longer than ndiFolderLimit.
std::string ndiVariable(const std::string& name, const std::string& systemFile = ndiSystemEnvironmentFile);

// The value of `name` in a file of NAME=value lines (quotes around the value
// and a leading "export" allowed, "#" comments); nullopt-like empty pair
// first=false when it is not there.
std::pair<bool, std::string> environmentFileValue(const std::string& path, const std::string& name);

// The folders to look in, in order: the executable's folder, then the two
// variables; empty ones left out. The plain library name comes after them.
std::vector<std::string> ndiRuntimeFolders(const std::string& executableFolder,
                                           const std::function<std::string(const std::string&)>& variable);
std::string executableFolder();

// Tries libndi.so.6, then libndi.so.5, in `folder` (the system's search path
// when empty): loaded, all required entry points found and initialised.
// On failure `library` is left empty and the reason is logged.
bool openNdiRuntime(NdiLibrary& library, const std::string& folder);

} // namespace vdt
