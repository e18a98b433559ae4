// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Small model files made by the tests themselves, in a `TempFolder`: GLB bytes
// assembled in code, and binary buffers of floats and indices.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/test_files.h"

namespace vdt::test {

inline std::vector<uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

template <typename T> std::string binaryOf(std::initializer_list<T> values) {
    std::string bytes(values.size() * sizeof(T), '\0');
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

inline void appendU32(std::string& bytes, uint32_t value) {
    for (int k = 0; k < 4; ++k)
        bytes += char(value >> (8 * k));
}

struct Chunk {
    uint32_t type;
    std::string data;
};

inline constexpr uint32_t jsonChunk = 0x4E4F534A, binChunk = 0x004E4942;

// A GLB file of the given chunks, each padded to four bytes.
inline std::string glbOf(std::initializer_list<Chunk> chunks, uint32_t version = 2) {
    std::string bytes = "glTF";
    appendU32(bytes, version);
    appendU32(bytes, 0); // total length, which readers do not need
    for (auto& chunk : chunks) {
        std::string data = chunk.data;
        while (data.size() % 4)
            data += chunk.type == jsonChunk ? ' ' : '\0';
        appendU32(bytes, uint32_t(data.size()));
        appendU32(bytes, chunk.type);
        bytes += data;
    }
    return bytes;
}

inline std::string base64Of(const std::string& bytes) {
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t block = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size())
            block |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size())
            block |= uint8_t(bytes[i + 2]);
        size_t present = std::min<size_t>(bytes.size() - i, 3) + 1;
        for (size_t k = 0; k < 4; ++k)
            text += k < present ? alphabet[(block >> (18 - 6 * k)) & 63] : '=';
    }
    return text;
}

} // namespace vdt::test
