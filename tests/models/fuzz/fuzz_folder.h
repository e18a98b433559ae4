// The folder a fuzzed model lives in, with a few files it may name.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <opencv2/imgcodecs.hpp>

namespace vdt::fuzz {

inline const std::filesystem::path& folder() {
    static std::filesystem::path path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "vdt-fuzz-XXXXXX").string();
        std::filesystem::path made = mkdtemp(pattern.data());
        std::ofstream(made / "mesh.bin", std::ios::binary) << std::string(96, '\0');
        std::vector<uint8_t> png;
        cv::imencode(".png", cv::Mat(2, 2, CV_8UC3, cv::Scalar(1, 2, 3)), png);
        std::ofstream(made / "tex.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        return made;
    }();
    static const bool removedAtExit = std::atexit([] {
                                          std::error_code ignored;
                                          std::filesystem::remove_all(folder(), ignored);
                                      }) == 0;
    (void)removedAtExit;
    return path;
}

} // namespace vdt::fuzz
