// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// verdanta-tool: drives the program's parts from a script. Each subcommand
// prints what it measured as one JSON object on its last line.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "ndi/ndi.h"
#include "outputs/ffmpeg_log.h"
#include "tools/options.h"

namespace vdt::tool {
// One line each, so that new subcommands merge cleanly.
extern const Subcommand engineCommand;
// A const at namespace scope is private to its file unless declared extern, so these declarations
// are what let the table below point at objects defined elsewhere. A new subcommand needs a line
// here and one in the table; with this line alone it links but cannot be found by name.
extern const Subcommand arrangeCommand;
extern const Subcommand trackCommand;
extern const Subcommand outputCommand;
extern const Subcommand keyCommand;
extern const Subcommand modelCommand;
extern const Subcommand movingCommand;
extern const Subcommand boardCommand;
extern const Subcommand setupCommand;
extern const Subcommand relocateCommand;
extern const Subcommand lensCommand;
} // namespace vdt::tool

namespace {

using vdt::tool::Subcommand;

// The order here is the order in which the usage lists the subcommands.
const Subcommand* const subcommands[] = {
    // clang-format off
    &vdt::tool::engineCommand,
    &vdt::tool::arrangeCommand,
    &vdt::tool::trackCommand,
    &vdt::tool::outputCommand,
    &vdt::tool::keyCommand,
    &vdt::tool::modelCommand,
    &vdt::tool::movingCommand,
    &vdt::tool::boardCommand,
    &vdt::tool::setupCommand,
    &vdt::tool::relocateCommand,
    &vdt::tool::lensCommand,
    // clang-format on
};

// Asked for, the usage goes to standard output; after a mistake, to standard error.
void printUsage(std::FILE* to) {
    std::fprintf(to, "Usage: verdanta-tool SUBCOMMAND [OPTIONS]\n"
                     "       verdanta-tool help SUBCOMMAND   prints a subcommand's options\n"
                     "       verdanta-tool SUBCOMMAND --help prints the same\n"
                     "       verdanta-tool --version         prints the version\n\n"
                     "Drives Verdanta's parts from a script; each subcommand prints what it measured\n"
                     "as one JSON object on its last line.\n\n");
    for (auto* subcommand : subcommands)
        std::fprintf(to, "  %s\n", subcommand->usage);
}

bool asksForHelp(const char* word) {
    return std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0;
}

int printVersion() {
    std::printf("verdanta-tool (Verdanta) %s\n", VDT_VERSION);
    return 0;
}

// Matches the whole name, case included, and returns null when nothing matches, which both callers
// in main turn into exit code 2.
const Subcommand* findSubcommand(const char* name) {
    for (auto* subcommand : subcommands)
        if (std::strcmp(name, subcommand->name) == 0)
            return subcommand;
    return nullptr;
}

int noSuchSubcommand(const char* name) {
    std::fprintf(stderr, "verdanta-tool has no subcommand \"%s\".\n\n", name);
    printUsage(stderr);
    return 2;
}

// Returns the exit code of the process: 2 for a command line that does not parse, 1 for an
// exception while the subcommand works, otherwise what the subcommand itself returns.
int run(const Subcommand& subcommand, std::vector<std::string> arguments) {
    // Looks at every word before parsing, so help or the version is printed even when the other
    // words would be refused.
    for (const std::string& word : arguments) {
        if (asksForHelp(word.c_str())) {
            std::fputs(vdt::tool::optionsHelp(subcommand).c_str(), stdout);
            return 0;
        }
        if (word == "--version")
            return printVersion();
    }
    // A first word that is no option is the path of a subcommand that takes one.
    bool takesPath = std::find(subcommand.accepted.begin(), subcommand.accepted.end(), std::string("path=")) !=
                     subcommand.accepted.end();
    // Rewriting the word lets parseOptions treat it like any other option: match.mp4 becomes
    // --path=match.mp4. Without this, a word that does not begin with -- would be refused as
    // stray.
    if (takesPath && !arguments.empty() && arguments[0].rfind("--", 0) != 0)
        arguments[0] = "--path=" + arguments[0];
    vdt::tool::Options options;
    try {
        options = vdt::tool::parseOptions(arguments, subcommand.accepted);
    } catch (const vdt::tool::UsageError& refused) {
        std::fprintf(stderr, "verdanta-tool %s: %s\nUsage: verdanta-tool %s\n", subcommand.name, refused.what(),
                     subcommand.usage);
        return 2;
    }
    // A bad number or size is found only when the subcommand reads its options, so it throws in
    // here and ends with 1, not 2.
    try {
        int code = subcommand.run(options);
        vdt::shutdownNdi(); // once every NDI input and output of the subcommand has gone
        return code;
    } catch (const std::exception& failure) {
        // The message goes out twice: as plain text for a person, and as a JSON object on standard
        // output, so that a script reading the last line finds the error there.
        std::fprintf(stderr, "%s\n", failure.what());
        std::printf("%s\n", vdt::tool::JsonLine().add("error", failure.what()).str().c_str());
        return 1;
    }
}

} // namespace

int main(int argc, char** argv) {
    vdt::routeFfmpegLog();
    if (argc < 2) {
        printUsage(stderr);
        return 2;
    }
    // A bare help asks for the whole list. Taking that case here guarantees that argv[2] exists
    // where help is handled further down.
    if (asksForHelp(argv[1]) || (std::strcmp(argv[1], "help") == 0 && argc == 2)) {
        printUsage(stdout);
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0)
        return printVersion();
    if (std::strcmp(argv[1], "help") == 0) {
        const Subcommand* subcommand = findSubcommand(argv[2]);
        if (!subcommand)
            return noSuchSubcommand(argv[2]);
        std::fputs(vdt::tool::optionsHelp(*subcommand).c_str(), stdout);
        return 0;
    }
    const Subcommand* subcommand = findSubcommand(argv[1]);
    if (!subcommand)
        return noSuchSubcommand(argv[1]);
    // Drops the program name and the subcommand, so the options start at index 0; the vector is
    // empty when nothing follows.
    return run(*subcommand, std::vector<std::string>(argv + 2, argv + argc));
}
