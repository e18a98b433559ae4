// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <cstddef>
#include <cstdint>

#include "models/json.h"

// Parses the input as JSON and, when member "a" is a filled array, reads its first element as an
// index; a Bad counts as an expected refusal.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    try {
        vdt::JsonValue value = vdt::parseJson(text, text + size);
        const vdt::JsonValue& first = vdt::member(value, "a");
        if (first.kind == vdt::JsonValue::Array && !first.items.empty())
            vdt::index(vdt::element(first, 0), 0);
    } catch (const vdt::Bad&) {
    }
    return 0;
}
