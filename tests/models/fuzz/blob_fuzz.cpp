// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <cstddef>
#include <cstdint>
#include <vector>

#include "models/model_blob.h"
#include "models/prepare.h"

// A model blob from a setup file, read and, when it is accepted, written and
// drawn small again as the program would.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (auto model = vdt::readModelBlob(std::vector<uint8_t>(data, data + size))) {
        vdt::writeModelBlob(*model);
        vdt::renderView(*model, 16);
    }
    return 0;
}
