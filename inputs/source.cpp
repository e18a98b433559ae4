#include "inputs/source.h"

#include "inputs/capture_devices.h"
#include "inputs/capture_source.h"
#include "inputs/demo.h"
#include "inputs/media_source.h"
#include "inputs/ndi_source.h"

namespace vdt {

namespace {

using SourceMaker = std::unique_ptr<Source> (*)(const InputChoice& choice, FrameSlot* sink);

struct KindEntry {
    InputKind kind;
    const char* name;
    SourceMaker make;
};

std::unique_ptr<Source> makeCapture(const InputChoice& choice, FrameSlot* sink) {
    return std::make_unique<CaptureSource>(utf16FromUtf8(choice.value), choice.mode, sink);
}

std::unique_ptr<Source> makeMedia(const InputChoice& choice, FrameSlot* sink) {
    return std::make_unique<MediaSource>(choice.value, sink);
}

std::unique_ptr<Source> makeNdi(const InputChoice& choice, FrameSlot* sink) {
    return std::make_unique<NdiSource>(choice.value, sink);
}

std::unique_ptr<Source> makeDemo(const InputChoice&, FrameSlot* sink) {
    return std::make_unique<DemoSource>(sink);
}

const KindEntry kinds[] = {
    {InputKind::Device, "device", makeCapture}, // V4L2
    {InputKind::File, "file", makeMedia},       // FFmpeg
    {InputKind::Stream, "stream", makeMedia},   // FFmpeg, from a network address
    {InputKind::Ndi, "ndi", makeNdi},           // the NDI runtime
    {InputKind::Demo, "demo", makeDemo},        // drawn here
};

const KindEntry* entryOf(InputKind kind) {
    for (const KindEntry& entry : kinds)
        if (entry.kind == kind)
            return &entry;
    return nullptr;
}

} // namespace

const char* inputKindName(InputKind kind) {
    if (const KindEntry* entry = entryOf(kind))
        return entry->name;
    return kind == InputKind::Unknown ? "unknown" : "";
}

InputKind inputKindNamed(std::string_view name) {
    if (name.empty())
        return InputKind::Nothing;
    for (const KindEntry& entry : kinds)
        if (name == entry.name)
            return entry.kind;
    return InputKind::Unknown;
}

std::unique_ptr<Source> makeSource(const InputChoice& choice, FrameSlot* sink) {
    const KindEntry* entry = entryOf(choice.kind);
    return entry ? entry->make(choice, sink) : nullptr;
}

} // namespace vdt
