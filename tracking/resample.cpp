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
//     from the start of each of its blocks of a row (64 pixels wide), rounded to 1/32 pixel;
//     the bilinear weights of a 1/32 grid are exact, so OpenCV's 15-bit fixed
//     point result equals the 10-bit integer one used here. Points outside the
//     picture read the nearest edge pixels, as BORDER_REPLICATE does.
// Both run on OpenCV's threads by rows, like the calls they stand for.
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

namespace vdt {

namespace {

// A sum of sixteenths rounded to the nearest whole, halves to even.
inline uchar roundSixteenths(int sum) {
    return uchar((sum + 7 + ((sum >> 4) & 1)) >> 4);
}

// One source row in quarters: three outputs for every four inputs.
void quartersOfRow(const uchar* source, int* quarters, int groups) {
    for (int g = 0; g < groups; g++, source += 4, quarters += 3) {
        quarters[0] = 3 * source[0] + source[1];
        quarters[1] = 2 * (source[1] + source[2]);
        quarters[2] = source[2] + 3 * source[3];
    }
}

// Output rows 3g .. 3g+2 from input rows 4g .. 4g+3.
void shrinkRows(const cv::Mat& picture, cv::Mat& reduced, const cv::Range& groupsOfRows) {
    int width = reduced.cols, groups = width / 3;
    std::vector<int> buffer(size_t(width) * 4);
    int* rows[4] = {buffer.data(), buffer.data() + width, buffer.data() + 2 * width, buffer.data() + 3 * width};
    for (int g = groupsOfRows.start; g < groupsOfRows.end; g++) {
        for (int i = 0; i < 4; i++)
            quartersOfRow(picture.ptr<uchar>(4 * g + i), rows[i], groups);
        uchar* first = reduced.ptr<uchar>(3 * g);
        uchar* second = reduced.ptr<uchar>(3 * g + 1);
        uchar* third = reduced.ptr<uchar>(3 * g + 2);
        for (int x = 0; x < width; x++) {
            first[x] = roundSixteenths(3 * rows[0][x] + rows[1][x]);
            second[x] = roundSixteenths(2 * (rows[1][x] + rows[2][x]));
            third[x] = roundSixteenths(rows[2][x] + 3 * rows[3][x]);
        }
    }
}

// Source positions of one output row in 1/32 pixels, as OpenCV computes them.
// OpenCV works in blocks of 1024 pixels, 16 rows high (64 pixels wide) when
// the picture has 16 rows or more.
void mapRow(const double* m, int y, cv::Size size, int* xs, int* ys) {
    int width = size.width, blockWidth = 1024 / std::min(16, size.height);
    for (int x = 0; x < width; x += blockWidth) {
        int count = std::min(blockWidth, width - x);
        double X0 = m[0] * x + m[1] * y + m[2];
        double Y0 = m[3] * x + m[4] * y + m[5];
        double W0 = m[6] * x + m[7] * y + m[8];
        int i = 0;
#ifdef __SSE2__
        const __m128d scale = _mm_set1_pd(32.0), zero = _mm_setzero_pd();
        const __m128d low = _mm_set1_pd(double(INT_MIN)), high = _mm_set1_pd(double(INT_MAX));
        const __m128d m0 = _mm_set1_pd(m[0]), m3 = _mm_set1_pd(m[3]), m6 = _mm_set1_pd(m[6]);
        const __m128d x0 = _mm_set1_pd(X0), y0 = _mm_set1_pd(Y0), w0 = _mm_set1_pd(W0);
        for (; i + 2 <= count; i += 2) {
            __m128d step = _mm_set_pd(double(i + 1), double(i));
            __m128d w = _mm_add_pd(w0, _mm_mul_pd(m6, step));
            w = _mm_andnot_pd(_mm_cmpeq_pd(w, zero), _mm_div_pd(scale, w));
            __m128d fx = _mm_max_pd(low, _mm_min_pd(high, _mm_mul_pd(_mm_add_pd(x0, _mm_mul_pd(m0, step)), w)));
            __m128d fy = _mm_max_pd(low, _mm_min_pd(high, _mm_mul_pd(_mm_add_pd(y0, _mm_mul_pd(m3, step)), w)));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(xs + x + i), _mm_cvtpd_epi32(fx));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(ys + x + i), _mm_cvtpd_epi32(fy));
        }
#endif
        for (; i < count; i++) {
            double w = W0 + m[6] * i;
            w = w ? 32.0 / w : 0;
            double fx = std::max(double(INT_MIN), std::min(double(INT_MAX), (X0 + m[0] * i) * w));
            double fy = std::max(double(INT_MIN), std::min(double(INT_MAX), (Y0 + m[3] * i) * w));
            xs[x + i] = int(std::lrint(fx));
            ys[x + i] = int(std::lrint(fy));
        }
    }
}

// Per output pixel, the two source pixel pairs it mixes: (x, x + 1) on row y
// and on row y + 1, each pair packed low byte first.
void gatherRow(const cv::Mat& picture, const int* xs, const int* ys, int width, uint16_t* tops, uint16_t* bottoms) {
    int columns = picture.cols, rows = picture.rows;
    size_t step = picture.step[0];
    const uchar* data = picture.ptr<uchar>();
    for (int x = 0; x < width; x++) {
        int sx = xs[x] >> 5, sy = ys[x] >> 5;
        if (unsigned(sx) < unsigned(columns - 1) && unsigned(sy) < unsigned(rows - 1)) {
            const uchar* s = data + size_t(sy) * step + size_t(sx);
            std::memcpy(&tops[x], s, 2);
            std::memcpy(&bottoms[x], s + step, 2);
        } else {
            int left = std::clamp(sx, 0, columns - 1), right = std::clamp(sx + 1, 0, columns - 1);
            const uchar* upper = data + size_t(std::clamp(sy, 0, rows - 1)) * step;
            const uchar* lower = data + size_t(std::clamp(sy + 1, 0, rows - 1)) * step;
            tops[x] = uint16_t(upper[left] | upper[right] << 8);
            bottoms[x] = uint16_t(lower[left] | lower[right] << 8);
        }
    }
}

void blendRow(const int* xs, const int* ys, const uint16_t* tops, const uint16_t* bottoms, int width, uchar* out) {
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
    for (; x < width; x++) {
        int fx = xs[x] & 31, fy = ys[x] & 31;
        int top = (tops[x] & 255) * (32 - fx) + (tops[x] >> 8) * fx;
        int bottom = (bottoms[x] & 255) * (32 - fx) + (bottoms[x] >> 8) * fx;
        out[x] = uchar((top * (32 - fy) + bottom * fy + 512) >> 10);
    }
}

} // namespace

void shrinkByArea(const cv::Mat& picture, cv::Mat& reduced, cv::Size size) {
    bool fourToThree = picture.type() == CV_8UC1 && size.width > 0 && size.height > 0 &&
                       picture.cols * 3 == size.width * 4 && picture.rows * 3 == size.height * 4;
    if (!fourToThree || picture.data == reduced.data) {
        cv::resize(picture, reduced, size, 0, 0, cv::INTER_AREA);
        return;
    }
    reduced.create(size, CV_8UC1);
    cv::parallel_for_(
        cv::Range(0, size.height / 3), [&](const cv::Range& range) { shrinkRows(picture, reduced, range); },
        double(reduced.total()) / (1 << 16));
}

void warpReplicated(const cv::Mat& picture, cv::Mat& warped, const cv::Matx33d& h, cv::Size size) {
    bool handled = picture.type() == CV_8UC1 && !picture.empty() && picture.cols < SHRT_MAX &&
                   picture.rows < SHRT_MAX && size.width > 0 && size.height > 0;
    if (!handled || picture.data == warped.data) {
        cv::warpPerspective(picture, warped, h, size, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        return;
    }
    cv::Mat inverse(h);
    cv::invert(inverse, inverse); // as cv::warpPerspective inverts it
    const double* m = inverse.ptr<double>();
    warped.create(size, CV_8UC1);
    cv::parallel_for_(
        cv::Range(0, size.height),
        [&](const cv::Range& range) {
            std::vector<int> xs(size_t(size.width)), ys(size_t(size.width));
            std::vector<uint16_t> tops(size_t(size.width)), bottoms(size_t(size.width));
            for (int y = range.start; y < range.end; y++) {
                mapRow(m, y, size, xs.data(), ys.data());
                gatherRow(picture, xs.data(), ys.data(), size.width, tops.data(), bottoms.data());
                blendRow(xs.data(), ys.data(), tops.data(), bottoms.data(), size.width, warped.ptr<uchar>(y));
            }
        },
        double(size.area()) / (1 << 16));
}

} // namespace vdt
