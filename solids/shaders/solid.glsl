// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The 3D renderer's programs, compiled as "solid": the vertex programs VS
// (solids) and, with BLUR_VERTEX, VSBlur (one triangle over the target), and
// the pixel programs PS (lit solids), Shadow (black with the solid's alpha)
// and Blur (one direction of the shadow's softening). PS and Shadow come
// twice: with ALPHA_CUT for parts cut by their alpha, and without, so that
// every other part keeps the early depth test (a program that may discard
// loses it on a software rasteriser). Colours are linear
// light, premultiplied. Rows run top first as in the rest of the GPU layer.

layout(std140, binding = 0) uniform SolidConstants {
    vec4 clip[4];    // metres to the target
    vec4 place[3];   // own units to metres
    vec4 normals[3]; // own normals to metres
    vec4 eye;
    vec4 light;    // towards the light; w the share of light from all around
    vec4 colour;   // base colour
    vec4 kind;     // x 0 model, 1 face, 2 edge; y textured; z alpha mode; w blur level
    vec4 material; // x metal, y rough; zw the blur step
};

#ifdef ENTRY_VS
#ifdef BLUR_VERTEX

void main() {
    gl_Position = vec4(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0, 0.0, 1.0);
}

#else

layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 texCoord;
layout(location = 3) in vec4 vertexColour;
layout(location = 0) out vec3 world;
layout(location = 1) out vec3 worldNormal;
layout(location = 2) out vec2 uv;
layout(location = 3) out vec4 tint;

void main() {
    vec4 p = vec4(position, 1.0), n = vec4(normal, 0.0);
    world = vec3(dot(place[0], p), dot(place[1], p), dot(place[2], p));
    worldNormal = vec3(dot(normals[0], n), dot(normals[1], n), dot(normals[2], n));
    vec4 w = vec4(world, 1.0);
    gl_Position = vec4(dot(clip[0], w), dot(clip[1], w), dot(clip[2], w), dot(clip[3], w));
    uv = texCoord;
    tint = vertexColour;
}

#endif
#else

// t0: the graphic's picture for a slab (clamping), the part's texture for a model (wrapping).
layout(binding = 0) uniform sampler2D t0;
layout(location = 0) out vec4 result;

#if defined(ENTRY_PS) || defined(ENTRY_Shadow)

layout(location = 0) in vec3 world;
layout(location = 1) in vec3 worldNormal;
layout(location = 2) in vec2 uv;
layout(location = 3) in vec4 tint;

// The surface's own colour, straight alpha.
vec4 base() {
    if (kind.x > 1.5) {
        vec4 c = textureLod(t0, uv, 1.0);
        return vec4(c.rgb / max(c.a, 0.05), 1.0);
    }
    if (kind.x > 0.5) {
        vec4 c = texture(t0, uv);
        return vec4(c.rgb / max(c.a, 0.001), c.a);
    }
    vec4 c = colour * tint;
    if (kind.y > 0.5)
        c *= texture(t0, uv);
    if (kind.z < 0.5) {
        c.a = 1.0;
    } else if (kind.z < 1.5) {
#ifdef ALPHA_CUT
        if (c.a < 0.5)
            discard;
#endif
        c.a = 1.0;
    }
    return c;
}

#endif

#ifdef ENTRY_PS

void main() {
    vec4 c = base();
    vec3 V = normalize(eye.xyz - world);
    vec3 N = normalize(worldNormal);
    if (dot(N, V) < 0.0)
        N = -N; // lit from whichever side is seen
    vec3 L = light.xyz;
    vec3 H = normalize(L + V);
    float sky = N.z * 0.5 + 0.5;
    float nl = clamp(dot(N, L), 0.0, 1.0);
    float metal = material.x;
    float rough = max(material.y, 0.08);

    vec3 diffuse = c.rgb * (1.0 - metal) * (light.w * mix(0.62, 1.0, sky) + 0.62 * nl);
    vec3 f0 = mix(vec3(0.04), c.rgb, metal);
    float fresnel = pow(1.0 - clamp(dot(N, V), 0.0, 1.0), 5.0);
    vec3 F = f0 + (max(vec3(1.0 - rough), f0) - f0) * fresnel;
    float e = 2.0 / pow(rough, 4.0);
    vec3 highlight = F * min(pow(clamp(dot(N, H), 0.0, 1.0), e) * (e + 2.0) / 8.0, 6.0) * nl * 0.62;
    vec3 R = reflect(-V, N);
    vec3 surroundings =
        mix(vec3(0.20, 0.26, 0.15), vec3(1.0, 1.03, 1.08), smoothstep(-0.25 - rough, 0.25 + rough, R.z));
    vec3 reflection = F * surroundings * mix(1.0, 0.45, rough);
    result = vec4(clamp(diffuse + highlight + reflection, 0.0, 1.0) * c.a, c.a);
}

#endif

#ifdef ENTRY_Shadow

// The shadow targets keep one channel: red holds the alpha.
void main() { result = vec4(base().a); }

#endif

#ifdef ENTRY_Blur

void main() {
    vec2 at = gl_FragCoord.xy / 256.0;
    float sum = 0.0, weights = 0.0;
    for (int i = -4; i <= 4; ++i) {
        float weight = exp(-0.5 * float(i * i) * 0.5625);
        sum += weight * textureLod(t0, at + material.zw * float(i), kind.w).a;
        weights += weight;
    }
    result = vec4(sum / weights);
}

#endif
#endif
