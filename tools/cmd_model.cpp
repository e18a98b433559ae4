// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// verdanta-tool model: loads a 3D model as the program does and reports what came out.
#include <cstdio>
#include <stdexcept>

#include "models/model.h"
#include "tools/options.h"

namespace vdt::tool {

int runModel(const Options& options) {
    std::string path = options.text("path", "");
    if (path.empty())
        throw std::runtime_error("The subcommand model needs the path of a 3D model file.");
    try {
        Model model = readModelFile(path);
        std::string fields = JsonLine()
                                 .add("vertices", double(model.vertices.size()))
                                 .add("triangles", double(model.indices.size() / 3))
                                 .add("parts", double(model.parts.size()))
                                 .add("textures", double(model.textures.size()))
                                 .add("width", model.width)
                                 .add("depth", model.depth)
                                 .add("height", model.height)
                                 .str();
        std::printf("{\"ok\":true,%s\n", fields.c_str() + 1);
        return 0;
    } catch (const Bad& bad) {
        std::printf("{\"ok\":false,%s\n", JsonLine().add("message", bad.what()).str().c_str() + 1);
    } catch (const std::exception&) {
        std::printf("{\"ok\":false,%s\n",
                    JsonLine().add("message", "This 3D file could not be read.").str().c_str() + 1);
    }
    return 1;
}

// The options model takes: "name=" with a value, "name?" with or without one.
const char* const modelOptions[] = {
    // clang-format off
    "path=",
    // clang-format on
};

extern const Subcommand modelCommand = {
    "model", runModel, modelOptions,
    "model PATH\n"
    "    loads a glTF, GLB or OBJ model as the program does and reports its size or the operator's message"};

} // namespace vdt::tool
