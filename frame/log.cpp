// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "frame/log.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <regex>
#include <sys/time.h>

namespace vdt {

namespace {

constexpr long rotateBytes = 10L * 1024 * 1024;

std::mutex logMutex;
std::string chosenPath; // guarded by logMutex; empty: the default
FILE* file = nullptr;   // guarded by logMutex
std::string openPath;   // guarded by logMutex: the path `file` is open on
bool toStderr = true;   // guarded by logMutex

std::string defaultPath() {
    namespace fs = std::filesystem;
    fs::path folder;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
        folder = state;
    else if (const char* home = std::getenv("HOME"); home && *home)
        folder = fs::path(home) / ".local" / "state";
    else
        return "";
    folder /= "verdanta";
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        return "";
    return (folder / "verdanta.log").string();
}

std::string currentPath() {
    return chosenPath.empty() ? defaultPath() : chosenPath;
}

// Opens the file on first use and after rotation; false when it cannot be.
bool openFile() {
    std::string path = currentPath();
    if (file && path == openPath)
        return true;
    if (file)
        std::fclose(file);
    file = path.empty() ? nullptr : std::fopen(path.c_str(), "a");
    openPath = file ? path : "";
    return file != nullptr;
}

void rotateIfFull() {
    if (!file || std::ftell(file) < rotateBytes)
        return;
    std::fclose(file);
    file = nullptr;
    std::error_code error;
    std::filesystem::rename(openPath, openPath + ".1", error);
    openFile();
}

std::string stamp() {
    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char text[40];
    size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(text + n, sizeof text - n, ".%03d", int(now.tv_usec / 1000));
    return text;
}

} // namespace

std::string withoutSecrets(std::string_view text) {
    static const std::regex userInfo(R"(([A-Za-z][A-Za-z0-9+.-]*://)[^/@\s]*@)");
    // A secret runs to the next option or the end of the address; a ")" or
    // ":" that closes the address in a message is the message's, not the secret's.
    static const std::regex secretOption(R"(((passphrase|password|passwd|pw|user-pw)=)[^&\s]*?(?=&|\)?:?(\s|$)))",
                                         std::regex::icase);
    std::string clean = std::regex_replace(std::string(text), userInfo, "$1***@");
    return std::regex_replace(clean, secretOption, "$1***");
}

void logLine(std::string_view topic, std::string_view text) {
    std::string line = stamp() + " [" + std::string(topic) + "] " + std::string(text) + "\n";
    std::lock_guard lock(logMutex);
    if (toStderr)
        std::fputs(line.c_str(), stderr);
    if (!openFile())
        return;
    std::fputs(line.c_str(), file);
    std::fflush(file);
    rotateIfFull();
}

std::string logFilePath() {
    std::lock_guard lock(logMutex);
    return currentPath();
}

void setLogFile(const std::string& path, bool toStandardError) {
    std::lock_guard lock(logMutex);
    if (file)
        std::fclose(file);
    file = nullptr;
    openPath.clear();
    chosenPath = path;
    toStderr = toStandardError;
}

} // namespace vdt
