// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// A finished model as bytes and back, so that a setup file can hold the model
// itself: a "VDM1" header, the vertices, indices and parts as the renderer
// takes them, and the textures as PNG files. All numbers little-endian.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "models/model.h"

namespace vdt {

std::vector<uint8_t> writeModelBlob(const Model& model);

// Null when the bytes do not hold a whole, sound model.
std::shared_ptr<const Model> readModelBlob(const std::vector<uint8_t>& bytes);

} // namespace vdt
