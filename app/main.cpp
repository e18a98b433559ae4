// verdanta: the operator's program.
#include <exception>
#include <string>

#include "app/operator_window.h"
#include "app/window_system.h"
#include "frame/log.h"

int main(int argc, char** argv) {
    std::string commandLine;
    for (int i = 1; i < argc; i++) {
        if (i > 1)
            commandLine += ' ';
        commandLine += argv[i];
    }
    try {
        return vdt::run(commandLine);
    } catch (const std::exception& failure) {
        vdt::logLine("window", std::string("Start-up failed: ") + failure.what());
        vdt::showMessageBox(failure.what(), true);
        return 1;
    }
}
