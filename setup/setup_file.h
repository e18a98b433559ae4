// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Setup files: the whole of what the operator prepared as one text file of
// key lines ("Verdanta setup 1" first, "end" last), pictures and models inside
// as Base64. The writer replaces the old file whole or not at all; the reader
// gives a whole record or one of the messages below, never half a setup.
// Used by the opener and saver (setup/open_save.h) and by verdanta-tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/graphic.h"
#include "inputs/source.h"
#include "outputs/output.h"
#include "records/scene.h"
#include "tracking/tracking_types.h"

namespace vdt {

// Everything a setup file holds. `contents` runs beside `scene.graphics`.
struct Setup {
    SceneSettings scene;
    std::vector<GraphicContent> contents;
    InputChoice inputChoice; // kind empty when no input was open
    OutputSettings outputSettings;
    FieldMemory scan; // the stored views; none when the field was not scanned
};

inline constexpr const char* setupHeader = "Verdanta setup 1";
inline constexpr size_t setupMaxGraphics = 8;
inline constexpr size_t setupMaxViews = 200;
inline constexpr uint64_t setupMaxFileBytes = 1ull << 30;

namespace setupMessage {
inline constexpr const char* notOpened = "That setup could not be opened.";
inline constexpr const char* notSetup = "That file is not a Verdanta setup, or it was made by a newer version.";
inline constexpr const char* damaged = "That setup is damaged or incomplete, so nothing was changed.";
inline constexpr const char* notWritten = "The setup could not be written. Check the disk and the folder.";
inline constexpr const char* notSavedThere = "The setup could not be saved there. The file may be in use or protected.";
inline constexpr const char* notAFile = "That is not a setup file: it is a pipe or a device.";
inline constexpr const char* tooLarge =
    "That setup is larger than 1 GB, more than a setup can hold, so nothing was changed.";
inline constexpr const char* tooLargeToSave =
    "The setup would be larger than 1 GB, more than a setup can hold, so it was not saved. Use fewer or smaller 3D "
    "models or animations.";
} // namespace setupMessage

// 17 significant digits in the shorter of fixed and exponent notation
// (printf's %.17g), so that the value reads back exactly.
std::string setupNumber(double value);

// An address as a setup saves it: without user name, password, SRT
// passphrase or any other option that carries a secret. `secretRemoved` tells whether any of those was there.
std::string addressWithoutSecrets(const std::string& address, bool* secretRemoved = nullptr);

// Standard Base64 of the bytes, and back; reading skips characters outside
// the alphabet.
std::string base64Of(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> bytesOfBase64(std::string_view text);

// The whole file's text, in the writer's order of lines.
std::string setupText(const Setup& setup);

// Reads a whole file's text. Empty message on success, with `setup` filled;
// otherwise the reader's message and `setup` is left as it was.
std::string readSetupText(std::string_view text, Setup& setup);
// Reads only a regular file, without blocking on a pipe or a device; its
// header is checked before its size, and the size before the rest is read.
std::string readSetupFile(const std::string& path, Setup& setup);

// Writes `text` beside `path` as "<path>.part", flushes it to the disk and
// renames it over `path`, then flushes the folder. Empty message on success;
// on failure the old file is untouched and the ".part" file is gone. The
// ".part" file is always made new: whatever was there under its name (a file
// left by a crash, or a link planted to send the save elsewhere) is removed,
// never written through.
std::string replaceFileWith(const std::string& text, const std::string& path);
std::string writeSetupFile(const Setup& setup, const std::string& path);

} // namespace vdt
