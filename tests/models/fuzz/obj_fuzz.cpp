// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The input is an OBJ file, and after its first zero byte the "fuzz.mtl" beside it.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "models/model.h"
#include "tests/models/fuzz/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path path = vdt::fuzz::folder() / "model.obj";
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    size_t objSize = zero ? size_t(zero - data) : size;
    {
        std::ofstream library(vdt::fuzz::folder() / "fuzz.mtl", std::ios::binary | std::ios::trunc);
        if (zero)
            library.write(reinterpret_cast<const char*>(zero + 1), std::streamsize(size - objSize - 1));
    }
    try {
        vdt::Model model = vdt::readObj(path, std::vector<uint8_t>(data, data + objSize));
        vdt::finishModel(model);
    } catch (const vdt::Bad&) {
    }
    return 0;
}
