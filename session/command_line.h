// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The program's command line: the options it knows, what `--help` says of
// each, what a line asks for at start-up, and the arguments that match none
// of them. Options are found as plain substrings of the whole line, in the
// table's order.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "session/tab.h"

namespace vdt {

struct CommandLineOption {
    const char* text;  // as typed, "=" included where a value follows
    const char* value; // what follows, for the help text; "" for none
    const char* help;
};

const std::vector<CommandLineOption>& commandLineOptions();

// The arguments joined by single spaces, as the options are searched in.
std::string joinArguments(int argc, char** argv);
std::string joinArguments(const std::vector<std::string>& arguments);

// "verdanta --help": the usage and one line an option.
std::string helpText();
// "Verdanta 0.1".
std::string versionText();

// The value typed after `option` (such as "--from-ndi="), up to the next
// space; nothing when the option is not on the line.
std::optional<std::string> optionValue(const std::string& commandLine, const char* option);

// The arguments that are no option and no option's value, each reported by
// the program on standard error before it goes on.
std::vector<std::string> unknownArguments(const std::vector<std::string>& arguments);

// "verdanta match.vdt", as a file manager or a shell starts it: without an
// "--open=", the first argument that is no option and no option's value
// becomes "--open=" and that path. Other arguments stay as they are.
std::vector<std::string> withPlainPathOpened(std::vector<std::string> arguments);

// The path given with "--open=": up to the next " --" or the end of the
// line, spaces and double quotes trimmed from both ends; empty when the
// option is not there.
std::string openOption(const std::string& commandLine);

// What a command line asks for at start-up, applied in this order.
struct StartRequest {
    int copies = 0; // 0 to 7 copies of the first graphic
    bool demo = false;
    std::string demoMode; // "" progressive; "1080i25" or "1080i29.97" with --interlaced
    std::string open;     // a path to open as if dropped; empty for none
    bool board = false;
    bool stand = false;
    bool fullScreen = false;
    std::optional<std::string> fromNdi; // the text an NDI source's name must hold; "" any
    bool ndi = false;
    bool selftest = false;
    std::optional<Tab> tab;   // the last tab choice wins
    std::string remoteFolder; // "--remote-folder=": where the remote control may also open and save setups
};

// The text of "--open=" is taken out before the other options are looked
// for, so that a path never reads as an option.
StartRequest parseCommandLine(const std::string& commandLine);

} // namespace vdt
