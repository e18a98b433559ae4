// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "session/command_line.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vdt {

// The table serves helpText and unknownArguments, while parseCommandLine searches for its own
// literal texts. A new option therefore needs an entry here, or unknownArguments reports it, and a
// branch there, or the StartRequest shows nothing of it.
const std::vector<CommandLineOption>& commandLineOptions() {
    static const std::vector<CommandLineOption> options = {
        {"--copies=", "N", "adds up to 7 copies of the first graphic, 6 m apart"},
        {"--demo", "", "opens the demo pitch as the input"},
        {"--interlaced", "[=29.97]", "opens the demo pitch interlaced, 1080i at 25 (or 29.97) frames a second"},
        {"--open=", "PATH", "opens a setup or a graphic file as if it were dropped on the window"},
        {"--board", "", "adds a scoreboard with its match clock running"},
        {"--stand", "", "makes the first graphic stand up"},
        {"--field", "", "starts on the Field tab"},
        {"--streams", "", "starts on the Output tab"},
        {"--output", "", "starts on the Output tab with the full-screen output open"},
        {"--from-ndi=", "NAME", "opens the first NDI source whose name holds NAME"},
        {"--ndi", "", "starts the NDI output"},
        {"--remote=", "PORT", "starts the remote control for this computer on PORT"},
        {"--remote-folder=", "FOLDER", "lets the remote control open and save setups in FOLDER too"},
        {"--selftest", "", "drags the preview's handles itself, writes selftest.txt and ends"},
        {"--help", "", "prints this help and ends"},
        {"--version", "", "prints the version and ends"},
    };
    return options;
}

// Skips argv[0], the program's name, so argc must be at least 1.
std::string joinArguments(int argc, char** argv) {
    return joinArguments(std::vector<std::string>(argv + 1, argv + argc));
}

// The bounds between arguments are lost here: {"--open=my match.vdt", "--demo"} becomes "--open=my
// match.vdt --demo". That is why a path is read up to the next " --" and not up to the next space.
std::string joinArguments(const std::vector<std::string>& arguments) {
    std::string line;
    for (size_t i = 0; i < arguments.size(); i++) {
        if (i > 0)
            line += ' ';
        line += arguments[i];
    }
    return line;
}

std::string helpText() {
    std::string text = "Usage: verdanta [OPTION]... [FILE]\n"
                       "Inserts graphics into live sports video so that they look painted on the pitch.\n"
                       "A FILE given alone is opened as with --open=.\n\n";
    for (const auto& option : commandLineOptions()) {
        std::string name = std::string(option.text) + option.value;
        // Pads the name to 18 characters so that the help texts line up: "--demo" gets 12 spaces.
        // A longer name, such as the 20 characters of "--interlaced[=29.97]", gets one space, as
        // the unsigned 18 - name.size() would wrap around.
        text += "  " + name + std::string(name.size() < 18 ? 18 - name.size() : 1, ' ') + option.help + "\n";
    }
    return text;
}

std::string versionText() {
    return std::string("Verdanta ") + VDT_VERSION;
}

// The first occurrence counts. "--from-ndi=CAM --ndi" gives "CAM", while "--from-ndi= --ndi" gives
// an empty string: the option was typed, but without a value.
std::optional<std::string> optionValue(const std::string& commandLine, const char* option) {
    size_t at = commandLine.find(option);
    if (at == std::string::npos)
        return std::nullopt;
    size_t begin = at + std::strlen(option);
    size_t end = commandLine.find(' ', begin);
    return commandLine.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

std::vector<std::string> unknownArguments(const std::vector<std::string>& arguments) {
    std::vector<std::string> unknown;
    bool valueNext = false; // the words after "--open=" or "--remote-folder=" belong to its path
    for (const std::string& argument : arguments) {
        bool known = false;
        for (const auto& option : commandLineOptions()) {
            // "--interlaced=29.97" is known through the entry "--interlaced", but "--copies"
            // without its "=" matches no entry and is reported.
            if (argument.find(option.text) == std::string::npos)
                continue;
            known = true;
            if (std::strcmp(option.text, "--open=") == 0 || std::strcmp(option.text, "--remote-folder=") == 0)
                valueNext = true;
        }
        // {"--open=my", "match.vdt"} reports nothing, as the second word continues the path; with
        // the two swapped, "match.vdt" is reported.
        if (!known && !valueNext)
            unknown.push_back(argument);
    }
    return unknown;
}

std::vector<std::string> withPlainPathOpened(std::vector<std::string> arguments) {
    // A typed "--open=" wins over a plain word, and the arguments go back unchanged.
    for (const std::string& argument : arguments)
        if (argument.find("--open=") != std::string::npos)
            return arguments;
    // A plain word after "--remote-folder=" counts as part of that folder, so it is not among
    // these and is not opened.
    std::vector<std::string> unknown = unknownArguments(arguments);
    for (const std::string& word : unknown) {
        if (word.empty() || word[0] == '-')
            continue;
        // `unknown` holds copies, so the argument is looked up again by its text. The search
        // cannot fail, since each of these words came from `arguments`.
        auto at = std::find(arguments.begin(), arguments.end(), word);
        *at = "--open=" + word;
        break;
    }
    return arguments;
}

namespace {

// The path after `option`: up to the next " --" or the end of the line,
// spaces and double quotes trimmed from both ends.
std::string pathOption(const std::string& commandLine, const char* option) {
    size_t at = commandLine.find(option);
    if (at == std::string::npos)
        return {};
    at += std::strlen(option);
    // From --open="my match.vdt" --demo this takes the quoted name, and the trimming below leaves
    // my match.vdt. A single space or a lone "--" inside a word does not end the path.
    size_t end = commandLine.find(" --", at);
    std::string path = commandLine.substr(at, end == std::string::npos ? std::string::npos : end - at);
    size_t first = path.find_first_not_of(" \"");
    // A value of nothing but spaces and quotes reads the same as a missing option.
    if (first == std::string::npos)
        return {};
    size_t last = path.find_last_not_of(" \"");
    return path.substr(first, last - first + 1);
}

} // namespace

std::string openOption(const std::string& commandLine) {
    return pathOption(commandLine, "--open=");
}

namespace {

bool holds(const std::string& line, const char* option) {
    return line.find(option) != std::string::npos;
}

// The line without the text of "--open=", which runs to the next " --".
std::string withoutOpenValue(const std::string& line) {
    size_t at = line.find("--open=");
    if (at == std::string::npos)
        return line;
    // Keeps "--open=" itself, 7 characters, and everything from the next " --":
    // "--open=a--demo.vdt --board" becomes "--open= --board", in which "--demo" is no longer
    // found.
    size_t end = line.find(" --", at + 7);
    return line.substr(0, at + 7) + (end == std::string::npos ? std::string() : line.substr(end));
}

int copiesOption(const std::string& line) {
    size_t at = line.find("--copies=");
    if (at == std::string::npos)
        return 0;
    // The number starts after the 9 characters of "--copies=". Text that is no number gives 0, and
    // strtol caps a number too large for a long, so the clamp still holds: "12" gives 7 and "-3"
    // gives 0.
    long count = std::strtol(line.c_str() + at + 9, nullptr, 10);
    return int(std::clamp(count, 0L, 7L));
}

} // namespace

// The tab follows the order of the checks below, not the order typed: "--output --field" ends on
// Tab::Output, because "--output" is looked at after "--field". Moving a check can change the tab
// a line starts on.
StartRequest parseCommandLine(const std::string& commandLine) {
    StartRequest request;
    std::string line = withoutOpenValue(commandLine);
    request.copies = copiesOption(line);
    if (holds(line, "--demo") || holds(line, "--interlaced")) {
        request.demo = true;
        request.tab = Tab::Graphic;
    }
    // Any value other than "29.97", or none at all, gives "1080i25".
    if (holds(line, "--interlaced"))
        request.demoMode = optionValue(line, "--interlaced=").value_or("") == "29.97" ? "1080i29.97" : "1080i25";
    // Reads the whole command line, as `line` has already lost the path.
    request.open = openOption(commandLine);
    if (!request.open.empty())
        request.tab = Tab::Graphic;
    request.board = holds(line, "--board");
    request.stand = holds(line, "--stand");
    if (holds(line, "--field"))
        request.tab = Tab::Field;
    if (holds(line, "--streams"))
        request.tab = Tab::Output;
    if (holds(line, "--output")) {
        request.fullScreen = true;
        request.tab = Tab::Output;
    }
    request.fromNdi = optionValue(line, "--from-ndi=");
    // "--from-ndi=" does not set this off: it has a single dash before "ndi".
    if (holds(line, "--ndi")) {
        request.ndi = true;
        request.tab = Tab::Output;
    }
    request.selftest = holds(line, "--selftest");
    request.remoteFolder = pathOption(line, "--remote-folder=");
    return request;
}

} // namespace vdt
