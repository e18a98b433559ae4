// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The compositor's programs. Each program is this text compiled with one
// ENTRY_<name> defined (and FORMAT for Convert, STANDS for the standing
// variant of Composite).
// Pixel (x, y) is the texel of row y counted from the first row in memory;
// gl_FragCoord keeps GL's lower-left origin, which in a texture target is
// exactly that row, so the centre of pixel (x, y) is (x + 0.5, y + 0.5).

layout(std140, binding = 0) uniform Constants {
    vec4 h0, h1, h2, size, range, tone, look, blend, field, key, lineCol, foot, stand;
};

#ifdef ENTRY_VS

// One triangle over the whole viewport, without vertex data.
void main() {
    gl_Position = vec4(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? -3.0 : 1.0, 0.0, 1.0);
}

#else

layout(binding = 0) uniform sampler2D t0;
layout(binding = 1) uniform sampler2D t1;
layout(binding = 2) uniform sampler2D t2;
layout(binding = 3) uniform sampler2D t3;
layout(location = 0) out vec4 result;

ivec2 pixel() { return ivec2(gl_FragCoord.xy); }

// Bilinear read at level 0 at a position in pixels of a picture of `extent` pixels.
vec4 bilinear(sampler2D t, vec2 position, vec2 extent) { return textureLod(t, position / extent, 0.0); }

// The same read worked out here from the four texels textureGather gives:
// the texture unit's own filter keeps only 8 bits of an 8-bit texture, which
// the colour matrix would magnify to two codes. `corner` is the point between
// the four texels, `f` the weights; mixGathered() mixes one gathered channel.
void footprint(sampler2D t, vec2 position, vec2 extent, out vec2 corner, out vec2 f) {
    vec2 texels = vec2(textureSize(t, 0));
    vec2 at = position / extent * texels - 0.5;
    f = at - floor(at);
    corner = (floor(at) + 1.0) / texels;
}

float mixGathered(vec4 gathered, vec2 f) {
    // Gather order: (i0, j1), (i1, j1), (i1, j0), (i0, j0).
    return mix(mix(gathered.w, gathered.z, f.x), mix(gathered.x, gathered.y, f.x), f.y);
}

// (kR, kB) of the stream picture: BT.709 from 720 rows up, else BT.601.
vec2 streamWeights() { return size.w > 0.5 ? vec2(0.2126, 0.0722) : vec2(0.299, 0.114); }

float streamLuma(vec3 c, vec2 k) { return k.x * c.r + (1.0 - k.x - k.y) * c.g + k.y * c.b; }

#endif

#ifdef ENTRY_Convert

// size = (w, h, PixelFormat, BT.709), range.x = full range. FORMAT is the
// PixelFormat too: one program per format, as the software rasteriser runs
// every branch of a program for every pixel.
void main() {
    ivec2 p = pixel();
#if FORMAT == 3
    // The bytes B, G, R, A arrive unswizzled, so red is the third channel.
    result = vec4(texelFetch(t0, p, 0).bgr, 1.0);
#else
    // Chroma sits on the left pixel of each pair; vertically on the row's centre.
    vec2 u = vec2(p) + vec2(1.0, 0.5);
    vec2 corner, f;
#if FORMAT == 2 || FORMAT == 4
    footprint(t0, u, size.xy, corner, f);
    vec4 s = texelFetch(t0, ivec2(p.x / 2, p.y), 0);
#if FORMAT == 4
    s = s.yxwz; // U Y0 V Y1 -> Y0 U Y1 V
    vec2 c = vec2(mixGathered(textureGather(t0, corner, 0), f), mixGathered(textureGather(t0, corner, 2), f));
#else
    vec2 c = vec2(mixGathered(textureGather(t0, corner, 1), f), mixGathered(textureGather(t0, corner, 3), f));
#endif
    float y = (p.x & 1) == 1 ? s.z : s.x;
#elif FORMAT == 0
    float y = texelFetch(t0, p, 0).r;
    footprint(t1, u, size.xy, corner, f);
    vec2 c = vec2(mixGathered(textureGather(t1, corner, 0), f), mixGathered(textureGather(t1, corner, 1), f));
#else
    float y = texelFetch(t0, p, 0).r;
    footprint(t1, u, size.xy, corner, f);
    vec2 c = vec2(mixGathered(textureGather(t1, corner, 0), f), mixGathered(textureGather(t2, corner, 0), f));
#endif
    c -= 128.0 / 255.0;
    if (range.x < 0.5) {
        y = (y - 16.0 / 255.0) * (255.0 / 219.0);
        c *= 255.0 / 224.0;
    }
    vec3 rgb;
    if (size.w > 0.5)
        rgb = vec3(y + 1.5748 * c.y, y - 0.1873 * c.x - 0.4681 * c.y, y + 1.8556 * c.x);
    else
        rgb = vec3(y + 1.4020 * c.y, y - 0.3441 * c.x - 0.7141 * c.y, y + 1.7720 * c.x);
    result = vec4(clamp(rgb, 0.0, 1.0), 1.0);
#endif
}

#endif

#ifdef ENTRY_Luma

// t0: the finished picture; size = (w, h, 0, BT.709).
void main() {
    float y = streamLuma(texelFetch(t0, pixel(), 0).rgb, streamWeights());
    result = vec4((16.0 + 219.0 * y) / 255.0, 0.0, 0.0, 1.0);
}

#endif

#ifdef ENTRY_Chroma

// Columns 2i - 1, 2i, 2i + 1 weighed 1/4, 1/2, 1/4; rows 2j and 2j + 1 equally.
void main() {
    vec2 p = vec2(pixel()) * 2.0 + vec2(0.0, 1.0);
    vec3 c = 0.5 * (bilinear(t0, p, size.xy).rgb + bilinear(t0, p + vec2(1.0, 0.0), size.xy).rgb);
    vec2 k = streamWeights();
    float y = streamLuma(c, k);
    float cb = (128.0 + 112.0 * (c.b - y) / (1.0 - k.y)) / 255.0;
    float cr = (128.0 + 112.0 * (c.r - y) / (1.0 - k.x)) / 255.0;
    result = vec4(cb, cr, 0.0, 1.0);
}

#endif

#ifdef ENTRY_Blit

// size = (x0, y0, g, k): the placed rectangle in the target. range.x = 1 for
// a window's back buffer, whose rows run bottom-up.
void main() {
    vec2 uv = (gl_FragCoord.xy - size.xy) / size.zw;
    if (range.x > 0.5)
        uv.y = 1.0 - uv.y;
    result = vec4(textureLod(t0, uv, 0.0).rgb, 1.0);
}

#endif
