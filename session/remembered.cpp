// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "session/remembered.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "frame/frame.h"
#include "frame/log.h"
#include "session/session_state.h"
#include "setup/setup_file.h"

namespace vdt {

namespace {

// Keeps a few values between runs as lines of a key, a space and a value. `startRemembering` reads
// them into both `kept` and `written`; later changes go to `kept` alone, and `writeRememberedNow`
// writes when the two differ. A failed write leaves `written` as it was, so the difference itself
// asks for the next attempt. With an empty folder no file is read or written.
constexpr const char* fileName = "remembered";
constexpr const char* header = "# What Verdanta remembers between runs; it writes this file anew.";
constexpr double writeAfterMs = 1000; // a port typed digit by digit is written once

bool oneLine(const std::string& text) {
    return text.find_first_of("\r\n") == std::string::npos;
}

// Takes exactly `count` whole numbers: for 4, "10 20 30 40" passes, while "10 20 30" and "10 20 30
// 40 x" fail. Numbers read before a failure stay in `values`.
bool numbersIn(const std::string& text, int* values, size_t count) {
    std::istringstream in(text);
    for (size_t i = 0; i < count; i++)
        if (!(in >> values[i]))
            return false;
    std::string rest;
    return !(in >> rest);
}

// `port` is set only once the whole text has passed, so a broken line leaves the value it had.
bool portIn(const std::string& text, int& port) {
    int value = 0;
    if (!numbersIn(text, &value, 1) || value < 1 || value > 65535)
        return false;
    port = value;
    return true;
}

// The address with its user and every secret option taken out; "" should
// anything the log would hide still be left in it.
std::string withoutAnySecret(const std::string& address) {
    std::string clean = addressWithoutSecrets(address);
    return withoutSecrets(clean) == clean ? clean : "";
}

std::string textOf(const Remembered& r) {
    std::string out = std::string(header) + "\n";
    // One entry is one line, which relies on `putFirst` turning away entries with line breaks.
    for (const std::string& path : r.recentSetups)
        out += "recent-setup " + path + "\n";
    for (const std::string& address : r.streamAddresses)
        if (!withoutAnySecret(address).empty())
            out += "stream-address " + withoutAnySecret(address) + "\n";
    if (r.srtPort > 0)
        out += "srt-port " + std::to_string(r.srtPort) + "\n";
    if (r.rtspPort > 0)
        out += "rtsp-port " + std::to_string(r.rtspPort) + "\n";
    if (!r.window.empty())
        out += "window " + std::to_string(r.window.x) + " " + std::to_string(r.window.y) + " " +
               std::to_string(r.window.width) + " " + std::to_string(r.window.height) + "\n";
    return out;
}

// Each list keeps its order from the file, newest first.
void appendOnce(std::vector<std::string>& list, const std::string& entry) {
    // A full list ignores later lines, so the newest entries, at the top, are the ones kept.
    if (!entry.empty() && list.size() < rememberedListLength &&
        std::find(list.begin(), list.end(), entry) == list.end())
        list.push_back(entry);
}

// The upper limit never falls below the area's start, as `std::clamp` requires: a length of 800 in
// an area of 1920 from 0 may start at 0 to 1120, and one longer than the area starts where the
// area does.
int clampInto(int start, int length, int areaStart, int areaLength) {
    return std::clamp(start, areaStart, areaStart + std::max(0, areaLength - length));
}

} // namespace

// A relative path in either variable is passed over, and XDG_CONFIG_HOME is asked before HOME.
std::string rememberedFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return std::string(config) + "/verdanta";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.config/verdanta";
    return "";
}

// A file that cannot be opened gives no lines, hence the defaults. The header and unknown keys
// match no branch and are skipped.
Remembered readRemembered(const std::string& folder) {
    Remembered r;
    std::ifstream file(folder + "/" + fileName);
    std::string line;
    while (std::getline(file, line)) {
        // Only the first space divides the line, so a setup path with spaces in it stays whole.
        size_t space = line.find(' ');
        std::string key = line.substr(0, space);
        std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        int place[4] = {};
        if (key == "recent-setup")
            appendOnce(r.recentSetups, value);
        else if (key == "stream-address")
            appendOnce(r.streamAddresses, withoutAnySecret(value));
        else if (key == "srt-port")
            portIn(value, r.srtPort);
        else if (key == "rtsp-port")
            portIn(value, r.rtspPort);
        else if (key == "window" && numbersIn(value, place, 4) && place[2] > 0 && place[3] > 0)
            r.window = {place[0], place[1], place[2], place[3]};
    }
    return r;
}

std::string writeRemembered(const std::string& folder, const Remembered& remembered) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        logLine("remembered", "Could not make " + folder + ": " + error.message());
        return "Verdanta could not keep its settings for the next run: the folder " + folder + " could not be made.";
    }
    std::string path = folder + "/" + fileName;
    if (!replaceFileWith(textOf(remembered), path).empty())
        return "Verdanta could not keep its settings for the next run: " + path + " could not be written.";
    return "";
}

void putFirst(std::vector<std::string>& list, const std::string& entry) {
    if (entry.empty() || !oneLine(entry))
        return;
    // Erasing before inserting moves a known entry instead of repeating it: a, b, c with c put
    // first becomes c, a, b.
    list.erase(std::remove(list.begin(), list.end(), entry), list.end());
    list.insert(list.begin(), entry);
    if (list.size() > rememberedListLength)
        list.resize(rememberedListLength);
}

WindowPlace placeOnScreen(const WindowPlace& remembered, const std::vector<WindowPlace>& areas, int leastWidth,
                          int leastHeight) {
    if (remembered.empty() || areas.empty())
        return {};
    WindowPlace area = areas.front();
    long most = 0;
    for (const WindowPlace& a : areas) {
        long across = std::min(a.x + a.width, remembered.x + remembered.width) - std::max(a.x, remembered.x);
        long down = std::min(a.y + a.height, remembered.y + remembered.height) - std::max(a.y, remembered.y);
        // Both sides must be positive before they are multiplied: a window 100 away from an area
        // in both directions would otherwise count as an overlap of 10000. Of equal overlaps the
        // earlier area stays.
        if (across > 0 && down > 0 && across * down > most) {
            most = across * down;
            area = a;
        }
    }
    WindowPlace place;
    // The least size gives way to the area: a least width of 1000 on an area 800 wide makes both
    // limits 800. Size is settled before position, which depends on it.
    place.width = std::clamp(remembered.width, std::min(leastWidth, area.width), area.width);
    place.height = std::clamp(remembered.height, std::min(leastHeight, area.height), area.height);
    place.x = clampInto(remembered.x, place.width, area.x, area.width);
    place.y = clampInto(remembered.y, place.height, area.y, area.height);
    return place;
}

void startRemembering(SessionState& app, const std::string& folder) {
    RememberedState& r = app.remembered;
    r.folder = folder;
    if (folder.empty())
        return;
    // Both copies start equal, so only a later change leads to a write.
    r.kept = r.written = readRemembered(folder);
    if (app.streamAddress[0] == 0 && !r.kept.streamAddresses.empty()) {
        const std::string& last = r.kept.streamAddresses.front();
        std::strncpy(app.streamAddress.data(), last.c_str(), app.streamAddress.size() - 1);
    }
    // The typed settings are the base because `setOutputSettings` refills each buffer; starting
    // from anything else would lose text already in the fields.
    OutputSettings settings = typedOutputSettings(app.outputPanel);
    if (r.kept.srtPort > 0)
        settings.srtPort = r.kept.srtPort;
    if (r.kept.rtspPort > 0)
        settings.rtspPort = r.kept.rtspPort;
    setOutputSettings(app.outputPanel, settings);
}

void followRemembered(SessionState& app) {
    RememberedState& r = app.remembered;
    if (r.folder.empty())
        return;
    // Worked out on a copy and compared: an address that is already first leaves the list equal,
    // so a running stream does not restart the delay on every pass.
    Remembered now = r.kept;
    if (app.source && app.currentInput.kind == InputKind::Stream)
        putFirst(now.streamAddresses, withoutAnySecret(app.currentInput.value));
    now.srtPort = app.outputPanel.settings.srtPort;
    now.rtspPort = app.outputPanel.settings.rtspPort;
    if (now != r.kept) {
        r.kept = std::move(now);
        r.changedMs = nowMs();
    }
    if (r.kept != r.written && nowMs() - r.changedMs >= writeAfterMs)
        writeRememberedNow(app);
}

void rememberSetup(SessionState& app, const std::string& path) {
    std::error_code error;
    // Made absolute and normal so that one setup has one entry: /a/b/../c.vdt and /a/c.vdt are the
    // same. Links are not resolved.
    putFirst(app.remembered.kept.recentSetups, std::filesystem::absolute(path, error).lexically_normal().string());
    app.remembered.changedMs = nowMs();
}

void rememberWindow(SessionState& app, const WindowPlace& place) {
    if (!place.empty())
        app.remembered.kept.window = place;
}

void writeRememberedNow(SessionState& app) {
    RememberedState& r = app.remembered;
    if (r.folder.empty() || r.kept == r.written)
        return;
    std::string problem = writeRemembered(r.folder, r.kept);
    // A success also empties `problem` below, so the same failure is shown again if it returns
    // after one.
    if (problem.empty())
        r.written = r.kept;
    else if (problem != r.problem)
        app.showMessage(problem);
    if (!problem.empty())
        r.changedMs = nowMs(); // tried again a second later
    r.problem = problem;
}

std::vector<std::string> recentSetups(const SessionState& app) {
    std::vector<std::string> there;
    // Missing files are only left out of the answer and stay remembered, so a setup on a drive
    // that is plugged in again reappears.
    for (const std::string& path : app.remembered.kept.recentSetups) {
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error))
            there.push_back(path);
    }
    return there;
}

} // namespace vdt
