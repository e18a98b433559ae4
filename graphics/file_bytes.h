// Inside the graphics folder only: a file's bytes for the still-picture and
// animation readers, which decide for themselves what the bytes may be.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vdt {

// The whole file into `bytes`; false when it cannot be opened or read. Unlike
// the model reader's `readWholeFile`, it takes any size and never throws.
inline bool readFileBytes(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

} // namespace vdt
