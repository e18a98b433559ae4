// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// What a decoded FFmpeg picture becomes for the engine: the formats it takes
// are handed on as they are, every other one is converted with swscale on the
// input's thread. Used by MediaSource and the inputs benchmark.
#pragma once

#include <memory>
#include <optional>

#include "frame/frame.h"

struct AVFrame;
struct SwsContext;

namespace vdt {

// The engine's format for an FFmpeg pixel format it takes without converting.
std::optional<PixelFormat> engineFormatOf(int avPixelFormat);

// Whether an FFmpeg pixel format is full range by its name (yuvj...).
bool isFullRangeLayout(int avPixelFormat);

// The engine format a picture in another FFmpeg format is converted to, chosen
// so that nothing is lost that the engine would keep: 4:2:2 and 4:4:4 YUV
// become YUY2 (no chroma rows are merged, so the fields of an interlaced
// picture stay apart), subsampled 4:2:0 YUV and grey become NV12, RGB becomes
// BGRA. Empty when swscale cannot read the format.
std::optional<PixelFormat> conversionTargetOf(int avPixelFormat);

// How the lines of a decoded picture were taken, from its own flags and its
// stream's field order (an AVFieldOrder). The picture's flag says whether it
// is interlaced; a stream that names TT or BB decides the order, because
// FFmpeg's H.264 decoder leaves the picture's top-first flag unset without
// picture timing.
FieldOrder fieldOrderOf(bool pictureInterlaced, bool pictureTopFirst, int streamFieldOrder);

// Converts pictures of one stream, keeping one swscale context for as long as
// the format and size stay.
class PictureConverter {
public:
    // `threads`: swscale's slices, 0 for one a core. Beyond four a 1080
    // picture converts no faster, and the engine and tracking need the cores.
    explicit PictureConverter(int threads = 4) : threads(threads) {}
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;
    ~PictureConverter();

    // `decoded` in a format that `conversionTargetOf` names, converted into a
    // new picture of the same size, the same matrix and range. Its frame's
    // `owner` is the converted picture; everything but width, height, format,
    // planes, strides and fullRange is left for the caller. Null when
    // swscale fails.
    std::shared_ptr<VideoFrame> convert(const AVFrame& decoded, bool bt709, bool fullRange);

private:
    int threads;
    SwsContext* scaler = nullptr;
    int sourceFormat = -1, width = 0, height = 0;
    bool sourceFull = false, sourceBt709 = false;
};

} // namespace vdt
