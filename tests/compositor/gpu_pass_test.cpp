// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "compositor/gpu_pass.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compositor/gpu_context.h"

namespace vdt {
namespace {

// A program that fills its triangle, the whole viewport, with one colour.
const char* const fillText = R"(
#ifdef ENTRY_VS
void main() {
    vec2 corner = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
#else
layout(std140, binding = 0) uniform Block { vec4 colour; };
out vec4 result;
void main() { result = colour; }
#endif
)";

using Colour = std::array<float, 4>;

// Each draw sets its whole pipeline state: one that follows a scissored or
// blended draw on the same context neither inherits its scissor nor blends.
// Every case draws its colour underneath first, after the case before.
TEST(RenderPass, EveryDrawSetsItsWholePipelineState) {
    GpuContext context;
    context.makeCurrent();
    {
        std::vector<GpuProgram> programs = compilePrograms(fillText, {{"Fill", {}}});
        GpuBuffer block("Fill constants", sizeof(Colour), BufferUse::Constants);
        GpuMesh noVertices("Fill vertices");
        Texture texture("Fill target", 8, 8, TextureFormat::RGBA16F);
        RenderTarget target("Fill target", texture);

        const Colour under{0.25f, 0.5f, 0.75f, 1}, drawn{0.5f, 0.25f, 0, 0.5f};
        struct Case {
            const char* what;
            Blending blending;
            std::optional<PixelArea> scissor;
            Colour inside, outside; // of the scissor box {2, 3, 3, 2}
        };
        // In this order, so that each case follows one with other state.
        const Case cases[] = {
            {"scissored", Blending::Off, PixelArea{2, 3, 3, 2}, drawn, under},
            {"source over",
             Blending::PremultipliedOver,
             std::nullopt,
             {0.625f, 0.5f, 0.375f, 1},
             {0.625f, 0.5f, 0.375f, 1}},
            {"the larger", Blending::Max, std::nullopt, {0.5f, 0.5f, 0.75f, 1}, {0.5f, 0.5f, 0.75f, 1}},
            {"overwritten", Blending::Off, std::nullopt, drawn, drawn},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // The colour underneath is drawn too, not cleared: a clear would
            // set the scissor itself.
            DrawCall fill;
            fill.constants = &block;
            fill.mesh = &noVertices;
            fill.pipeline.program = &programs[0];
            DrawCall call = fill;
            call.pipeline = {&programs[0], c.blending, DepthTest::Off, c.scissor};
            {
                RenderPass pass(target, {0, 0, 8, 8});
                writeConstants(block, under.data(), sizeof under);
                pass.draw(fill);
                writeConstants(block, drawn.data(), sizeof drawn);
                pass.draw(call);
            }
            std::vector<float> texels = readFloatTexels(texture);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    bool inside = x >= 2 && x < 5 && y >= 3 && y < 5;
                    const Colour& expected = inside ? c.inside : c.outside;
                    for (size_t k = 0; k < 4; ++k)
                        ASSERT_NEAR(texels[(size_t(y) * 8 + size_t(x)) * 4 + k], expected[k], 1e-3)
                            << "pixel " << x << ", " << y << " channel " << k;
                }
        }
    }
    GpuContext::releaseCurrent();
}

} // namespace
} // namespace vdt
