// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// verdanta: the operator's program.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/operator_window.h"
#include "frame/log.h"
#include "ndi/ndi.h"
#include "outputs/ffmpeg_log.h"
#include "platform/window_system.h"
#include "session/command_line.h"

// Takes the program from its arguments to its exit code. Help and version requests print their
// text and return 0 before any window is made, and arguments that are not recognised are reported
// on stderr without stopping the start. The joined command line then goes to the operator window,
// and NDI is shut down once that has returned or failed.
int main(int argc, char** argv) {
    vdt::routeFfmpegLog();
    std::vector<std::string> arguments = vdt::withPlainPathOpened(std::vector<std::string>(argv + 1, argv + argc));
    std::string commandLine = vdt::joinArguments(arguments);
    if (commandLine.find("--help") != std::string::npos) {
        std::fputs(vdt::helpText().c_str(), stdout);
        return 0;
    }
    if (commandLine.find("--version") != std::string::npos) {
        std::printf("%s\n", vdt::versionText().c_str());
        return 0;
    }
    for (const std::string& unknown : vdt::unknownArguments(arguments))
        std::fprintf(stderr, "verdanta: \"%s\" is not an option; it is left alone. See verdanta --help.\n",
                     unknown.c_str());
    // Stays 1 when run() throws, since the assignment below is then skipped.
    int code = 1;
    try {
        code = vdt::run(commandLine);
    } catch (const std::exception& failure) {
        vdt::logLine("window", std::string("Start-up failed: ") + failure.what());
        vdt::showMessageBox(failure.what(), true);
    }
    vdt::shutdownNdi(); // every NDI input and output has gone with the window
    return code;
}
