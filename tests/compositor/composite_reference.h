// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Plain C++ versions of the Load, Ground and Composite arithmetic, to hold the
// GPU's layers against. Textures are held as they are stored: the picture in
// 10 bits a channel, the ground and graphic pictures as half floats.
// Map: vector helpers and colour conversions; storage rounding; Image and
// Mips (bilinear and trilinear reads); the Load and Ground passes; unlike and
// mixtureOf; CompositeReference, one output pixel of a layer, with the
// standing test at its end.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "compositor/draw_item.h"

namespace vdt::reference {

using Vec3 = std::array<double, 3>;
using Vec4 = std::array<double, 4>;

// Vec3 is another name for std::array, so lookup by argument type searches std and not this
// namespace. Code elsewhere needs a using directive to find these operators.
inline Vec3 operator+(Vec3 a, Vec3 b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
inline Vec3 operator-(Vec3 a, Vec3 b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline Vec3 operator*(Vec3 a, double s) {
    return {a[0] * s, a[1] * s, a[2] * s};
}
inline Vec3 operator*(Vec3 a, Vec3 b) {
    return {a[0] * b[0], a[1] * b[1], a[2] * b[2]};
}
inline double dot(Vec3 a, Vec3 b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline double length(Vec3 a) {
    return std::sqrt(dot(a, a));
}
inline Vec3 cross(Vec3 a, Vec3 b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// Drops the fourth channel without dividing by it; callers holding premultiplied colour do that
// themselves.
inline Vec3 rgb(Vec4 t) {
    return {t[0], t[1], t[2]};
}
// t is not clamped here, so a value outside 0 to 1 goes beyond a or b.
inline Vec3 mixOf(Vec3 a, Vec3 b, double t) {
    return a + (b - a) * t;
}
inline double saturate(double x) {
    return std::clamp(x, 0.0, 1.0);
}
// Needs a and b to differ, as their difference is divided by. Halfway between them it gives 0.5: t
// = 0.5, and 0.25 * (3 - 1) = 0.5.
inline double smoothstep(double a, double b, double x) {
    double t = saturate((x - a) / (b - a));
    return t * t * (3 - 2 * t);
}
// Negative channels become 0 first, because a negative number to a broken power is not a number.
// Values above 1 pass through, and toGam undoes this for all that is not negative.
inline Vec3 toLin(Vec3 c) {
    return {std::pow(std::max(c[0], 0.0), 2.2), std::pow(std::max(c[1], 0.0), 2.2), std::pow(std::max(c[2], 0.0), 2.2)};
}
inline Vec3 toGam(Vec3 c) {
    double g = 1 / 2.2;
    return {std::pow(std::max(c[0], 0.0), g), std::pow(std::max(c[1], 0.0), g), std::pow(std::max(c[2], 0.0), g)};
}
// The weights add up to 1, so a grey keeps its own value. It is used on linear and on gamma values
// alike, and what is compared must be of the same kind.
inline double lum(Vec3 c) {
    return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
}

// Storage rounding of the textures.
inline double tenBits(double x) {
    // For example, 0.5 * 1023 = 511.5 rounds to 512 and is read back as 0.5005.
    return std::round(saturate(x) * 1023) / 1023;
}
// Keeps 11 significant bits, as a half float does, and leaves the exponent as it is. For 0.1 the
// mantissa is 0.8 and 0.8 * 2048 = 1638.4, so 1638 is kept and the value becomes 0.099976.
inline double halfFloat(double x) {
    if (x == 0)
        return 0;
    int exponent;
    double mantissa = std::frexp(x, &exponent);
    return std::ldexp(std::round(std::ldexp(mantissa, 11)), exponent - 11);
}

// One level of a texture, four channels, clamped at the edges.
struct Image {
    int width = 0, height = 0;
    std::vector<Vec4> texels;

    Image() = default;
    // The texels start as zeros, which loadGraphic relies on for its clear border.
    Image(int w, int h) : width(w), height(h), texels(size_t(w) * h) {}
    // This overload does not clamp, and a non-const Image picks it even for reading. Reads that
    // may pass the edge have to go through a const Image.
    Vec4& at(int x, int y) { return texels[size_t(y) * width + x]; }
    Vec4 at(int x, int y) const {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return texels[size_t(y) * width + x];
    }
    // Texel centres lie at (i + 0.5) / width: with 4 texels, u = 0.5 gives x = 1.5, half of texel
    // 1 and half of texel 2. It has to be floor and not a cast alone, since u = 0 gives x = -0.5,
    // whose left neighbour is -1 and is clamped to 0.
    Vec4 bilinear(double u, double v) const {
        double x = u * width - 0.5, y = v * height - 0.5;
        int x0 = int(std::floor(x)), y0 = int(std::floor(y));
        double fx = x - x0, fy = y - y0;
        Vec4 r;
        for (int c = 0; c < 4; ++c) {
            double top = at(x0, y0)[c] * (1 - fx) + at(x0 + 1, y0)[c] * fx;
            double bottom = at(x0, y0 + 1)[c] * (1 - fx) + at(x0 + 1, y0 + 1)[c] * fx;
            r[c] = top * (1 - fy) + bottom * fy;
        }
        return r;
    }
};

// A mip chain made by averaging 2 x 2 blocks (even sizes), each level rounded
// as the texture stores it.
struct Mips {
    std::vector<Image> levels;

    // Each level is made from the rounded level above it, so rounding carries down the chain. Once
    // one side has reached 1, the clamped read repeats that row or column until the other side
    // gets there.
    template <typename Round> static Mips of(const Image& first, Round round) {
        Mips mips{{first}};
        while (mips.levels.back().width > 1 || mips.levels.back().height > 1) {
            // This reference points into `levels` and is good only until push_back below, which
            // may move them.
            const Image& above = mips.levels.back();
            Image next(std::max(1, above.width / 2), std::max(1, above.height / 2));
            for (int y = 0; y < next.height; ++y)
                for (int x = 0; x < next.width; ++x)
                    for (int c = 0; c < 4; ++c)
                        next.at(x, y)[c] = round((above.at(2 * x, 2 * y)[c] + above.at(2 * x + 1, 2 * y)[c] +
                                                  above.at(2 * x, 2 * y + 1)[c] + above.at(2 * x + 1, 2 * y + 1)[c]) /
                                                 4);
            mips.levels.push_back(next);
        }
        return mips;
    }
    // For lod 2.25 it takes three quarters of level 2 and one quarter of level 3. Beyond the last
    // level both reads come from that level.
    Vec4 sample(double u, double v, double lod) const {
        double last = double(levels.size() - 1);
        lod = std::clamp(lod, 0.0, last);
        int low = int(std::floor(lod));
        int high = std::min(low + 1, int(last));
        double f = lod - low;
        Vec4 a = levels[size_t(low)].bilinear(u, v), b = levels[size_t(high)].bilinear(u, v), r;
        for (int c = 0; c < 4; ++c)
            r[c] = a[c] + (b[c] - a[c]) * f;
        return r;
    }
};

// The Picture texture of an 8-bit BGRA picture.
inline Image pictureOf(const cv::Mat& bgra) {
    Image image(bgra.cols, bgra.rows);
    for (int y = 0; y < bgra.rows; ++y)
        for (int x = 0; x < bgra.cols; ++x) {
            auto p = bgra.at<cv::Vec4b>(y, x);
            // OpenCV holds blue first, and the texture red first, so channels 0 and 2 change
            // places.
            image.at(x, y) = {tenBits(p[2] / 255.0), tenBits(p[1] / 255.0), tenBits(p[0] / 255.0), 1};
        }
    return image;
}

// The Load pass: linear light, premultiplied, the outermost pixels clear.
inline Image loadGraphic(const cv::Mat& bgra) {
    Image image(bgra.cols, bgra.rows);
    for (int y = 0; y < bgra.rows; ++y)
        for (int x = 0; x < bgra.cols; ++x) {
            double cx = x + 0.5, cy = y + 0.5;
            // Tests pixel centres: column 0 has its centre at 0.5 and is skipped, column 1 at 1.5
            // is kept. Skipped texels stay zero, so bilinear reads fade out towards the graphic's
            // edge.
            if (cx < 1 || cy < 1 || cx > bgra.cols - 1 || cy > bgra.rows - 1)
                continue;
            auto p = bgra.at<cv::Vec4b>(y, x);
            double a = p[3] / 255.0;
            // The colour is made linear before alpha is multiplied in; pixel() goes back the other
            // way, dividing by alpha and then calling toGam.
            Vec3 c = toLin({p[2] / 255.0, p[1] / 255.0, p[0] / 255.0}) * a;
            image.at(x, y) = {halfFloat(c[0]), halfFloat(c[1]), halfFloat(c[2]), halfFloat(a)};
        }
    return image;
}

// Zero for any grey. The result grows with brightness, so `unlike` divides it by luminance before
// comparing.
inline Vec3 chromaOf(Vec3 c) {
    double l = lum(c);
    return {(c[2] - l) * 0.5389, (c[0] - l) * 0.6350, 0};
}

// How far a colour is from grass: hue against the field colour, brightness against `ref`, which
// may be a local value. Brightness counts in doublings, so the field's hue at half of `ref` gives
// just the weight. The floors keep the logarithm and divisions finite and stop noise in dark
// pixels from passing for a strong hue.
inline double unlike(Vec3 n, double ref, double weight, Vec3 field) {
    double ln = std::max(lum(n), 0.02), lf = std::max(lum(field), 0.02);
    Vec3 dc = (chromaOf(n) * (1 / std::max(ln, 0.12)) - chromaOf(field) * (1 / std::max(lf, 0.12))) * 9.0;
    double z = weight * std::log2(ln / std::max(ref, 0.02));
    return std::sqrt(dc[0] * dc[0] + dc[1] * dc[1] + z * z);
}

// The Ground pass over the picture, with its mip chain.
inline Mips groundOf(const Image& picture, Vec3 field) {
    int w = picture.width, h = picture.height;
    Image ground(std::max(1, w / 4), std::max(1, h / 4));
    for (int y = 0; y < ground.height; ++y)
        for (int x = 0; x < ground.width; ++x) {
            // The middle of a block of 4 x 4 picture pixels: for x = 0 it lies at 2, on the border
            // of pixels 1 and 2.
            double u = 4 * (x + 0.5) / w, v = 4 * (y + 0.5) / h;
            Vec4 sum{};
            for (int i = 0; i < 4; ++i) {
                // One pixel to each side of the middle is again a border between pixels, so each
                // bilinear read averages 2 x 2 and the four reads cover the block of 16 evenly.
                double du = (i & 1 ? 1.0 : -1.0) / w, dv = (i >= 2 ? 1.0 : -1.0) / h;
                Vec3 n = rgb(picture.bilinear(u + du, v + dv));
                // Full weight up to 0.35 and none from 0.65, so players and paint hardly colour
                // the ground.
                double weight = 1 - smoothstep(0.35, 0.65, unlike(n, lum(field), 0.5, field));
                Vec3 c = toLin(n) * weight;
                for (int k = 0; k < 3; ++k)
                    sum[k] += 0.25 * c[k];
                // The fourth channel is the share of grass in the block. Colours are summed
                // already multiplied by it, so smaller levels average correctly and groundAt can
                // divide it out.
                sum[3] += 0.25 * weight;
            }
            for (double& c : sum)
                c = halfFloat(c);
            ground.at(x, y) = sum;
        }
    return Mips::of(ground, halfFloat);
}

// Everything one Composite layer reads.
struct Layer {
    const Image* picture;    // t0 level 0
    const Mips* pictureMips; // t0 with its chain, used without a ground picture
    const Mips* ground;      // t2, null without a ground picture
    const Image* graphic;    // t1 level 0; layers here only magnify it
    const Image* base;       // t3
    DrawItem item;
    // Row by row, from the graphic's unit square to picture pixels with the lens bend taken out,
    // where whole numbers are pixel centres.
    std::array<double, 9> toPicture;
    Vec3 field, line;
    // When false, neither the match to the line's white nor the following of the light is applied.
    bool colourMeasured = false;
    double k = 0;
    uint32_t seed = 0;
};

// G⁻¹ scaled so that its third coordinate is 1 at the graphic's centre.
inline std::array<double, 9> pictureToGraphic(const std::array<double, 9>& g) {
    cv::Matx33d m(g.data());
    cv::Matx33d inverse = m.inv();
    cv::Vec3d centre = m * cv::Vec3d(0.5, 0.5, 1);
    // A projective matrix means the same at any scale, even a negative one. Dividing by the value
    // at the centre fixes the sign, so pixel() can take a third coordinate at or below zero as
    // lying beyond the horizon.
    double t = (inverse * cv::Vec3d(centre[0] / centre[2], centre[1] / centre[2], 1))[2];
    std::array<double, 9> rows;
    for (int i = 0; i < 9; ++i)
        rows[size_t(i)] = inverse.val[i] / t;
    return rows;
}

// v as a mixture r·f + (1 − r)·k·clean: (r, the distance off the mixture, k).
inline Vec3 mixtureOf(Vec3 v, Vec3 f, Vec3 clean) {
    // Solves for the least-squares r and s in v = r·f + s·clean, where s stands for (1 - r)·k.
    // With f = (1, 0, 0), clean = (0, 1, 0) and v = (0.5, 0.4, 0), r is 0.5 and s is 0.4, so k =
    // 0.8 and the distance is 0.
    double ff = dot(f, f), fb = dot(f, clean), bb = dot(clean, clean);
    double det = ff * bb - fb * fb, k = 1;
    // When f and clean point almost the same way the two shares cannot be told apart, and k stays
    // 1.
    if (det > 0.02 * ff * bb) {
        double r = (bb * dot(f, v) - fb * dot(clean, v)) / det;
        double s = (ff * dot(clean, v) - fb * dot(f, v)) / det;
        // Near r = 1 hardly any ground is left to judge its brightness by, and the division would
        // blow up.
        if (r < 0.95)
            k = std::clamp(s / (1 - r), 0.6, 1.6);
    }
    Vec3 g = clean * k, w = f - g, m = v - g;
    double r = dot(m, w) / std::max(dot(w, w), 1e-4);
    // The distance is taken to the stretch between ground and f, while r itself is returned
    // unclamped.
    return {r, length(m - w * saturate(r)), k};
}

// Worked in float, unlike the rest: fract keeps the low digits, so doubles would give another
// grain. The result runs from 0 to 1.
inline float grainHash(float px, float py) {
    auto fract = [](float x) { return x - std::floor(x); };
    float q[3] = {fract(px * 0.1031f), fract(py * 0.1031f), fract(px * 0.1031f)};
    float s = q[0] * (q[1] + 33.33f) + q[1] * (q[2] + 33.33f) + q[2] * (q[0] + 33.33f);
    for (float& c : q)
        c += s;
    return fract((q[0] + q[1]) * q[2]);
}

// The Composite pass for output pixel (x, y), or the STANDS variant when the
// item has a stand width.
class CompositeReference {
public:
    // Keeps a reference to the layer, which has to outlive this object. The width and height are
    // set before unstraighten is called, since it uses them.
    explicit CompositeReference(const Layer& layer) : L(layer), g(pictureToGraphic(layer.toPicture)) {
        w = L.picture->width;
        h = L.picture->height;
        hasGround = L.ground != nullptr;
        T = L.item.keyTolerance;
        if (L.item.standWidth > 0) {
            double lens = L.item.onScreen ? 0 : L.k;
            auto left = unstraighten(L.item.footLeft, lens), right = unstraighten(L.item.footRight, lens);
            // The half moves the feet from coordinates with whole pixel centres to those of
            // `read`, where centres lie at 0.5.
            foot = {left[0] + 0.5, left[1] + 0.5, right[0] + 0.5, right[1] + 0.5};
        }
    }

    // After pixel(): whether the graphic's texels around the sample are all
    // alike, so that any filter over the pixel's footprint reads the same.
    // The anisotropic filter of the GPU weighs edges in its own way.
    mutable bool settled = true;

    Vec3 pixel(int x, int y) const {
        settled = true;
        const auto& look = L.item.look;
        Vec3 base = rgb(L.base->at(x, y));
        Vec3 vid = rgb(L.picture->at(x, y));
        if (L.item.alpha <= 0)
            return base;
        double k = L.item.onScreen ? 0 : L.k;
        double mx = (w - 1) / 2.0, my = (h - 1) / 2.0;
        double vx = (x - mx) / (w / 2.0), vy = (y - my) / (w / 2.0);
        // Both axes are measured in half widths. With k = 0.1, a point one half width from the
        // middle moves out to 1.1.
        double e = 1 + k * (vx * vx + vy * vy);
        double qx = mx + vx * e * (w / 2.0), qy = my + vy * e * (w / 2.0);
        double gx = g[0] * qx + g[1] * qy + g[2], gy = g[3] * qx + g[4] * qy + g[5], gz = g[6] * qx + g[7] * qy + g[8];
        if (gz <= 1e-6)
            return base;
        double u = gx / gz, v = gy / gz;
        double s = u - 0.5;
        // 4·s² is 0 in the middle and 1 at the left and right edges, so the edges shift by the
        // full bend. It comes before the bounds test, which then cuts along the bent outline.
        v -= L.item.bend * 4 * s * s;
        if (u < 0 || v < 0 || u > 1 || v > 1)
            return base;
        Vec4 s1 = L.graphic->bilinear(u, v);
        settled = uniformAround(u, v);
        // Also keeps the division by alpha below from blowing up.
        if (s1[3] < 0.002)
            return base;

        Vec3 c = toGam(Vec3{s1[0], s1[1], s1[2]} * (1 / s1[3]));
        double a = look[5] * 0.017453292;
        Vec3 n{0.57735, 0.57735, 0.57735};
        // Turns the colour about the grey axis by look[5] degrees, so greys stay as they are.
        c = c * std::cos(a) + cross(n, c) * std::sin(a) + n * (dot(n, c) * (1 - std::cos(a)));
        double l = lum(c);
        c = Vec3{l, l, l} + (c - Vec3{l, l, l}) * look[4];
        // Contrast works about mid grey, then look[2] is added; values are cut to 0 to 1 only
        // after the warmth step.
        c = (c - Vec3{0.5, 0.5, 0.5}) * look[3] + Vec3{0.5 + look[2], 0.5 + look[2], 0.5 + look[2]};
        c[0] *= 1 + 0.25 * look[6];
        c[2] *= 1 - 0.25 * look[6];
        c = toLin({saturate(c[0]), saturate(c[1]), saturate(c[2])});
        // A graphic fixed on the screen takes nothing from the pitch.
        bool onGround = !L.item.onScreen;
        double matchWhite = L.colourMeasured && onGround ? look[1] : 0;
        c = c * mixOf({1, 1, 1}, toLin(L.line), matchWhite);

        double su = (x + 0.5) / w, sv = (y + 0.5) / h;
        // For a width of 1920 this is log2(48) = 5.6, an average over about a fortieth of the
        // width.
        double lod = std::clamp(std::log2(w / 40.0), 3.0, 7.0);
        // The ground picture is a quarter of the size, so the same area lies two levels lower in
        // its chain.
        Vec3 wide = hasGround ? groundAt(su, sv, lod - 2) : toLin(rgb(L.pictureMips->sample(su, sv, lod)));
        double around = std::max(lum(wide), 0.004);

        double front = 0;
        Vec3 grass = vid;
        if (L.item.playersInFront && hasGround && onGround) {
            Vec3 nn{};
            // Each read averages 2 x 2 pixels; together they weigh the 3 x 3 around the pixel, the
            // middle most, which calms noise before the key.
            for (int i = 0; i < 4; ++i)
                nn = nn + read(su + (i & 1 ? 0.5 : -0.5) / w, sv + (i >= 2 ? 0.5 : -0.5) / h) * 0.25;
            // `around` is linear light, while `unlike` compares gamma values.
            double ref = std::pow(around, 1 / 2.2);
            double d = unlike(nn, ref, 1.1, L.field);
            double S = std::max(double(L.item.keySoftness), 0.002);
            // Starts low, at T / 2, to catch faint outlines. Below, the result is kept only where
            // the pixel or one of its eight neighbours passes T itself.
            front = smoothstep(T / 2, T / 2 + S, d);
            Vec3 B = toGam(groundAt(su, sv, 1));
            if (front > 0) {
                // With off at 1, `mixed` comes out 0, so a pixel with no neighbour above T is not
                // thinned as a mixture.
                double best = d, score = 1e9, off = 1, r = 1;
                Vec3 bright = B;
                for (int i = 0; i < 8; ++i) {
                    double angle = 0.785398 * i;
                    Vec3 f = read(su + 3 * std::cos(angle) / w, sv + 3 * std::sin(angle) / h);
                    double un = unlike(f, ref, 1.1, L.field);
                    best = std::max(best, un);
                    if (un > T) {
                        Vec3 m = mixtureOf(vid, f, B);
                        // Prefers the neighbour that explains the pixel best and, among near
                        // equals, the one that differs more from the ground.
                        double rank = m[1] - 0.1 * length(f - B * m[2]);
                        if (rank < score) {
                            score = rank;
                            r = m[0];
                            off = m[1];
                            bright = B * m[2];
                        }
                    }
                }
                double part = saturate(r / 0.9);
                double mixed = 1 - smoothstep(0.06, 0.14, off);
                // Where the pixel is a good mixture, its share of the player replaces full cover:
                // r = 0.45 gives part = 0.5 and halves `front`. A poor fit leaves it alone.
                front *= 1 + (part - 1) * mixed;
                front *= smoothstep(T, T + S, best);
                if (L.item.standWidth > 0 && front > 0.02)
                    front *= nearer(x + 0.5, y + 0.5, ref);
                Vec3 b{saturate(bright[0]), saturate(bright[1]), saturate(bright[2])};
                // Under a player's outline the graphic is laid over the estimated ground, not over
                // a pixel that already holds some of the player.
                grass = mixOf(vid, b, smoothstep(0, 0.1, front));
            }
        }
        double bare = 1 - front;
        double here = lum(toLin(grass));
        // A standing solid does not take on the grass's texture behind it.
        bool onGrass = onGround && L.item.kind != DrawStanding;
        // Carries shadows and mowing onto the graphic. An exponent of 0 gives a factor of 1, which
        // turns this off.
        c = c * std::pow(std::clamp(here / around, 0.35, 1.9), onGrass ? 1.8 * look[9] : 0.0);
        double follow = L.colourMeasured && onGround ? look[10] : 0;
        // With the surroundings twice as bright as the field and `follow` at 0.5, the factor is 1
        // + (2 - 1) * 0.5 = 1.5.
        c = c * (1 + (std::clamp(around / std::max(lum(toLin(L.field)), 0.004), 0.25, 2.5) - 1) * follow);

        // The ground part of the pixel so far is swapped for the graphic laid over it.
        double cover = s1[3] * look[0] * L.item.alpha;
        double clear = std::max(bare, 0.05);
        // `base` holds the layers below, whose change was scaled by `bare` when they were laid.
        // Dividing by it gives back their full change on the ground part; the floor of 0.05 bounds
        // that.
        Vec3 ground = mixOf(grass, vid, smoothstep(0.7, 1, bare)) + (base - vid) * (1 / clear);
        Vec3 linGround = toLin(ground);
        Vec3 sum = linGround + (c - linGround) * cover;
        Vec3 laid = toGam({std::max(sum[0], 0.0), std::max(sum[1], 0.0), std::max(sum[2], 0.0)});
        // Only the bare share is swapped, so a pixel wholly behind a player keeps `base`, and so
        // does one where the graphic has no cover.
        Vec3 res = base + (laid - ground) * bare;
        double alpha = cover * bare;
        // The remainder keeps the coordinates small enough for float; each seed shifts the pattern
        // by 17 pixels.
        float seed = float(L.seed % 251);
        double grainAmount = onGround ? look[11] : 0;
        double grain =
            (grainHash(float(x) + 0.5f + 17 * seed, float(y) + 0.5f + 17 * seed) - 0.5) * grainAmount * 0.12 * alpha;
        return {saturate(res[0] + grain), saturate(res[1] + grain), saturate(res[2] + grain)};
    }

private:
    bool uniformAround(double u, double v) const {
        // Starts from the same texel as `bilinear` and looks at 6 x 6 texels, two beyond its four
        // on each side.
        int x0 = int(std::floor(u * L.graphic->width - 0.5)), y0 = int(std::floor(v * L.graphic->height - 0.5));
        Vec4 first = L.graphic->at(x0, y0);
        for (int y = y0 - 2; y <= y0 + 3; ++y)
            for (int x = x0 - 2; x <= x0 + 3; ++x)
                for (int c = 0; c < 4; ++c)
                    if (std::abs(L.graphic->at(x, y)[c] - first[c]) > 1e-6)
                        return false;
        return true;
    }

    Vec3 read(double u, double v) const { return rgb(L.picture->bilinear(u, v)); }

    Vec3 groundAt(double u, double v, double lod) const {
        // The second read is four times coarser and fills in where the near one finds little
        // grass; the field colour serves when that too has almost none. A near share of 0.2 counts
        // for 0.6, and from one third up it counts fully.
        Vec4 a = L.ground->sample(u, v, lod), b = L.ground->sample(u, v, lod + 2);
        Vec3 wide = b[3] > 0.03 ? rgb(b) * (1 / b[3]) : toLin(L.field);
        if (a[3] > 0.02)
            return mixOf(wide, rgb(a) * (1 / a[3]), saturate(3 * a[3]));
        return wide;
    }

    // Undoes the lens step of pixel() with Newton's method, solving m·(1 + k·m²) = r. For k = 0.1
    // and r = 1.1 it finds m = 1. The middle is returned as it is, since r is divided by at the
    // end.
    std::array<double, 2> unstraighten(std::array<double, 2> s, double k) const {
        double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0, r0 = w / 2.0;
        double vx = (s[0] - cx) / r0, vy = (s[1] - cy) / r0, r = std::hypot(vx, vy);
        if (k == 0 || r < 1e-12)
            return s;
        double m = r;
        for (int i = 0; i < 40; ++i)
            m -= (m * (1 + k * m * m) - r) / (1 + 3 * k * m * m);
        return {cx + r0 * vx * m / r, cy + r0 * vy * m / r};
    }

    // Returns three shares: unlike the ground at all, surely a thing, and surely paint. Paint
    // mixed with grass lies in the plane of the field and line colours, so it needs a small
    // distance from that plane and enough brightness.
    Vec3 thing(double px, double py, double ref) const {
        Vec3 n = read(std::floor(px + 0.5) / w, std::floor(py + 0.5) / h);
        double d = unlike(n, ref, 1.1, L.field);
        double sure = smoothstep(T, 2 * T, d);
        // The small addition keeps the length above zero when the two colours are parallel.
        Vec3 normal = cross(L.field, L.line) + Vec3{1e-5, 1e-5, 1e-5};
        double off = std::abs(dot(n, normal * (1 / length(normal)))) / std::max(ref, 0.1);
        double paint = (1 - smoothstep(0.1, 0.2, off)) * smoothstep(0.5, 0.7, lum(n) / std::max(ref, 0.02));
        return {smoothstep(T / 2, T, d), sure * (1 - paint), sure * paint};
    }
    double footLine(double x) const {
        return foot[1] + (foot[3] - foot[1]) * saturate((x - foot[0]) / std::max(foot[2] - foot[0], 1.0));
    }
    // Adds up 13 samples from R left to R right of px. `part` runs from the foot line at 0 to the
    // pixel's own height at 1, and `up` lifts the row by that many R. Shares up to 0.2 count as
    // nothing, so faint noise does not add up over the row.
    Vec3 across(double px, double py, double part, double up, double ref) const {
        double R = L.item.standWidth;
        Vec3 sum{};
        for (int i = -6; i <= 6; ++i) {
            double X = px + i / 6.0 * R;
            double Y = footLine(X) + (py - footLine(X)) * part - up * R;
            Vec3 t = thing(X, Y, ref);
            for (int c = 0; c < 3; ++c)
                sum[c] += saturate(1.25 * t[c] - 0.25);
        }
        return sum;
    }
    // A paint sum of 7 gives 3, but 4 or less gives nothing, and so does a row with 10 or more.
    static double wideOf(Vec3 n) { return n[2] < 10 ? std::max(n[2] - 4, 0.0) : 0; }
    double notGround(double px, double py, double ref) const {
        Vec3 t = thing(px, py, ref);
        return t[0] * (1 - 0.4 * t[2]);
    }
    // Whether what covers the pixel stands in front of the foot line: 1 keeps it before the
    // graphic, 0 puts the graphic over it. It must reach from the foot line to the pixel without a
    // gap, so one empty row among the six ends the search.
    double nearer(double px, double py, double ref) const {
        double R = L.item.standWidth;
        double least = 1, body = 0;
        for (int r = 0; r < 6; ++r) {
            // Rows 0 to 2 lie 0, 0.25 and 0.5 R above the foot line; rows 3 to 5 lie 0.25, 0.5 and
            // 0.75 of the way from it to the pixel.
            double part = r < 3 ? 0 : 0.25 * (r - 2), up = r < 3 ? 0.25 * r : 0;
            Vec3 s = across(px, py, part, up, ref);
            least = std::min(least, smoothstep(1.3, 2.0, s[0]));
            if (least <= 0)
                return 0;
            body = std::max(body, s[1]);
        }
        Vec3 below{};
        for (int j = 0; j < 4; ++j) {
            Vec3 s = across(px, py, 0, 1.2 + 0.8 * j, ref);
            // Paint counts as a body only when this row and the one before it, 0.8 R lower, are
            // both wide enough.
            body = std::max({body, s[1], std::min(wideOf(s), wideOf(below))});
            below = s;
        }
        least *= smoothstep(1.6, 2.4, body);
        double midX = (foot[0] + foot[2]) / 2, midY = (foot[1] + foot[3]) / 2;
        double sideX = (foot[2] - foot[0]) / 2, sideY = (foot[3] - foot[1]) / 2;
        double side = std::hypot(sideX, sideY);
        if (side < 5 * R) {
            // A short foot line is lengthened to 5 R each way, so that one player cannot cover
            // most of the samples.
            double scale = 5 * R / std::max(side, 0.001);
            sideX *= scale;
            sideY *= scale;
        }
        double covered = 0;
        for (int k = 0; k < 12; ++k) {
            double f = (k + 0.5) / 6 - 1, mX = midX + sideX * f, mY = midY + sideY * f;
            // The lower of two heights is taken, so a thin mark that touches just one of them adds
            // little.
            covered += std::min(notGround(mX, mY, ref), notGround(mX, mY + 0.4 * R, ref));
        }
        // When over half of the line is covered, a single player cannot be told from the rest, and
        // the graphic stays on top.
        return covered / 12 > 0.5 ? 0 : least;
    }

    const Layer& L;
    std::array<double, 9> g;
    int w, h;
    bool hasGround;
    double T;
    std::array<double, 4> foot{};
};

} // namespace vdt::reference
