// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "inputs/source.h"

#include "inputs/capture_devices.h"
#include "inputs/capture_source.h"
#include "inputs/demo.h"
#include "inputs/media_source.h"
#include "inputs/ndi_source.h"

namespace vdt {

// Picks the source class by the choice's kind and hands it the value to open and the slot to fill.
std::unique_ptr<Source> makeSource(const InputChoice& choice, FrameSlot* sink) {
    switch (choice.kind) {
    case InputKind::Device:
        return std::make_unique<CaptureSource>(utf16FromUtf8(choice.value), choice.mode, sink);
    // The kind is not passed on, so MediaSource has only the address to tell a stream from a file.
    case InputKind::File:
    case InputKind::Stream:
        return std::make_unique<MediaSource>(choice.value, sink);
    case InputKind::Ndi:
        return std::make_unique<NdiSource>(choice.value, sink);
    case InputKind::Demo:
        // A value that names no demo mode still gives a source, with a default DemoMode.
        return std::make_unique<DemoSource>(sink, demoModeNamed(choice.value).value_or(DemoMode{}));
    case InputKind::Nothing:
    case InputKind::Unknown:
        break;
    }
    return nullptr;
}

} // namespace vdt
