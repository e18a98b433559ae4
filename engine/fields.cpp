// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "engine/fields.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vdt {

namespace {

struct PlaneShape {
    int rows = 0;
    size_t bytes = 0; // a row's bytes
};

// The planes of a frame, as many rows and bytes a row as the format has.
std::vector<PlaneShape> planesOf(const VideoFrame& frame) {
    int w = frame.width, h = frame.height, halfW = (w + 1) / 2, halfH = (h + 1) / 2;
    switch (frame.format) {
    case PixelFormat::NV12:
        return {{h, size_t(w)}, {halfH, size_t(halfW) * 2}};
    case PixelFormat::I420:
        return {{h, size_t(w)}, {halfH, size_t(halfW)}, {halfH, size_t(halfW)}};
    case PixelFormat::YUY2:
    case PixelFormat::UYVY:
        return {{h, size_t(halfW) * 4}};
    case PixelFormat::BGRA:
        return {{h, size_t(w) * 4}};
    }
    return {};
}

// A missing line from the two lines of its field above and the two below,
// with the cubic's weights (-1, 9, 9, -1) / 16: sharper than their mean, and
// nearer to what the camera saw between them.
void interpolateRow(const uint8_t* far0, const uint8_t* near0, const uint8_t* near1, const uint8_t* far1, uint8_t* out,
                    size_t bytes) {
    for (size_t i = 0; i < bytes; i++) {
        int value = (9 * (int(near0[i]) + int(near1[i])) - int(far0[i]) - int(far1[i]) + 8) >> 4;
        out[i] = uint8_t(std::clamp(value, 0, 255));
    }
}

// Rows of `parity` copied, every other row made from its neighbours of that
// parity (the nearest ones again at the picture's edges).
void fillField(const uint8_t* source, size_t sourceStride, uint8_t* out, size_t stride, PlaneShape shape, int parity) {
    // The rows of the field, clamped to the first and the last of them.
    int firstRow = parity, lastRow = (shape.rows - 1 - parity) / 2 * 2 + parity;
    auto fieldRow = [&](int row) { return source + size_t(std::clamp(row, firstRow, lastRow)) * sourceStride; };
    for (int row = 0; row < shape.rows; row++) {
        uint8_t* target = out + size_t(row) * stride;
        if ((row & 1) == parity)
            std::memcpy(target, source + size_t(row) * sourceStride, shape.bytes);
        else
            interpolateRow(fieldRow(row - 3), fieldRow(row - 1), fieldRow(row + 1), fieldRow(row + 3), target,
                           shape.bytes);
    }
}

FramePtr fieldOf(const VideoFrame& woven, int parity, double timeMs) {
    std::vector<PlaneShape> shapes = planesOf(woven);
    size_t total = 0;
    for (const PlaneShape& shape : shapes)
        total += shape.bytes * size_t(shape.rows);
    auto buffer = std::shared_ptr<uint8_t[]>(new uint8_t[total + 1]);
    auto field = std::make_shared<VideoFrame>(woven);
    field->fields = FieldOrder::Progressive;
    field->time = timeMs;
    size_t offset = 0;
    for (size_t i = 0; i < shapes.size(); i++) {
        uint8_t* out = buffer.get() + offset;
        fillField(woven.planes[i], size_t(woven.strides[i]), out, shapes[i].bytes, shapes[i], parity);
        field->planes[i] = out;
        field->strides[i] = int32_t(shapes[i].bytes);
        offset += shapes[i].bytes * size_t(shapes[i].rows);
    }
    field->owner = buffer;
    return field;
}

} // namespace

FieldOrder fieldOrderInForce(FieldOrder fromSource, FieldSetting setting) {
    switch (setting) {
    case FieldSetting::Automatic:
        return fromSource;
    case FieldSetting::Progressive:
        return FieldOrder::Progressive;
    case FieldSetting::TopFirst:
        return FieldOrder::TopFirst;
    case FieldSetting::BottomFirst:
        return FieldOrder::BottomFirst;
    }
    return fromSource;
}

std::array<FramePtr, 2> splitFields(const FramePtr& woven, FieldOrder order, double secondFieldDelayMs) {
    if (woven->height < 2 || planesOf(*woven).empty())
        return {woven, woven};
    int firstParity = order == FieldOrder::BottomFirst ? 1 : 0;
    return {fieldOf(*woven, firstParity, woven->time),
            fieldOf(*woven, 1 - firstParity, woven->time + secondFieldDelayMs)};
}

FramePtr weaveFields(const VideoFrame& top, const VideoFrame& bottom, FieldOrder order) {
    if (top.format != PixelFormat::NV12 || bottom.format != PixelFormat::NV12 || top.width != bottom.width ||
        top.height != bottom.height)
        return nullptr;
    uint8_t* pixels = nullptr;
    std::shared_ptr<VideoFrame> woven = makeOutputFrame(top.width, top.height, &pixels);
    const VideoFrame& first = order == FieldOrder::BottomFirst ? bottom : top;
    woven->time = first.time;
    woven->number = first.number;
    woven->fields = order;
    std::vector<PlaneShape> shapes = planesOf(*woven);
    uint8_t* out = pixels; // the chroma rows follow the luma rows
    for (size_t i = 0; i < shapes.size(); i++)
        for (int row = 0; row < shapes[i].rows; row++, out += shapes[i].bytes) {
            const VideoFrame& from = row % 2 == 0 ? top : bottom;
            std::memcpy(out, from.planes[i] + size_t(row) * size_t(from.strides[i]), shapes[i].bytes);
        }
    return woven;
}

double FieldClock::secondFieldDelay(double frameTimeMs) {
    double gap = previousMs < 0 ? periodMs : frameTimeMs - previousMs;
    previousMs = frameTimeMs;
    // Only gaps of frame rates from 20 to 75 frames a second count: a stall or
    // a burst says nothing of the rate.
    if (gap >= 1000.0 / 75 && gap <= 1000.0 / 20)
        periodMs += 0.1 * (gap - periodMs);
    return periodMs / 2;
}

} // namespace vdt
