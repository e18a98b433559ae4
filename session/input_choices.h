// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// What an input is made from: stream addresses, files, the demo and the
// first NDI source whose name fits, and what an opened file becomes.
#pragma once

#include <string>
#include <string_view>

#include "inputs/ndi_chooser.h"
#include "inputs/source.h"
#include "session/tab.h"

namespace vdt {

struct SessionState;

// "Connect to stream" accepts only these prefixes, byte for byte.
bool streamAddressAccepted(std::string_view text);

// What is wrong with a stream address, as a sentence for the operator; empty
// when it can be tried.
std::string streamAddressProblem(std::string_view text);

// The text after the last '\' or '/'.
std::string fileNameOf(const std::string& path);

// The file name's text from its last '.' on, lower-cased; empty without one.
std::string extensionOf(const std::string& path);

// What an opened file becomes.
enum class FileRoute { Setup, Input, Graphic };
FileRoute routeForFile(const std::string& path, Tab tab, bool inputOpen, size_t graphicCount);

InputChoice fileChoice(const std::string& path);
InputChoice streamChoice(const std::string& address);
// `mode` as the demo source reads it: "" progressive, "1080i25", "1080i29.97".
InputChoice demoChoice(const std::string& mode = "");

inline constexpr const char* videoFilePatterns = "*.mp4;*.mov;*.mkv;*.avi;*.ts;*.mxf;*.m4v;*.webm;*.wmv";

// "--from-ndi=": up to `tries` times, `apartMs` apart, lists the NDI sources
// and opens the first whose name holds `part` (any, when it is empty). True
// once an input is open.
bool connectFirstNdiSource(SessionState& app, const std::string& part, const NdiChooser::Lister& list, int tries = 10,
                           double apartMs = 300);

} // namespace vdt
