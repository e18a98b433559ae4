// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "ndi/ndi.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "frame/log.h"

namespace vdt {

namespace {

// Guards the library table while it is being filled.
std::mutex loaderLock;
NdiLibrary library; // loaderLock until `loaded` is set, read-only afterwards

// The shared finder, its last list and the exit flag; all under finderLock.
struct FinderState {
    std::mutex lock;
    void* finder = nullptr;
    bool shuttingDown = false;
    // True while the runtime has been initialised and still needs its destroy call.
    bool initialised = false;
};
FinderState& finderState() {
    // A local static is made on first use, and the language makes that step thread-safe.
    static FinderState state;
    return state;
}

std::string trimmed(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return {};
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// Removes one pair of equal quotes. A lone quote character or an unequal pair stays, and escapes
// are not interpreted.
std::string unquoted(std::string value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// The pointer type comes from the table's member, so the cast fits the slot being filled. A
// missing symbol leaves null there.
template <typename Call> bool lookUp(void* handle, const char* name, Call& call) {
    call = reinterpret_cast<Call>(dlsym(handle, name));
    return call != nullptr;
}

// Fills the table from an opened library; false when a required entry point is missing.
bool lookUpAll(void* handle, ndi::EntryPoints& calls, std::string& missing) {
    using namespace ndi;
    struct Required {
        const char* name;
        bool found;
    };
    // Building this array does all the lookups, so the table is filled as far as possible before
    // the first missing name is reported.
    const Required required[] = {
        {initializeName, lookUp(handle, initializeName, calls.initialize)},
        {destroyName, lookUp(handle, destroyName, calls.destroy)},
        {findCreateName, lookUp(handle, findCreateName, calls.findCreate)},
        {findWaitName, lookUp(handle, findWaitName, calls.findWait)},
        {findCurrentName, lookUp(handle, findCurrentName, calls.findCurrent)},
        {findDestroyName, lookUp(handle, findDestroyName, calls.findDestroy)},
        {recvCreateName, lookUp(handle, recvCreateName, calls.recvCreate)},
        {recvCaptureName, lookUp(handle, recvCaptureName, calls.recvCapture)},
        {recvFreeVideoName, lookUp(handle, recvFreeVideoName, calls.recvFreeVideo)},
        {recvDestroyName, lookUp(handle, recvDestroyName, calls.recvDestroy)},
        {sendCreateName, lookUp(handle, sendCreateName, calls.sendCreate)},
        {sendVideoName, lookUp(handle, sendVideoName, calls.sendVideo)},
        {sendDestroyName, lookUp(handle, sendDestroyName, calls.sendDestroy)},
    };
    // Optional: its result is not checked, and the entry is null in a library without it.
    lookUp(handle, sendConnectionsName, calls.sendConnections);
    for (const Required& entry : required)
        if (!entry.found) {
            missing = entry.name;
            return false;
        }
    return true;
}

bool openOne(NdiLibrary& into, const std::string& path) {
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call; RTLD_LOCAL keeps the
    // library's symbols from serving other libraries.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return false; // most candidates simply are not there
    ndi::EntryPoints calls;
    std::string missing;
    if (!lookUpAll(handle, calls, missing)) {
        logLine("ndi", path + " lacks the entry point " + missing + ".");
        dlclose(handle);
        return false;
    }
    if (!calls.initialize()) {
        logLine("ndi", path + " loaded, but its initialise call says the runtime cannot run on this computer.");
        dlclose(handle);
        return false;
    }
    // Written only after every check has passed, so a rejected candidate leaves `into` as it was
    // and the next can be tried. The handle stays open because the calls point into the library.
    into.calls = calls;
    into.handle = handle;
    into.path = path;
    into.loaded = true;
    logLine("ndi", "Using the NDI runtime " + path + ".");
    return true;
}

} // namespace

// Returns whether the name was found, and its value. The line `export NAME="/opt/ndi"` gives true
// and /opt/ndi for NAME. A file that cannot be opened reads as one without lines, so the result is
// false and empty.
std::pair<bool, std::string> environmentFileValue(const std::string& path, const std::string& name) {
    std::ifstream file(path);
    std::string line;
    std::pair<bool, std::string> found{false, {}};
    while (std::getline(file, line)) {
        line = trimmed(line);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.rfind("export ", 0) == 0)
            line = trimmed(line.substr(7));
        size_t equals = line.find('=');
        if (equals == std::string::npos || trimmed(line.substr(0, equals)) != name)
            continue;
        found = {true, unquoted(trimmed(line.substr(equals + 1)))}; // the last one counts, as for a shell
    }
    return found;
}

std::string ndiVariable(const std::string& name, const std::string& systemFile) {
    std::string value;
    const char* own = std::getenv(name.c_str());
    // A variable that is set but empty counts as unset, and the file is asked instead.
    if (own && *own)
        value = own;
    else
        value = environmentFileValue(systemFile, name).second;
    // A longer value would be cut to a wrong folder; it counts as none.
    if (value.size() > ndiFolderLimit) {
        logLine("ndi", name + " is longer than " + std::to_string(ndiFolderLimit) + " characters and is not used.");
        return {};
    }
    return value;
}

std::string executableFolder() {
    char path[PATH_MAX];
    // readlink() does not end the text with a zero, so the string below is built from the returned
    // length.
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    std::string text(path, size_t(length));
    size_t slash = text.rfind('/');
    return slash == std::string::npos ? std::string() : text.substr(0, slash);
}

// Lists the folders in order of preference. Empty ones are dropped because openNdiRuntime() takes
// an empty folder to mean the system's search path, which has to come last.
std::vector<std::string> ndiRuntimeFolders(const std::string& ownFolder,
                                           const std::function<std::string(const std::string&)>& variable) {
    std::vector<std::string> folders;
    for (const std::string& folder : {ownFolder, variable("NDI_RUNTIME_DIR_V6"), variable("NDI_RUNTIME_DIR_V5")})
        if (!folder.empty())
            folders.push_back(folder);
    return folders;
}

bool openNdiRuntime(NdiLibrary& into, const std::string& folder) {
    for (const char* file : {"libndi.so.6", "libndi.so.5"}) {
        // A bare file name makes dlopen() search the system's path. Since both names are tried in
        // one folder before the next, an earlier folder outranks a newer library version.
        std::string path = folder.empty() ? std::string(file) : folder + "/" + file;
        if (openOne(into, path))
            return true;
    }
    return false;
}

// Loads at most once with success; after a failure `loaded` stays false and the next call searches
// again.
NdiLibrary& loadNdi() {
    std::lock_guard lock(loaderLock);
    if (library.loaded)
        return library;
    auto variable = [](const std::string& name) { return ndiVariable(name); };
    std::vector<std::string> folders = ndiRuntimeFolders(executableFolder(), variable);
    folders.push_back(""); // then the system's search path
    for (const std::string& folder : folders)
        if (openNdiRuntime(library, folder))
            break;
    if (library.loaded) {
        FinderState& state = finderState();
        // Taken while loaderLock is held. Code that needs both must keep this order, or two
        // threads could block each other.
        std::lock_guard finderLock(state.lock);
        state.initialised = true;
    }
    return library;
}

std::vector<std::pair<std::string, std::string>> listNdiSources() {
    std::vector<std::pair<std::string, std::string>> sources;
    NdiLibrary& runtime = loadNdi(); // before the finder lock, which loadNdi takes itself
    FinderState& state = finderState();
    std::lock_guard lock(state.lock);
    if (!runtime.loaded || state.shuttingDown)
        return sources;
    // The finder is made once and kept until shutdownNdi(). Only the call that makes it waits, up
    // to 1500 ms, for sources to appear; later calls return the current list at once.
    if (!state.finder) {
        ndi::FindSettings settings;
        state.finder = runtime.calls.findCreate(&settings);
        if (!state.finder) {
            logLine("ndi", "The runtime could not make a finder for NDI sources.");
            return sources;
        }
        runtime.calls.findWait(state.finder, 1500);
    }
    uint32_t count = 0;
    const ndi::SourceEntry* entries = runtime.calls.findCurrent(state.finder, &count);
    // Tests for a null list as well as the count. Names and addresses are copied into strings
    // because the entries belong to the runtime, and a missing address becomes an empty one.
    for (uint32_t i = 0; entries && i < count; i++)
        if (entries[i].name)
            sources.emplace_back(entries[i].name, entries[i].address ? entries[i].address : "");
    std::sort(sources.begin(), sources.end());
    return sources;
}

void shutdownNdi() {
    FinderState& state = finderState();
    std::lock_guard lock(state.lock);
    // Set even when nothing was initialised, so that listNdiSources() makes no finder from now on.
    state.shuttingDown = true;
    if (!state.initialised)
        return;
    // The finder has to go before the runtime that made it. Clearing the pointer and the flag
    // makes a second call do nothing.
    if (state.finder)
        library.calls.findDestroy(state.finder);
    state.finder = nullptr;
    state.initialised = false;
    library.calls.destroy();
}

std::string computerName() {
    // Zero-filled and one byte longer than the length passed on, so a name that is cut short still
    // ends with a zero.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return "localhost";
    return name;
}

// Joins the two as the machine name with the output in brackets: output "Main" on computer
// "studio" gives "studio (Main)".
std::string ndiNetworkName(const std::string& outputName) {
    return computerName() + " (" + outputName + ")";
}

} // namespace vdt
