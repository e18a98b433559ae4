// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Inside the graphics folder only: a file's bytes for the still-picture and
// animation readers, which decide for themselves what the bytes may be.
#pragma once

#include <cerrno>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vdt {

// The most a picture or an animation read whole may hold: an uncompressed
// 16-bit 8192 × 8192 TIFF with alpha is 512 MiB.
inline constexpr uint64_t graphicMaxFileBytes = 512ull << 20;

namespace fileMessage {
inline constexpr const char* notAFile = "That is not a file that can be read: it is a folder, a pipe or a device.";
inline constexpr const char* tooLarge = "That file is larger than 512 MB, more than a graphic can use.";
} // namespace fileMessage

// Opens only a regular file, and without blocking, so that a pipe or a device
// under a picture's name never stalls the reader; -1 when it is none.
// `problem` gets the operator's sentence for what is not a file.
inline int openRegularFile(const std::string& path, struct stat& status, std::string* problem = nullptr) {
    int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (file < 0)
        return -1;
    if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(file);
        if (problem)
            *problem = fileMessage::notAFile;
        return -1;
    }
    return file;
}

// Up to `wanted` bytes from the start of an open file; fewer at its end.
inline bool readUpTo(int file, std::vector<uint8_t>& bytes, size_t wanted) {
    bytes.resize(wanted);
    size_t done = 0;
    while (done < wanted) {
        ssize_t got = ::read(file, bytes.data() + done, wanted - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break; // shrank while we read
        done += size_t(got);
    }
    bytes.resize(done);
    return true;
}

// The whole file into `bytes`, when it is a regular file of at most
// `graphicMaxFileBytes`; false otherwise, with the operator's sentence in
// `problem` where there is one (a missing or damaged file has none). Never throws.
inline bool readFileBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string* problem = nullptr) {
    struct stat status {};
    int file = openRegularFile(path, status, problem);
    if (file < 0)
        return false;
    bool read = false;
    if (uint64_t(status.st_size) > graphicMaxFileBytes) {
        if (problem)
            *problem = fileMessage::tooLarge;
    } else {
        try {
            read = readUpTo(file, bytes, size_t(status.st_size));
        } catch (const std::bad_alloc&) {
            read = false;
        }
    }
    ::close(file);
    return read;
}

// The first `count` bytes (fewer when the file is shorter); false when it is
// no regular file or cannot be read.
inline bool readFileHead(const std::string& path, std::vector<uint8_t>& bytes, size_t count) {
    struct stat status {};
    int file = openRegularFile(path, status);
    if (file < 0)
        return false;
    bool read = readUpTo(file, bytes, count);
    ::close(file);
    return read;
}

} // namespace vdt
