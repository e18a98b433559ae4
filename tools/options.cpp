// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "tools/options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace vdt::tool {

// The fallback stands in only for an absent option. One given without a value is stored as "" and
// comes back as "".
std::string Options::text(const std::string& name, const std::string& fallback) const {
    auto found = values.find(name);
    return found == values.end() ? fallback : found->second;
}

// Absent gives the fallback unchecked; anything present must be a finite number from start to end,
// so a bare option, stored as "", is refused as well.
double Options::number(const std::string& name, double fallback) const {
    auto found = values.find(name);
    if (found == values.end())
        return fallback;
    try {
        size_t used = 0;
        double value = std::stod(found->second, &used);
        // std::stod stops at the first character it cannot use: "12abc" gives 12 with used at 2,
        // short of the 5 characters, and is refused. It also reads "inf" and "nan", which the
        // finite check rejects.
        if (used == found->second.size() && std::isfinite(value))
            return value;
    } catch (const std::exception&) {
    }
    throw std::runtime_error("The option --" + name + " needs a number, not \"" + found->second + "\".");
}

double Options::seconds(double fallback) const {
    double value = number("seconds", fallback);
    // The fallback passes through the same check, so a caller's default must lie in the range too.
    if (value <= 0 || value > 86400)
        throw std::runtime_error("The option --seconds needs a time between 0 and 86400 seconds.");
    return value;
}

namespace {

enum class Takes { Nothing, Value, MaybeValue };

// How `name` is accepted, or nothing when it is not.
std::optional<Takes> acceptance(std::span<const char* const> accepted, const std::string& name) {
    // Each word is copied because its marker is cut off before the comparison: "seconds=" becomes
    // "seconds" and answers Takes::Value.
    for (std::string word : accepted) {
        char last = word.empty() ? 0 : word.back();
        Takes takes = last == '=' ? Takes::Value : last == '?' ? Takes::MaybeValue : Takes::Nothing;
        if (takes != Takes::Nothing)
            word.pop_back();
        if (word == name)
            return takes;
    }
    return std::nullopt;
}

// A lone -- is no option, and neither is a word with a single dash, so a negative number such as
// -5 can follow an option as its value.
bool isOption(const std::string& word) {
    return word.rfind("--", 0) == 0 && word.size() > 2;
}

} // namespace

// Walks the words once, left to right. An option given twice keeps its last value.
Options parseOptions(const std::vector<std::string>& arguments, std::span<const char* const> accepted) {
    Options options;
    for (size_t i = 0; i < arguments.size(); i++) {
        const std::string& word = arguments[i];
        if (!isOption(word))
            throw UsageError("\"" + word + "\" is not an option; options begin with --.");
        std::string name = word.substr(2);
        size_t equals = name.find('=');
        std::optional<std::string> value;
        // Splits at the first equals sign, so a value may contain more of them: --input=stream:a=b
        // gives the name input and the value stream:a=b.
        if (equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        std::optional<Takes> takes = acceptance(accepted, name);
        if (!takes)
            throw UsageError("There is no option --" + name + ".");
        bool nextIsValue = i + 1 < arguments.size() && !isOption(arguments[i + 1]);
        if (*takes == Takes::Nothing && value)
            throw UsageError("The option --" + name + " takes no value.");
        // Takes the next word as the value and steps over it, so the loop does not meet it again
        // as a stray word. A flag never does this, and a value that itself begins with -- must be
        // written with an equals sign.
        if (*takes != Takes::Nothing && !value && nextIsValue)
            value = arguments[++i];
        if (*takes == Takes::Value && (!value || value->empty()))
            throw UsageError("The option --" + name + " needs a value.");
        options.values[name] = value.value_or("");
    }
    return options;
}

std::string optionsHelp(const Subcommand& subcommand) {
    std::string text = std::string("Usage: verdanta-tool ") + subcommand.usage + "\n\nOptions:\n";
    for (std::string word : subcommand.accepted) {
        if (word == "path=")
            continue; // the first word, given without --
        // Read before the marker is cut off, because the text after the name still depends on it.
        char last = word.back();
        if (last == '=' || last == '?')
            word.pop_back();
        text += "  --" + word + (last == '=' ? " VALUE" : last == '?' ? " [VALUE]" : "") + "\n";
    }
    return text;
}

InputChoice parseInput(const std::string& text) {
    if (text == "demo")
        return {InputKind::Demo, "Demo pitch", "", 0};
    // Only the first colon separates kind from value, so a stream address keeps its own colons.
    size_t colon = text.find(':');
    InputKind kind = inputKindNamed(colon == std::string::npos ? text : text.substr(0, colon));
    std::string value = colon == std::string::npos ? "" : text.substr(colon + 1);
    if (value.empty())
        throw std::runtime_error("The input \"" + text + "\" needs a value after its kind, as in file:match.mp4.");
    switch (kind) {
    case InputKind::File:
        // The name shown is what follows the last slash or backslash. Without either, find_last_of
        // gives npos, and adding 1 wraps to 0, which keeps the whole value.
        return {InputKind::File, value.substr(value.find_last_of("\\/") + 1), value, 0};
    case InputKind::Stream:
        return {InputKind::Stream, "Network stream", value, 0};
    case InputKind::Ndi:
        return {InputKind::Ndi, value, value, 0};
    case InputKind::Device: {
        int mode = 0;
        // The last # starts the mode, so a link may hold others: a#b#3 gives the link a#b and mode
        // 3. Without a # the mode stays 0.
        size_t hash = value.rfind('#');
        if (hash != std::string::npos) {
            mode = std::atoi(value.c_str() + hash + 1);
            value.resize(hash);
        }
        return {InputKind::Device, value, value, mode};
    }
    default: // "demo" takes no value; any other word is no kind
        break;
    }
    throw std::runtime_error("The input \"" + text + "\" is not one of demo, file:, stream:, device: or ndi:.");
}

std::string interlacedDemoMode(const Options& options, const InputChoice& input) {
    if (!options.has("interlaced"))
        return "";
    if (input.kind != InputKind::Demo)
        throw std::runtime_error("The option --interlaced is only for the demo pitch.");
    // The rate is compared as text, not as a number, so 25.0 is refused.
    std::string rate = options.text("interlaced", "");
    if (rate.empty() || rate == "25")
        return "1080i25";
    if (rate == "29.97")
        return "1080i29.97";
    throw std::runtime_error("The option --interlaced takes 25 or 29.97 frames a second, not \"" + rate + "\".");
}

void parseSize(const std::string& text, int* width, int* height) {
    int w = 0, h = 0;
    char end = 0;
    // The trailing %c catches leftovers: 1280x720 fills two fields and passes, 1280x720p fills
    // three and is refused. Both outputs stay untouched when this throws.
    if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &end) != 2 || w < 16 || h < 16 || w > 8192 || h > 8192)
        throw std::runtime_error("The size \"" + text + "\" is not a width and height such as 1280x720.");
    *width = w;
    *height = h;
}

// Puts a comma before every field but the first. The name is written as it stands, without
// escaping, so it must hold no quotes, backslashes or control characters.
void JsonLine::key(const std::string& name) {
    if (!body.empty())
        body += ',';
    body += '"' + name + "\":";
}

JsonLine& JsonLine::add(const std::string& name, double value) {
    key(name);
    char number[64];
    // JSON has no notation for infinity or NaN. Whole numbers below 1e15 are written without
    // decimals, so 25 stays 25, while 2.5 becomes 2.500.
    if (!std::isfinite(value))
        std::snprintf(number, sizeof number, "null");
    else if (value == std::floor(value) && std::abs(value) < 1e15)
        std::snprintf(number, sizeof number, "%.0f", value);
    else
        std::snprintf(number, sizeof number, "%.3f", value);
    body += number;
    return *this;
}

JsonLine& JsonLine::add(const std::string& name, const std::string& value) {
    key(name);
    body += '"';
    // Unsigned, so that the bytes of UTF-8 characters, 0x80 and up, do not turn negative and fall
    // under the control character test; they pass through unchanged.
    for (unsigned char c : value) {
        if (c == '"' || c == '\\') {
            body += '\\';
            body += char(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            body += escaped;
        } else {
            body += char(c);
        }
    }
    body += '"';
    return *this;
}

std::string receiverPassword() {
    const char* password = std::getenv("VDT_RTSP_PASSWORD");
    // An empty variable counts as not set.
    if (!password || !*password)
        throw std::runtime_error("Set VDT_RTSP_PASSWORD to the password receivers log in with: the RTSP server does "
                                 "not start without one.");
    return password;
}

} // namespace vdt::tool
