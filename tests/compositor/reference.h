// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Plain C++ versions of the compositor's pass arithmetic, to hold the GPU
// output against. Colours are display values 0..1.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "frame/frame.h"

namespace vdt::reference {

using Rgb = std::array<double, 3>;

// One channel of an 8-bit texture of `width` x `height` texels with
// `channels` interleaved channels; rows `stride` bytes apart.
struct Plane {
    const uint8_t* rows;
    int stride, width, height, channels;

    double texel(int x, int y, int channel) const {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return rows[ptrdiff_t(y) * stride + x * channels + channel] / 255.0;
    }
    // Bilinear read at a normalised position, clamped at the edges.
    double bilinear(double u, double v, int channel) const {
        double x = u * width - 0.5, y = v * height - 0.5;
        int x0 = int(std::floor(x)), y0 = int(std::floor(y));
        double fx = x - x0, fy = y - y0;
        double top = texel(x0, y0, channel) * (1 - fx) + texel(x0 + 1, y0, channel) * fx;
        double bottom = texel(x0, y0 + 1, channel) * (1 - fx) + texel(x0 + 1, y0 + 1, channel) * fx;
        return top * (1 - fy) + bottom * fy;
    }
};

// The Convert pass for pixel (x, y) of the frame.
inline Rgb convert(const VideoFrame& f, int x, int y) {
    int w = f.width, h = f.height, w2 = (w + 1) / 2, h2 = (h + 1) / 2;
    if (f.format == PixelFormat::BGRA) {
        Plane p{f.planes[0], f.strides[0], w, h, 4};
        return {p.texel(x, y, 2), p.texel(x, y, 1), p.texel(x, y, 0)};
    }
    double u = (x + 1.0) / w, v = (y + 0.5) / h;
    double luma, cb, cr;
    if (f.format == PixelFormat::YUY2 || f.format == PixelFormat::UYVY) {
        Plane p{f.planes[0], f.strides[0], w2, h, 4};
        // Byte positions of Y0, U, Y1, V within a texel.
        std::array<int, 4> at =
            f.format == PixelFormat::YUY2 ? std::array<int, 4>{0, 1, 2, 3} : std::array<int, 4>{1, 0, 3, 2};
        luma = p.texel(x / 2, y, x % 2 ? at[2] : at[0]);
        cb = p.bilinear(u, v, at[1]);
        cr = p.bilinear(u, v, at[3]);
    } else if (f.format == PixelFormat::NV12) {
        luma = Plane{f.planes[0], f.strides[0], w, h, 1}.texel(x, y, 0);
        Plane chroma{f.planes[1], f.strides[1], w2, h2, 2};
        cb = chroma.bilinear(u, v, 0);
        cr = chroma.bilinear(u, v, 1);
    } else {
        luma = Plane{f.planes[0], f.strides[0], w, h, 1}.texel(x, y, 0);
        cb = Plane{f.planes[1], f.strides[1], w2, h2, 1}.bilinear(u, v, 0);
        cr = Plane{f.planes[2], f.strides[2], w2, h2, 1}.bilinear(u, v, 0);
    }
    cb -= 128 / 255.0;
    cr -= 128 / 255.0;
    if (!f.fullRange) {
        luma = (luma - 16 / 255.0) * 255 / 219;
        cb *= 255 / 224.0;
        cr *= 255 / 224.0;
    }
    Rgb rgb = f.bt709 ? Rgb{luma + 1.5748 * cr, luma - 0.1873 * cb - 0.4681 * cr, luma + 1.8556 * cb}
                      : Rgb{luma + 1.4020 * cr, luma - 0.3441 * cb - 0.7141 * cr, luma + 1.7720 * cb};
    for (double& c : rgb)
        c = std::clamp(c, 0.0, 1.0);
    return rgb;
}

// An 8-bit picture in red, green, blue order, `width` x `height`.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;

    Rgb at(int x, int y) const {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
        return {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0};
    }
    Rgb bilinear(double u, double v) const {
        Plane plane{rgb.data(), width * 3, width, height, 3};
        return {plane.bilinear(u, v, 0), plane.bilinear(u, v, 1), plane.bilinear(u, v, 2)};
    }
};

// The red, green and blue of a BGRA frame.
inline Picture pictureOf(const VideoFrame& bgra) {
    Picture picture{bgra.width, bgra.height, {}};
    for (int y = 0; y < bgra.height; ++y)
        for (int x = 0; x < bgra.width; ++x) {
            const uint8_t* p = bgra.planes[0] + ptrdiff_t(y) * bgra.strides[0] + 4 * x;
            picture.rgb.insert(picture.rgb.end(), {p[2], p[1], p[0]});
        }
    return picture;
}

// Video-level codes of a display colour: luma, Cb, Cr as 0..255 values.
inline std::array<double, 3> streamCodes(const Rgb& c, bool bt709) {
    double kr = bt709 ? 0.2126 : 0.299, kb = bt709 ? 0.0722 : 0.114;
    double y = kr * c[0] + (1 - kr - kb) * c[1] + kb * c[2];
    return {16 + 219 * y, 128 + 112 * (c[2] - y) / (1 - kb), 128 + 112 * (c[0] - y) / (1 - kr)};
}

inline double lumaCode(const Picture& p, int x, int y) {
    return streamCodes(p.at(x, y), p.height >= 720)[0];
}

// Cb and Cr codes of chroma pixel (i, j).
inline std::array<double, 2> chromaCodes(const Picture& p, int i, int j) {
    double px = 2.0 * i, py = 2.0 * j + 1;
    Rgb a = p.bilinear(px / p.width, py / p.height), b = p.bilinear((px + 1) / p.width, py / p.height);
    Rgb mean{(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
    auto codes = streamCodes(mean, p.height >= 720);
    return {codes[1], codes[2]};
}

// Where Blit places a w x h picture in a W x H target: x0, y0, g, k.
inline std::array<int, 4> blitRectangle(int w, int h, int targetWidth, int targetHeight) {
    double f = std::min(double(targetHeight) / h, double(targetWidth) / w);
    int g = int(std::lround(f * w)), k = int(std::lround(f * h));
    return {int(std::floor((targetWidth - g) / 2.0)), int(std::floor((targetHeight - k) / 2.0)), g, k};
}

// The Blit pass for target pixel (x, y), rows counted from the target's first row.
inline Rgb blit(const Picture& p, int targetWidth, int targetHeight, int x, int y) {
    auto [x0, y0, g, k] = blitRectangle(p.width, p.height, targetWidth, targetHeight);
    if (x < x0 || y < y0 || x >= x0 + g || y >= y0 + k)
        return {0, 0, 0};
    return p.bilinear((x + 0.5 - x0) / g, (y + 0.5 - y0) / k);
}

} // namespace vdt::reference
