// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Command-line options shared by the subcommands of verdanta-tool.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "inputs/source.h"

namespace vdt::tool {

struct Options;

// One subcommand of verdanta-tool: each cmd_*.cpp defines one and main.cpp lists them.
// `accepted` lists its options, one word each: "name=" takes a value, "name" is
// a flag, "name?" may take one. Anything else is refused before it runs.
struct Subcommand {
    const char* name;
    int (*run)(const Options&);
    std::span<const char* const> accepted;
    const char* usage;
};

// A command line the subcommand cannot take: an unknown option, a missing
// value, a stray word. verdanta-tool prints it with the usage and ends with 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "--name value" and "--name=value" pairs; a bare "--flag" maps to "".
struct Options {
    std::map<std::string, std::string> values;

    bool has(const std::string& name) const { return values.count(name) != 0; }
    std::string text(const std::string& name, const std::string& fallback) const;
    double number(const std::string& name, double fallback) const;
    // --seconds: more than 0 and at most a day.
    double seconds(double fallback) const;
};

// Throws UsageError with a whole sentence naming the word at fault.
Options parseOptions(const std::vector<std::string>& arguments, std::span<const char* const> accepted);

// "verdanta-tool help SUBCOMMAND": the usage, then every accepted option.
std::string optionsHelp(const Subcommand& subcommand);

// "demo", "file:PATH", "stream:URL", "device:LINK" or "device:LINK#MODE", "ndi:NAME".
InputChoice parseInput(const std::string& text);

// --interlaced [25|29.97]: the name of the demo's interlaced mode ("1080i25"
// without a value); "" without the option. Throws on another rate or input.
std::string interlacedDemoMode(const Options& options, const InputChoice& input);

// "1280x720" into width and height.
void parseSize(const std::string& text, int* width, int* height);

// The password receivers of the built-in RTSP server log in with, from the
// environment variable VDT_RTSP_PASSWORD (never from the command line, which
// every user of the computer can read). Throws when it is not set.
std::string receiverPassword();

// One JSON object on one line, built field by field in order.
class JsonLine {
public:
    JsonLine& add(const std::string& key, double value);
    JsonLine& add(const std::string& key, const std::string& value);
    std::string str() const { return "{" + body + "}"; }

private:
    void key(const std::string& name);
    std::string body;
};

} // namespace vdt::tool
