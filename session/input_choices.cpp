// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "session/input_choices.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "session/session_state.h"

namespace vdt {

// Turns a typed address, a file path or part of an NDI name into an input, and decides what an
// opened file becomes. streamAddressProblem splits an address into host, port and query, then
// returns the first problem it meets as a sentence. The choice functions only fill in an
// InputChoice; connectFirstNdiSource is the one function here that acts on the session, by
// starting an input.
bool streamAddressAccepted(std::string_view text) {
    return text.starts_with("rtsp://") || text.starts_with("srt://");
}

std::string streamAddressProblem(std::string_view text) {
    if (text.empty())
        return "Type an rtsp:// or srt:// address.";
    if (!streamAddressAccepted(text))
        return "Only rtsp:// and srt:// addresses can be opened, like srt://host:9000.";
    bool srt = text.starts_with("srt://");
    std::string_view rest = text.substr(srt ? 6 : 7);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?"));
    std::string_view query = rest.find('?') == std::string_view::npos ? "" : rest.substr(rest.find('?'));
    // The last @ ends the user name and password, so an @ inside them does not end up in the host.
    if (size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority = authority.substr(at + 1);
    std::string_view host = authority, port;
    // Brackets are handled first because the host itself holds colons: [::1]:9000 gives host ::1
    // and port 9000.
    if (authority.starts_with('[')) { // an IPv6 address in brackets
        size_t end = authority.find(']');
        if (end == std::string_view::npos)
            return "The address's host has an opening [ without its closing ].";
        host = authority.substr(1, end - 1);
        std::string_view after = authority.substr(end + 1);
        if (after.starts_with(':'))
            port = after.substr(1);
        else if (!after.empty())
            return "After the host in [ ] only a port can follow, like [::1]:9000.";
    } else if (size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        if (port.empty())
            return "The address ends in a colon without a port after it.";
    }
    // An SRT listener may leave the host out: it waits on every address.
    bool listener = srt && query.find("mode=listener") != std::string_view::npos;
    if (host.empty() && !listener)
        return srt ? "The address needs a host, like srt://host:9000."
                   : "The address needs a host, like rtsp://host/stream.";
    if (srt && authority.find(':') == std::string_view::npos)
        return "An SRT address needs a port, like srt://host:9000.";
    if (!port.empty()) {
        // The length limit comes before std::stoi, which then gets at most 99999 and cannot
        // overflow. 65536 passes this test and fails the range below.
        bool digits =
            port.size() <= 5 && std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!digits || std::stoi(std::string(port)) < 1 || std::stoi(std::string(port)) > 65535)
            return "The port must be a number from 1 to 65535.";
    }
    if (host.find_first_of(" \t") != std::string_view::npos)
        return "The address's host cannot hold spaces.";
    return {};
}

std::string fileNameOf(const std::string& path) {
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string extensionOf(const std::string& path) {
    // The folders are cut off first, so a dot in one does not count: clips.v2/goal has no
    // extension.
    std::string name = fileNameOf(path);
    size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return {};
    std::string extension = name.substr(dot);
    // Taken as unsigned char because std::tolower is undefined for negative values, which bytes
    // outside ASCII can have in a plain char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

FileRoute routeForFile(const std::string& path, Tab tab, bool inputOpen, size_t graphicCount) {
    // The same extensions as videoFilePatterns in input_choices.h; keep the two lists in step.
    // They are lower case to match extensionOf.
    static const char* const videos[] = {".mp4", ".mov", ".mkv", ".avi", ".ts", ".mxf", ".m4v", ".webm", ".wmv"};
    std::string extension = extensionOf(path);
    if (extension == ".vdt")
        return FileRoute::Setup;
    // On the Graphic tab with an input open, a video joins 7 graphics as the eighth; with 8 there
    // it becomes the input instead.
    if (std::find(std::begin(videos), std::end(videos), extension) != std::end(videos))
        return tab == Tab::Graphic && inputOpen && graphicCount < 8 ? FileRoute::Graphic : FileRoute::Input;
    return FileRoute::Graphic;
}

InputChoice fileChoice(const std::string& path) {
    return {InputKind::File, fileNameOf(path), path, 0};
}

InputChoice streamChoice(const std::string& address) {
    return {InputKind::Stream, "Network stream", address, 0};
}

InputChoice demoChoice(const std::string& mode) {
    return {InputKind::Demo, mode.empty() ? "Demo pitch" : "Demo pitch, " + mode, mode, 0};
}

bool connectFirstNdiSource(SessionState& app, const std::string& part, const NdiChooser::Lister& list, int tries,
                           double apartMs) {
    // Waits between tries but not before the first: 10 tries 300 ms apart sleep 2.7 s at most, on
    // the calling thread. An input that is already open ends the loop before anything is listed.
    for (int i = 0; i < tries && !app.source; i++) {
        if (i > 0)
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(apartMs));
        for (auto& [name, address] : list())
            if (name.find(part) != std::string::npos) {
                app.startInput({InputKind::Ndi, name, name, 0});
                break;
            }
    }
    return app.source != nullptr;
}

} // namespace vdt
