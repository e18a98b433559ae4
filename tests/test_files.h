// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Files a test makes and reads: a private folder removed afterwards, and a
// file's whole text. Plain C++, so that the fuzz targets may use it too.
#pragma once

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include <stdlib.h>

namespace vdt::test {

// A fresh folder of its own under the system's temporary folder, removed with
// all it holds by the destructor.
class TempFolder {
public:
    explicit TempFolder(const std::string& name = "test") {
        std::string pattern = (std::filesystem::temp_directory_path() / ("vdt-" + name + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            throw std::filesystem::filesystem_error("No temporary folder could be made.", pattern,
                                                    std::error_code(errno, std::generic_category()));
        path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string pathOf(const std::string& name) const { return (path / name).string(); }

    // Writes `bytes` to the file `name` inside, making the folders on its way.
    std::filesystem::path write(const std::string& name, const std::string& bytes) const {
        std::filesystem::path file = path / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

    std::filesystem::path path;
};

// The file's whole content; empty when it cannot be read.
inline std::string fileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The line of a setup text that begins with `key`, without its end; empty when
// there is none.
inline std::string lineOf(const std::string& text, const std::string& key) {
    size_t at = text.find("\n" + key + " ");
    if (at == std::string::npos)
        return {};
    size_t end = text.find('\n', at + 1);
    return text.substr(at + 1, end - at - 1);
}

} // namespace vdt::test
