// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Why these exist: on one core OpenCV 4.6 takes about 3-4 ms to reduce a
// 1280 x 720 picture to 960 x 540 with INTER_AREA (its general path walks a
// table of weights per pixel, where an exact halving takes 0.1-0.4 ms), and
// about 3.5 ms to warp a 960 x 540 picture (the map is computed and remap
// called block by block). Together that was more than the optical flow itself.
// Both functions below give the same pixels as those calls:
//   shrinkByArea: a 4:3 area reduction has fixed weights 3/4 1/4 | 1/2 1/2 |
//     1/4 3/4 in each direction. OpenCV sums in float, and with these weights
//     every partial sum is an exact multiple of 1/16 below 256, so the float
//     sum equals the integer sum / 16 and its rounding (to nearest, halves to
//     even) can be done on the integer.
//   warpReplicated: the inverse map is evaluated as OpenCV does it, in double
//     from the start of each of its blocks of a row (64 pixels wide), rounded
//     to 1/32 pixel; the bilinear weights of a 1/32 grid are exact, so
//     OpenCV's 15-bit fixed point result equals the 10-bit integer one used
//     here. Points outside the picture read the nearest edge pixels, as
//     BORDER_REPLICATE does, through a one-pixel replicated frame.
// Where the processor has AVX2 (checked when called) both take wider steps;
// both run on OpenCV's threads by rows, like the calls they stand for.
#include "tracking/resample.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <opencv2/imgproc.hpp>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define VDT_WIDE_PATH 1
#endif

namespace vdt {

namespace {

// ---- the 4:3 area reduction

// A sum of sixteenths rounded to the nearest whole, halves to even.
inline uchar roundSixteenths(int sum) {
    return uchar((sum + 7 + ((sum >> 4) & 1)) >> 4);
}

// Input rows 4g .. 4g+3 mixed column by column into three rows of quarters.
void mixRows(const cv::Mat& picture, int g, uint16_t* const mixed[3]) {
    const uchar* r0 = picture.ptr<uchar>(4 * g);
    const uchar* r1 = picture.ptr<uchar>(4 * g + 1);
    const uchar* r2 = picture.ptr<uchar>(4 * g + 2);
    const uchar* r3 = picture.ptr<uchar>(4 * g + 3);
    for (int x = 0; x < picture.cols; x++) {
        mixed[0][x] = uint16_t(3 * r0[x] + r1[x]);
        mixed[1][x] = uint16_t(2 * (r1[x] + r2[x]));
        mixed[2][x] = uint16_t(r2[x] + 3 * r3[x]);
    }
}

// One mixed row across, from output `from` (a multiple of 3) to the end.
void acrossRow(const uint16_t* mixed, uchar* out, int from, int width) {
    const uint16_t* m = mixed + from / 3 * 4;
    for (int x = from; x < width; x += 3, m += 4) {
        out[x] = roundSixteenths(3 * m[0] + m[1]);
        out[x + 1] = roundSixteenths(2 * (m[1] + m[2]));
        out[x + 2] = roundSixteenths(m[2] + 3 * m[3]);
    }
}

#ifdef VDT_WIDE_PATH
// Twelve outputs at a time: multiply-adds give the outer pairs (3 1 | 1 3) of
// every four inputs and, one input on, the middle pair (2 2). Returns how many
// outputs it wrote.
__attribute__((target("avx2"))) int acrossRowWide(const uint16_t* m, uchar* out, int width) {
    const __m128i outer = _mm_setr_epi16(3, 1, 1, 3, 3, 1, 1, 3), middle = _mm_setr_epi16(2, 2, 0, 0, 2, 2, 0, 0);
    const __m128i seven = _mm_set1_epi32(7), one = _mm_set1_epi32(1);
    const __m128i order = _mm_setr_epi8(0, 8, 1, 2, 10, 3, 4, 12, 5, 6, 14, 7, -1, -1, -1, -1);
    auto rounded = [&](__m128i v) {
        return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(v, seven), _mm_and_si128(_mm_srli_epi32(v, 4), one)), 4);
    };
    auto load = [](const uint16_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    int x = 0;
    for (; x + 16 <= width; x += 12, m += 16) {
        __m128i ends =
            _mm_packs_epi32(rounded(_mm_madd_epi16(load(m), outer)), rounded(_mm_madd_epi16(load(m + 8), outer)));
        __m128i centres =
            _mm_packs_epi32(rounded(_mm_madd_epi16(load(m + 1), middle)), rounded(_mm_madd_epi16(load(m + 9), middle)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_shuffle_epi8(_mm_packus_epi16(ends, centres), order));
    }
    return x;
}
#endif

// Output rows 3g .. 3g+2 from input rows 4g .. 4g+3.
void shrinkRows(const cv::Mat& picture, cv::Mat& reduced, const cv::Range& groupsOfRows, bool wide) {
    int columns = picture.cols;
    std::vector<uint16_t> buffer(size_t(columns) * 3);
    uint16_t* const mixed[3] = {buffer.data(), buffer.data() + columns, buffer.data() + 2 * columns};
    for (int g = groupsOfRows.start; g < groupsOfRows.end; g++) {
        mixRows(picture, g, mixed);
        for (int i = 0; i < 3; i++) {
            uchar* out = reduced.ptr<uchar>(3 * g + i);
            int done = 0;
#ifdef VDT_WIDE_PATH
            if (wide)
                done = acrossRowWide(mixed[i], out, reduced.cols);
#else
            (void)wide;
#endif
            acrossRow(mixed[i], out, done, reduced.cols);
        }
    }
}

// ---- the warp

// Where one block of a row starts, in OpenCV's double arithmetic.
struct BlockStart {
    double X0, Y0, W0;
};

// Positions i .. count-1 of a block, in 1/32 pixels.
void mapRun(const double* m, const BlockStart& b, int i, int count, int* xs, int* ys) {
    for (; i < count; i++) {
        double w = b.W0 + m[6] * i;
        w = w ? 32.0 / w : 0;
        double fx = std::max(double(INT_MIN), std::min(double(INT_MAX), (b.X0 + m[0] * i) * w));
        double fy = std::max(double(INT_MIN), std::min(double(INT_MAX), (b.Y0 + m[3] * i) * w));
        xs[i] = int(std::lrint(fx));
        ys[i] = int(std::lrint(fy));
    }
}

// The same two at a time; returns how many it did.
int mapRunNarrow([[maybe_unused]] const double* m, [[maybe_unused]] const BlockStart& b, [[maybe_unused]] int count,
                 [[maybe_unused]] int* xs, [[maybe_unused]] int* ys) {
    int i = 0;
#ifdef __SSE2__
    const __m128d scale = _mm_set1_pd(32.0), zero = _mm_setzero_pd();
    const __m128d low = _mm_set1_pd(double(INT_MIN)), high = _mm_set1_pd(double(INT_MAX));
    const __m128d m0 = _mm_set1_pd(m[0]), m3 = _mm_set1_pd(m[3]), m6 = _mm_set1_pd(m[6]);
    const __m128d x0 = _mm_set1_pd(b.X0), y0 = _mm_set1_pd(b.Y0), w0 = _mm_set1_pd(b.W0);
    for (; i + 2 <= count; i += 2) {
        __m128d step = _mm_set_pd(double(i + 1), double(i));
        __m128d w = _mm_add_pd(w0, _mm_mul_pd(m6, step));
        w = _mm_andnot_pd(_mm_cmpeq_pd(w, zero), _mm_div_pd(scale, w));
        __m128d fx = _mm_max_pd(low, _mm_min_pd(high, _mm_mul_pd(_mm_add_pd(x0, _mm_mul_pd(m0, step)), w)));
        __m128d fy = _mm_max_pd(low, _mm_min_pd(high, _mm_mul_pd(_mm_add_pd(y0, _mm_mul_pd(m3, step)), w)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(xs + i), _mm_cvtpd_epi32(fx));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(ys + i), _mm_cvtpd_epi32(fy));
    }
#endif
    return i;
}

#ifdef VDT_WIDE_PATH
// Four at a time. No fused multiply-add may be enabled here: the positions
// must round as OpenCV's separate multiplies and adds do.
__attribute__((target("avx2"))) int mapRunWide(const double* m, const BlockStart& b, int count, int* xs, int* ys) {
    const __m256d scale = _mm256_set1_pd(32.0), zero = _mm256_setzero_pd();
    const __m256d low = _mm256_set1_pd(double(INT_MIN)), high = _mm256_set1_pd(double(INT_MAX));
    const __m256d m0 = _mm256_set1_pd(m[0]), m3 = _mm256_set1_pd(m[3]), m6 = _mm256_set1_pd(m[6]);
    const __m256d x0 = _mm256_set1_pd(b.X0), y0 = _mm256_set1_pd(b.Y0), w0 = _mm256_set1_pd(b.W0);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        __m256d step = _mm256_set_pd(double(i + 3), double(i + 2), double(i + 1), double(i));
        __m256d w = _mm256_add_pd(w0, _mm256_mul_pd(m6, step));
        w = _mm256_andnot_pd(_mm256_cmp_pd(w, zero, _CMP_EQ_OQ), _mm256_div_pd(scale, w));
        __m256d fx =
            _mm256_max_pd(low, _mm256_min_pd(high, _mm256_mul_pd(_mm256_add_pd(x0, _mm256_mul_pd(m0, step)), w)));
        __m256d fy =
            _mm256_max_pd(low, _mm256_min_pd(high, _mm256_mul_pd(_mm256_add_pd(y0, _mm256_mul_pd(m3, step)), w)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(xs + i), _mm256_cvtpd_epi32(fx));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ys + i), _mm256_cvtpd_epi32(fy));
    }
    return i;
}
#endif

// Source positions of one output row in 1/32 pixels, as OpenCV computes them:
// in blocks of 1024 pixels, 16 rows high (64 pixels wide) when the picture has
// 16 rows or more, each from the block's start.
void mapRow(const double* m, int y, cv::Size size, bool wide, int* xs, int* ys) {
    int blockWidth = 1024 / std::min(16, size.height);
    for (int x = 0; x < size.width; x += blockWidth) {
        int count = std::min(blockWidth, size.width - x);
        BlockStart b{m[0] * x + m[1] * y + m[2], m[3] * x + m[4] * y + m[5], m[6] * x + m[7] * y + m[8]};
        int done = 0;
#ifdef VDT_WIDE_PATH
        if (wide)
            done = mapRunWide(m, b, count, xs + x, ys + x);
        else
#endif
            done = mapRunNarrow(m, b, count, xs + x, ys + x);
        mapRun(m, b, done, count, xs + x, ys + x);
    }
    (void)wide;
}

// The picture with one replicated pixel around it (sixteen on the right, so
// that sixteen bytes can be read from any pair): a position clamped to
// [-1, size] then reads exactly the pixels BORDER_REPLICATE gives.
struct Padded {
    const uchar* data;
    int step, columns, rows;
    const uchar* pair(int sx, int sy) const {
        sx = std::clamp(sx, -1, columns - 1);
        sy = std::clamp(sy, -1, rows - 1);
        return data + size_t(sy + 1) * size_t(step) + size_t(sx + 1);
    }
};

inline uchar blend(const uchar* s, int step, int fx, int fy) {
    int top = s[0] * (32 - fx) + s[1] * fx, bottom = s[step] * (32 - fx) + s[step + 1] * fx;
    return uchar((top * (32 - fy) + bottom * fy + 512) >> 10);
}

// The pairs (x, x + 1) each pixel mixes on rows y and y + 1, packed low byte
// first, then the mixing four pixels at a time; returns how many it did.
int sampleNarrow(const Padded& p, const int* xs, const int* ys, int width, uint16_t* tops, uint16_t* bottoms,
                 [[maybe_unused]] uchar* out) {
    for (int x = 0; x < width; x++) {
        const uchar* s = p.pair(xs[x] >> 5, ys[x] >> 5);
        std::memcpy(&tops[x], s, 2);
        std::memcpy(&bottoms[x], s + p.step, 2);
    }
    int x = 0;
#ifdef __SSE2__
    const __m128i fraction = _mm_set1_epi32(31), whole = _mm_set1_epi32(32), half = _mm_set1_epi32(512);
    const __m128i zero = _mm_setzero_si128();
    for (; x + 4 <= width; x += 4) {
        __m128i fx = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(xs + x)), fraction);
        __m128i fy = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ys + x)), fraction);
        // 16-bit weight pairs (32 - f, f) for the multiply-adds.
        __m128i wx = _mm_or_si128(_mm_sub_epi32(whole, fx), _mm_slli_epi32(fx, 16));
        __m128i wy = _mm_or_si128(_mm_sub_epi32(whole, fy), _mm_slli_epi32(fy, 16));
        __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(tops + x)), zero);
        __m128i bottom = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bottoms + x)), zero);
        __m128i pair = _mm_or_si128(_mm_madd_epi16(top, wx), _mm_slli_epi32(_mm_madd_epi16(bottom, wx), 16));
        __m128i value = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(pair, wy), half), 10);
        value = _mm_packs_epi32(value, value);
        value = _mm_packus_epi16(value, value);
        int packed = _mm_cvtsi128_si32(value);
        std::memcpy(out + x, &packed, 4);
    }
#endif
    return x;
}

#ifdef VDT_WIDE_PATH
// Eight pixels at a time; returns how many it did.
__attribute__((target("avx2"))) int sampleWide(const Padded& p, const int* xs, const int* ys, int width, uchar* out) {
    const __m256i fraction = _mm256_set1_epi32(31), whole = _mm256_set1_epi32(32), half = _mm256_set1_epi32(512);
    const __m256i lastColumn = _mm256_set1_epi32(p.columns - 1), lastRow = _mm256_set1_epi32(p.rows - 1);
    const __m256i minusOne = _mm256_set1_epi32(-1), one = _mm256_set1_epi32(1), step = _mm256_set1_epi32(p.step);
    const __m256i lowByte = _mm256_set1_epi32(0xff), secondByte = _mm256_set1_epi32(0xff00);
    const int* base = reinterpret_cast<const int*>(p.data);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        __m256i X = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(xs + x));
        __m256i Y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ys + x));
        __m256i sx = _mm256_max_epi32(minusOne, _mm256_min_epi32(lastColumn, _mm256_srai_epi32(X, 5)));
        __m256i sy = _mm256_max_epi32(minusOne, _mm256_min_epi32(lastRow, _mm256_srai_epi32(Y, 5)));
        __m256i offset =
            _mm256_add_epi32(_mm256_mullo_epi32(_mm256_add_epi32(sy, one), step), _mm256_add_epi32(sx, one));
        // (v0, v1) as two 16-bit numbers per pixel. Mostly the eight pairs
        // lie within 16 bytes of the first one: two loads and a shuffle;
        // otherwise they are gathered one by one.
        int first = _mm256_cvtsi256_si32(offset);
        __m256i distance = _mm256_sub_epi32(offset, _mm256_set1_epi32(first));
        __m256i t, b;
        if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(_mm256_setzero_si256(), distance)) == 0 &&
            _mm256_movemask_epi8(_mm256_cmpgt_epi32(distance, _mm256_set1_epi32(14))) == 0) {
            __m128i d = _mm_packs_epi32(_mm256_castsi256_si128(distance), _mm256_extracti128_si256(distance, 1));
            __m128i pick = _mm_or_si128(d, _mm_slli_epi16(_mm_add_epi16(d, _mm_set1_epi16(1)), 8));
            const uchar* start = p.data + first;
            t = _mm256_cvtepu8_epi16(_mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(start)), pick));
            b = _mm256_cvtepu8_epi16(
                _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(start + p.step)), pick));
        } else {
            t = _mm256_i32gather_epi32(base, offset, 1);
            b = _mm256_i32gather_epi32(base, _mm256_add_epi32(offset, step), 1);
            t = _mm256_or_si256(_mm256_and_si256(t, lowByte), _mm256_slli_epi32(_mm256_and_si256(t, secondByte), 8));
            b = _mm256_or_si256(_mm256_and_si256(b, lowByte), _mm256_slli_epi32(_mm256_and_si256(b, secondByte), 8));
        }
        __m256i fx = _mm256_and_si256(X, fraction), fy = _mm256_and_si256(Y, fraction);
        __m256i wx = _mm256_or_si256(_mm256_sub_epi32(whole, fx), _mm256_slli_epi32(fx, 16));
        __m256i wy = _mm256_or_si256(_mm256_sub_epi32(whole, fy), _mm256_slli_epi32(fy, 16));
        __m256i pair = _mm256_or_si256(_mm256_madd_epi16(t, wx), _mm256_slli_epi32(_mm256_madd_epi16(b, wx), 16));
        __m256i value = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(pair, wy), half), 10);
        __m128i packed = _mm_packs_epi32(_mm256_castsi256_si128(value), _mm256_extracti128_si256(value, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(packed, packed));
    }
    return x;
}
#endif

void sampleRow(const Padded& p, const int* xs, const int* ys, int width, bool wide, uint16_t* tops, uint16_t* bottoms,
               uchar* out) {
    int done = 0;
#ifdef VDT_WIDE_PATH
    if (wide)
        done = sampleWide(p, xs, ys, width, out);
    else
#endif
        done = sampleNarrow(p, xs, ys, width, tops, bottoms, out);
    for (int x = done; x < width; x++)
        out[x] = blend(p.pair(xs[x] >> 5, ys[x] >> 5), p.step, xs[x] & 31, ys[x] & 31);
    (void)wide;
}

bool wideAvailable(bool allowed) {
#ifdef VDT_WIDE_PATH
    return allowed && __builtin_cpu_supports("avx2");
#else
    return false && allowed;
#endif
}

} // namespace

void shrinkByArea(const cv::Mat& picture, cv::Mat& reduced, cv::Size size, bool wideAllowed) {
    bool fourToThree = picture.type() == CV_8UC1 && size.width > 0 && size.height > 0 &&
                       picture.cols * 3 == size.width * 4 && picture.rows * 3 == size.height * 4;
    if (!fourToThree || picture.data == reduced.data) {
        cv::resize(picture, reduced, size, 0, 0, cv::INTER_AREA);
        return;
    }
    reduced.create(size, CV_8UC1);
    bool wide = wideAvailable(wideAllowed);
    cv::parallel_for_(
        cv::Range(0, size.height / 3), [&](const cv::Range& range) { shrinkRows(picture, reduced, range, wide); },
        double(reduced.total()) / (1 << 16));
}

void warpReplicated(const cv::Mat& picture, cv::Mat& warped, const cv::Matx33d& h, cv::Size size, bool wideAllowed) {
    bool handled = picture.type() == CV_8UC1 && !picture.empty() && picture.cols < SHRT_MAX &&
                   picture.rows < SHRT_MAX && size.width > 0 && size.height > 0;
    if (!handled || picture.data == warped.data) {
        cv::warpPerspective(picture, warped, h, size, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        return;
    }
    cv::Mat inverse(h);
    cv::invert(inverse, inverse); // as cv::warpPerspective inverts it
    const double* m = inverse.ptr<double>();
    cv::Mat border;
    cv::copyMakeBorder(picture, border, 1, 1, 1, 16, cv::BORDER_REPLICATE);
    Padded padded{border.ptr<uchar>(), int(border.step[0]), picture.cols, picture.rows};
    warped.create(size, CV_8UC1);
    bool wide = wideAvailable(wideAllowed);
    cv::parallel_for_(
        cv::Range(0, size.height),
        [&](const cv::Range& range) {
            std::vector<int> xs(size_t(size.width)), ys(size_t(size.width));
            std::vector<uint16_t> tops(size_t(size.width)), bottoms(size_t(size.width));
            for (int y = range.start; y < range.end; y++) {
                mapRow(m, y, size, wide, xs.data(), ys.data());
                sampleRow(padded, xs.data(), ys.data(), size.width, wide, tops.data(), bottoms.data(),
                          warped.ptr<uchar>(y));
            }
        },
        double(size.area()) / (1 << 16));
}

} // namespace vdt
