// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <cstddef>
#include <cstdint>

#include "models/model.h"
#include "tests/models/fuzz/fuzz_folder.h"

// Reads the input as a glTF model in the fuzz folder and finishes it; a Bad is an expected
// refusal, while anything else that escapes ends the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path path = vdt::fuzz::folder() / "model.gltf";
    try {
        vdt::Model model = vdt::readGltf(path, std::vector<uint8_t>(data, data + size));
        vdt::finishModel(model);
    } catch (const vdt::Bad&) {
    }
    return 0;
}
