// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Video inputs: one source at a time puts its frames into the engine's input slot.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "frame/frame.h"
#include "frame/log.h"

namespace vdt {

// A running input. It starts its own thread when made, reports through a
// status text, and its destructor sets the stop flag and joins the thread.
class Source {
public:
    virtual ~Source() = default;
    virtual std::string statusText() = 0;
    // True once the source has stopped for good without being asked to (a
    // file that cannot be opened); its status text says why.
    virtual bool gaveUp() { return false; }
};

// The kinds of input there are sources for, and the two states without one.
enum class InputKind : uint8_t {
    Nothing, // no input
    Device,  // a camera or capture card
    File,
    Stream,
    Ndi,
    Demo,
    Unknown, // named in a setup file by a word this build does not know; it has no source
};

// The word each kind is named by in setup files and on the command line. It
// lives here, apart from the sources, so that reading a setup file needs none
// of them.
struct InputKindWord {
    InputKind kind;
    const char* word;
};
inline constexpr InputKindWord inputKindWords[] = {
    {InputKind::Device, "device"}, {InputKind::File, "file"}, {InputKind::Stream, "stream"},
    {InputKind::Ndi, "ndi"},       {InputKind::Demo, "demo"},
};

// The kind's word; "unknown" for Unknown and "" for Nothing.
constexpr const char* inputKindName(InputKind kind) {
    for (const InputKindWord& entry : inputKindWords)
        if (entry.kind == kind)
            return entry.word;
    return kind == InputKind::Unknown ? "unknown" : "";
}

// The kind a word names: Nothing for the empty word, Unknown for any word not listed.
constexpr InputKind inputKindNamed(std::string_view word) {
    if (word.empty())
        return InputKind::Nothing;
    for (const InputKindWord& entry : inputKindWords)
        if (word == entry.word)
            return entry.kind;
    return InputKind::Unknown;
}

// What input to use.
struct InputChoice {
    InputKind kind = InputKind::Nothing;
    std::string name;  // shown after "Connected: "
    std::string value; // what the source is opened with
    int32_t mode = 0;  // the capture device's mode index; 0 for every other kind

    bool empty() const { return kind == InputKind::Nothing; }
    bool operator==(const InputChoice&) const = default;
};

// The status text every source keeps, guarded by its own mutex.
class SourceStatus {
public:
    explicit SourceStatus(std::string initial) : text(std::move(initial)) {}
    void set(std::string message) {
        std::lock_guard lock(mutex);
        text = std::move(message);
    }
    // Logs the technical cause, then shows the operator's sentence.
    void fail(const std::string& cause, std::string message) {
        logLine("input", withoutSecrets(cause) + " (shown: " + message + ")");
        set(std::move(message));
    }
    std::string get() {
        std::lock_guard lock(mutex);
        return text;
    }

private:
    std::mutex mutex;
    std::string text;
};

// Makes the source for a choice, putting into `sink`; null for Nothing and Unknown.
std::unique_ptr<Source> makeSource(const InputChoice& choice, FrameSlot* sink);

} // namespace vdt
