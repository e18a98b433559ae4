// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The input is a whole setup file's text, read as the opener reads it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "setup/setup_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vdt::Setup setup;
    std::string message = vdt::readSetupText(std::string_view(reinterpret_cast<const char*>(data), size), setup);
    if (message.empty())
        (void)vdt::setupText(setup); // what was read can be written again
    return 0;
}
