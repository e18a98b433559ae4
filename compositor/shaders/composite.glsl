// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers

// The compositing programs: Load (a graphic's picture into linear light with
// premultiplied alpha), Ground (the reduced picture of the clean ground) and
// Composite (one graphic layer over the picture so far; STANDS adds the test
// of whether a person is nearer than a standing graphic). This text follows
// compositor.glsl, whose constants, textures and helpers it uses.
//
// Where a layer leaves a pixel as it was, Composite discards it instead of
// writing the picture so far: the output already holds exactly that there
// (the draw starts each frame with a copy of the picture).

#if defined(ENTRY_Load) || defined(ENTRY_Ground) || defined(ENTRY_Composite)

vec3 toLin(vec3 c) { return pow(max(c, vec3(0.0)), vec3(2.2)); }
vec3 toGam(vec3 c) { return pow(max(c, vec3(0.0)), vec3(1.0 / 2.2)); }
float lum(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }
vec2 chromaOf(vec3 c) {
    float l = lum(c);
    return vec2((c.b - l) * 0.5389, (c.r - l) * 0.6350);
}

// How unlike the measured grass a display colour is. Hue is judged relative
// to brightness, so shaded grass is still grass and grey is not.
float unlike(vec3 n, float ref, float lumaWeight) {
    float ln = max(lum(n), 0.02);
    float lf = max(lum(field.rgb), 0.02);
    vec2 dc = (chromaOf(n) / max(ln, 0.12) - chromaOf(field.rgb) / max(lf, 0.12)) * 9.0;
    return length(vec3(dc, lumaWeight * log2(ln / max(ref, 0.02))));
}

#endif

#ifdef ENTRY_Load

// t0: the uploaded picture, straight alpha; size = (w, h). The outermost
// rows and columns become clear so that a solid picture's outline is smooth.
void main() {
    vec2 c = gl_FragCoord.xy;
    if (c.x < 1.0 || c.y < 1.0 || c.x > size.x - 1.0 || c.y > size.y - 1.0) {
        result = vec4(0.0);
        return;
    }
    vec4 s = texelFetch(t0, pixel(), 0);
    result = vec4(toLin(s.rgb) * s.a, s.a);
}

#endif

#ifdef ENTRY_Ground

// t0: the picture; size = (w, h) of the picture; field = the grass colour.
// Each of the four reads is the mean of a 2 x 2 block; together they cover
// the 4 x 4 block under this ground pixel.
void main() {
    vec2 uv = 4.0 * gl_FragCoord.xy / size.xy;
    vec4 sum = vec4(0.0);
    for (int i = 0; i < 4; ++i) {
        vec2 corner = vec2((i & 1) == 1 ? 1.0 : -1.0, i >= 2 ? 1.0 : -1.0);
        vec3 n = textureLod(t0, uv + corner / size.xy, 0.0).rgb;
        float weight = 1.0 - smoothstep(0.35, 0.65, unlike(n, lum(field.rgb), 0.5));
        sum += 0.25 * vec4(toLin(n) * weight, weight);
    }
    result = sum;
}

#endif

#ifdef ENTRY_Composite

// The mean linear colour of the clean ground near uv.
vec3 groundAt(vec2 uv, float lod) {
    vec4 a = textureLod(t2, uv, lod);
    vec4 b = textureLod(t2, uv, lod + 2.0);
    vec3 wide = b.a > 0.03 ? b.rgb / b.a : toLin(field.rgb);
    return a.a > 0.02 ? mix(wide, a.rgb / a.a, clamp(3.0 * a.a, 0.0, 1.0)) : wide;
}

// v as a mixture r·f + (1 − r)·g of a colour f nearby and the clean ground
// at a brightness of its own, g = k·clean: (r, the distance of v off the
// mixture, k). Grass varies in brightness and keeps its colour.
vec3 mixtureOf(vec3 v, vec3 f, vec3 clean) {
    float ff = dot(f, f), fb = dot(f, clean), bb = dot(clean, clean);
    float det = ff * bb - fb * fb;
    float k = 1.0;
    if (det > 0.02 * ff * bb) {
        float r = (bb * dot(f, v) - fb * dot(clean, v)) / det;
        float s = (ff * dot(clean, v) - fb * dot(f, v)) / det;
        if (r < 0.95)
            k = clamp(s / (1.0 - r), 0.6, 1.6);
    }
    vec3 g = k * clean, w = f - g, m = v - g;
    float r = dot(m, w) / max(dot(w, w), 1e-4);
    return vec3(r, length(m - w * clamp(r, 0.0, 1.0)), k);
}

float grainHash(vec2 p) {
    vec3 q = fract(vec3(p.x, p.y, p.x) * 0.1031);
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}

#ifdef STANDS

// At p (pixel centres at halves): anything but ground, surely neither ground
// nor paint, surely paint.
vec3 thing(vec2 p, float ref) {
    vec3 n = textureLod(t0, floor(p + 0.5) / size.xy, 0.0).rgb;
    float tolerance = field.w;
    float d = unlike(n, ref, 1.1);
    float sure = smoothstep(tolerance, 2.0 * tolerance, d);
    float off = abs(dot(n, normalize(cross(field.rgb, lineCol.rgb) + 1e-5))) / max(ref, 0.1);
    float paint = (1.0 - smoothstep(0.1, 0.2, off)) * smoothstep(0.5, 0.7, lum(n) / max(ref, 0.02));
    return vec3(smoothstep(0.5 * tolerance, tolerance, d), sure * (1.0 - paint), sure * paint);
}

float footLine(float x) {
    return mix(foot.y, foot.w, clamp((x - foot.x) / max(foot.z - foot.x, 1.0), 0.0, 1.0));
}

// How much of 0.9 m across is taken, in twelfths: thirteen samples of half a
// person's width each side of p, `part` of the way from the foot line to p
// and `up` half-widths above that.
vec3 across(vec2 p, float part, float up, float ref) {
    float halfWidth = stand.x;
    vec3 sum = vec3(0.0);
    for (int i = -6; i <= 6; ++i) {
        float x = p.x + float(i) / 6.0 * halfWidth;
        float y = mix(footLine(x), p.y, part) - up * halfWidth;
        sum += clamp(1.25 * thing(vec2(x, y), ref) - 0.25, 0.0, 1.0);
    }
    return sum;
}

// Wider than a painted line, but not all the way across as when a line runs
// along the foot.
float wideOf(vec3 n) { return n.z < 10.0 ? max(n.z - 4.0, 0.0) : 0.0; }

float notGround(vec2 p, float ref) {
    vec3 t = thing(p, ref);
    return t.x * (1.0 - 0.4 * t.z);
}

// Whether whoever is seen at p is nearer than the standing graphic: from the
// foot up to p there must be something as wide as a leg without a gap, with
// a body above it.
float nearer(vec2 p, float ref) {
    float halfWidth = stand.x;
    float least = 1.0, body = 0.0;
    for (int r = 0; r < 6; ++r) {
        float part = r < 3 ? 0.0 : 0.25 * float(r - 2);
        float up = r < 3 ? 0.25 * float(r) : 0.0;
        vec3 s = across(p, part, up, ref);
        least = min(least, smoothstep(1.3, 2.0, s.x));
        if (least <= 0.0)
            return 0.0;
        body = max(body, s.y);
    }
    vec3 below = vec3(0.0);
    for (int j = 0; j < 4; ++j) {
        vec3 s = across(p, 0.0, 1.2 + 0.8 * float(j), ref);
        body = max(body, max(s.y, min(wideOf(s), wideOf(below))));
        below = s;
    }
    least *= smoothstep(1.6, 2.4, body);

    // Where the graphic does not stand on grass at all this cannot be told,
    // and the graphic is shown whole.
    vec2 start = foot.xy, end = foot.zw;
    vec2 middle = 0.5 * (start + end), side = 0.5 * (end - start);
    float length_ = length(side);
    if (length_ < 5.0 * halfWidth)
        side = side / max(length_, 0.001) * 5.0 * halfWidth;
    float covered = 0.0;
    for (int k = 0; k < 12; ++k) {
        vec2 m = middle + side * ((float(k) + 0.5) / 6.0 - 1.0);
        covered += min(notGround(m, ref), notGround(m + vec2(0.0, 0.4 * halfWidth), ref));
    }
    return covered / 12.0 > 0.5 ? 0.0 : least;
}

#endif

// Infinities and values that are not numbers, told by their bits so that no
// optimiser can assume them away.
bool notFinite(float x) { return (floatBitsToUint(x) & 0x7F800000u) == 0x7F800000u; }
bool notFinite(vec2 v) { return notFinite(v.x) || notFinite(v.y); }

// t0 the picture, t1 the graphic (linear, premultiplied), t2 the ground
// picture, t3 the picture so far. The constants are filled per layer.
void main() {
    ivec2 p = pixel();
    vec3 base = texelFetch(t3, p, 0).rgb;
    vec3 vid = texelFetch(t0, p, 0).rgb;
    if (range.y < 0.5) {
        result = vec4(base, 1.0); // the empty layer: the picture so far as it is
        return;
    }
    if (range.z <= 0.0)
        discard;

    // Through the lens curve to straight pixels, then to the graphic.
    vec2 wh = size.xy;
    float k = key.y;
    vec2 middle = 0.5 * (wh - 1.0);
    vec2 v = (vec2(p) - middle) / (0.5 * wh.x);
    float e = 1.0 + k * dot(v, v);
    vec3 q = vec3(middle + v * e * (0.5 * wh.x), 1.0);
    vec3 g = vec3(dot(h0.xyz, q), dot(h1.xyz, q), dot(h2.xyz, q));
    bool behind = !(g.z > 1e-6); // the plane is seen from behind, or at its horizon
    vec2 uv = g.xy / g.z;
    vec2 sx = (vec2(h0.x, h1.x) - uv * h2.x) / g.z;
    vec2 sy = (vec2(h0.y, h1.y) - uv * h2.y) / g.z;
    vec2 dx = sx * (e + 2.0 * k * v.x * v.x) + sy * (2.0 * k * v.x * v.y);
    vec2 dy = sx * (2.0 * k * v.x * v.y) + sy * (e + 2.0 * k * v.y * v.y);
    float s = uv.x - 0.5;
    uv.y -= key.z * 4.0 * s * s;
    dx.y -= key.z * 8.0 * s * dx.x;
    dy.y -= key.z * 8.0 * s * dy.x;
    // A discarded pixel still runs beside its neighbours on a software
    // rasteriser, sampler and all, and its anisotropic filter takes the
    // footprint from neighbouring coordinates: what reaches the sampler is
    // kept finite and on the graphic for every pixel.
    if (behind || notFinite(uv) || notFinite(dx) || notFinite(dy)) {
        uv = vec2(-1.0);
        dx = vec2(0.0);
        dy = vec2(0.0);
    }
    if (uv.x < 0.0 || uv.y < 0.0 || uv.x > 1.0 || uv.y > 1.0)
        discard;
    uv = clamp(uv, 0.0, 1.0);

    float soft = 1.0 + 4.0 * look.w;
    vec4 s1 = textureGrad(t1, uv, dx * soft, dy * soft);
    if (look.z > 0.0) {
        vec4 s2 = textureGrad(t1, uv, dx * soft * 3.0, dy * soft * 3.0);
        s1.rgb = clamp(s1.rgb + (s1.rgb - s2.rgb) * look.z * 1.5, vec3(0.0), vec3(s1.a));
    }
    if (s1.a < 0.002)
        discard;

    // The operator's colour adjustments, on perceptual values.
    vec3 c = toGam(s1.rgb / s1.a);
    const vec3 grey = vec3(0.57735);
    float a = tone.w;
    c = c * cos(a) + cross(grey, c) * sin(a) + grey * dot(grey, c) * (1.0 - cos(a));
    c = lum(c) + (c - lum(c)) * tone.z;
    c = (c - 0.5) * tone.y + 0.5 + tone.x;
    c.r *= 1.0 + 0.25 * look.y;
    c.b *= 1.0 - 0.25 * look.y;
    c = toLin(clamp(c, 0.0, 1.0));
    c *= mix(vec3(1.0), toLin(lineCol.rgb), lineCol.w);

    // The field's texture, light and shade.
    vec2 suv = (vec2(p) + 0.5) / wh;
    float lod = clamp(log2(wh.x / 40.0), 3.0, 7.0);
    bool hasGround = key.w > 0.5;
    vec3 wide = hasGround ? groundAt(suv, lod - 2.0) : toLin(textureLod(t0, suv, lod).rgb);
    float around = max(lum(wide), 0.004);

    // Players and anything else that is not ground stay in front.
    float front = 0.0;
    vec3 grass = vid; // the ground part of this pixel, display values
    if (blend.w > 0.5) {
        vec2 texel = 1.0 / wh;
        vec3 n = 0.25 * (textureLod(t0, suv + vec2(-0.5, -0.5) * texel, 0.0).rgb +
                         textureLod(t0, suv + vec2(0.5, -0.5) * texel, 0.0).rgb +
                         textureLod(t0, suv + vec2(-0.5, 0.5) * texel, 0.0).rgb +
                         textureLod(t0, suv + vec2(0.5, 0.5) * texel, 0.0).rgb);
        float ref = pow(around, 1.0 / 2.2);
        float d = unlike(n, ref, 1.1);
        float tolerance = field.w, softness = max(key.x, 0.002);
        front = smoothstep(0.5 * tolerance, 0.5 * tolerance + softness, d);
        vec3 clean = toGam(groundAt(suv, 1.0));
        if (front > 0.0) {
            // The clearest colour nearby, and the colour nearby that this
            // pixel is a mixture of with the ground: of those clearly unlike
            // the ground, the one the pixel lies closest to the mixture
            // with, the purer the better.
            float best = d, score = 1e9, off = 1.0, r = 1.0;
            vec3 bright = clean;
            for (int i = 0; i < 8; ++i) {
                float angle = 0.785398 * float(i);
                vec3 f = textureLod(t0, suv + 3.0 * vec2(cos(angle), sin(angle)) * texel, 0.0).rgb;
                float u = unlike(f, ref, 1.1);
                best = max(best, u);
                if (u > tolerance) {
                    vec3 m = mixtureOf(vid, f, clean);
                    float rank = m.y - 0.1 * length(f - m.z * clean);
                    if (rank < score) {
                        score = rank;
                        r = m.x;
                        off = m.y;
                        bright = m.z * clean;
                    }
                }
            }
            // A pixel that is no mixture, like a dark shirt beside a white
            // number, counts as all player; one that is counts as player in
            // proportion, wholly from nine tenths.
            float part = clamp(r / 0.9, 0.0, 1.0);
            float mixed = 1.0 - smoothstep(0.06, 0.14, off);
            front *= mix(1.0, part, mixed);
            // Rough grass has nothing clearly different beside it.
            front *= smoothstep(tolerance, tolerance + softness, best);
#ifdef STANDS
            if (front > 0.02)
                front *= nearer(vec2(p) + 0.5, ref);
#endif
            // The grass behind a player's edge: the clean ground at the
            // brightness the mixture found.
            grass = mix(vid, clamp(bright, 0.0, 1.0), smoothstep(0.0, 0.1, front));
        }
    }
    float bare = 1.0 - front;
    c *= pow(clamp(lum(toLin(grass)) / around, 0.35, 1.9), 1.8 * blend.x);
    c *= mix(1.0, clamp(around / max(lum(toLin(field.rgb)), 0.004), 0.25, 2.5), blend.y);

    float cover = s1.a * look.x * range.z; // how much of the ground the graphic covers
    float clear = max(bare, 0.05);
    // The ground part of this pixel as it is so far: where another graphic
    // already lies on the grass, that is what this one covers. Only that
    // part is swapped for the graphic laid over it, so no green rim is left.
    vec3 ground = mix(grass, vid, smoothstep(0.7, 1.0, bare)) + (base - vid) / clear;
    vec3 linGround = toLin(ground);
    vec3 laid = toGam(max(linGround + (c - linGround) * cover, vec3(0.0)));
    vec3 res = base + (laid - ground) * bare;
    res += (grainHash(vec2(p) + 0.5 + 17.0 * range.w) - 0.5) * blend.z * 0.12 * cover * bare;
    result = vec4(clamp(res, 0.0, 1.0), 1.0);
}

#endif
