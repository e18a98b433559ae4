// verdanta: the operator's program.
#include <exception>
#include <string>

#include "app/operator_window.h"
#include "app/window_system.h"
#include "inputs/ndi.h"

int main(int argc, char** argv) {
    std::string commandLine;
    for (int i = 1; i < argc; i++) {
        if (i > 1)
            commandLine += ' ';
        commandLine += argv[i];
    }
    int code = 1;
    try {
        code = vdt::run(commandLine);
    } catch (const std::exception& failure) {
        vdt::showMessageBox(failure.what(), true);
    }
    vdt::shutdownNdi(); // every NDI input and output has gone with the window
    return code;
}
