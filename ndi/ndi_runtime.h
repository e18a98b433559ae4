// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The NDI runtime's side of the border: the few structures and the entry
// points this program calls, declared here from their documented meaning.
// The runtime is a shared library of its vendor, loaded at run time by
// ndi/ndi.h; nothing of the vendor's own headers is used.
//
// The layouts follow the runtime's C interface on 64-bit Linux: plain C
// structures, 32-bit enumerations, C++ `bool` as one byte, the platform's
// ordinary calling convention.
#pragma once

#include <cstdint>

namespace vdt::ndi {

// Four characters packed little-end first, as the runtime spells picture formats.
constexpr int32_t fourcc(char a, char b, char c, char d) {
    return int32_t(uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
                   uint32_t(uint8_t(d)) << 24);
}
inline constexpr int32_t fourccUyvy = fourcc('U', 'Y', 'V', 'Y');
inline constexpr int32_t fourccBgra = fourcc('B', 'G', 'R', 'A');
inline constexpr int32_t fourccBgrx = fourcc('B', 'G', 'R', 'X');
inline constexpr int32_t fourccNv12 = fourcc('N', 'V', '1', '2');

// What a capture answered.
inline constexpr int32_t frameTypeNone = 0;
inline constexpr int32_t frameTypeVideo = 1;

// Receiver settings: UYVY for opaque pictures and BGRA for pictures with
// alpha; the highest bandwidth.
inline constexpr int32_t colourUyvyBgra = 1;
inline constexpr int32_t bandwidthHighest = 101;

// How a frame's lines were taken: woven from two fields (field 0 on the even
// lines, and first in time), or all at once.
inline constexpr int32_t frameFormatInterleaved = 0;
inline constexpr int32_t frameFormatProgressive = 1;
// A single field: field 0 or field 1.
inline constexpr int32_t frameFormatField0 = 2;
inline constexpr int32_t frameFormatField1 = 3;
// The timecode that asks the runtime to make one up.
inline constexpr int64_t timecodeSynthesize = INT64_MAX;
// A received frame's timestamp when the sender gave none.
inline constexpr int64_t timestampUndefined = INT64_MAX;

// A source on the network: its full name ("COMPUTER (stream)") and where it is.
struct SourceEntry {
    const char* name = nullptr;
    const char* address = nullptr;
};

struct FindSettings {
    bool showLocalSources = true;
    const char* groups = nullptr;
    const char* extraAddresses = nullptr;
};

struct ReceiverSettings {
    SourceEntry source;
    int32_t colourFormat = colourUyvyBgra;
    int32_t bandwidth = bandwidthHighest;
    bool allowVideoFields = false;
    const char* receiverName = nullptr;
};

struct SenderSettings {
    const char* name = nullptr;
    const char* groups = nullptr;
    bool clockVideo = false;
    bool clockAudio = false;
};

// One video frame, version 2 of the runtime's structure.
struct VideoFrameV2 {
    int32_t width = 0;
    int32_t height = 0;
    int32_t fourcc = 0;
    int32_t frameRateNumerator = 0;
    int32_t frameRateDenominator = 0;
    float pictureAspectRatio = 0;
    int32_t frameFormat = frameFormatProgressive;
    int64_t timecode = 0;
    uint8_t* data = nullptr;
    int32_t lineStride = 0; // bytes from one row to the next; 0 for packed rows
    const char* metadata = nullptr;
    int64_t timestamp = 0; // 100 ns units of UTC time, from the sender
};

extern "C" {
using InitializeCall = bool (*)();
using DestroyCall = void (*)();
using FindCreateCall = void* (*)(const FindSettings*);
using FindWaitCall = bool (*)(void* finder, uint32_t timeoutMs);
using FindCurrentCall = const SourceEntry* (*)(void* finder, uint32_t* count);
using FindDestroyCall = void (*)(void* finder);
using RecvCreateCall = void* (*)(const ReceiverSettings*);
using RecvCaptureCall = int32_t (*)(void* receiver, VideoFrameV2* video, void* audio, void* metadata,
                                    uint32_t timeoutMs);
using RecvFreeVideoCall = void (*)(void* receiver, const VideoFrameV2* video);
using RecvDestroyCall = void (*)(void* receiver);
using SendCreateCall = void* (*)(const SenderSettings*);
using SendVideoCall = void (*)(void* sender, const VideoFrameV2* video);
using SendDestroyCall = void (*)(void* sender);
using SendConnectionsCall = int32_t (*)(void* sender, uint32_t timeoutMs);
}

// The runtime's entry points by the names it exports them under. All but the
// last are required.
struct EntryPoints {
    InitializeCall initialize = nullptr;
    DestroyCall destroy = nullptr;
    FindCreateCall findCreate = nullptr;
    FindWaitCall findWait = nullptr;
    FindCurrentCall findCurrent = nullptr;
    FindDestroyCall findDestroy = nullptr;
    RecvCreateCall recvCreate = nullptr;
    RecvCaptureCall recvCapture = nullptr;
    RecvFreeVideoCall recvFreeVideo = nullptr;
    RecvDestroyCall recvDestroy = nullptr;
    SendCreateCall sendCreate = nullptr;
    SendVideoCall sendVideo = nullptr;
    SendDestroyCall sendDestroy = nullptr;
    SendConnectionsCall sendConnections = nullptr; // older runtimes lack it
};

inline constexpr const char* initializeName = "NDIlib_initialize";
inline constexpr const char* destroyName = "NDIlib_destroy";
inline constexpr const char* findCreateName = "NDIlib_find_create_v2";
inline constexpr const char* findWaitName = "NDIlib_find_wait_for_sources";
inline constexpr const char* findCurrentName = "NDIlib_find_get_current_sources";
inline constexpr const char* findDestroyName = "NDIlib_find_destroy";
inline constexpr const char* recvCreateName = "NDIlib_recv_create_v3";
inline constexpr const char* recvCaptureName = "NDIlib_recv_capture_v3";
inline constexpr const char* recvFreeVideoName = "NDIlib_recv_free_video_v2";
inline constexpr const char* recvDestroyName = "NDIlib_recv_destroy";
inline constexpr const char* sendCreateName = "NDIlib_send_create";
inline constexpr const char* sendVideoName = "NDIlib_send_send_video_v2";
inline constexpr const char* sendDestroyName = "NDIlib_send_destroy";
inline constexpr const char* sendConnectionsName = "NDIlib_send_get_no_connections";

} // namespace vdt::ndi
