#include "inputs/source.h"

#include "inputs/capture_devices.h"
#include "inputs/capture_source.h"
#include "inputs/demo.h"
#include "inputs/media_source.h"
#include "inputs/ndi_source.h"

namespace vdt {

std::unique_ptr<Source> makeSource(const InputChoice& choice, FrameSlot* sink) {
    if (choice.kind == "device")
        return std::make_unique<CaptureSource>(utf16FromUtf8(choice.value), choice.mode, sink);
    if (choice.kind == "file" || choice.kind == "stream")
        return std::make_unique<MediaSource>(choice.value, sink);
    if (choice.kind == "ndi")
        return std::make_unique<NdiSource>(choice.value, sink);
    if (choice.kind == "demo")
        return std::make_unique<DemoSource>(sink);
    return nullptr;
}

} // namespace vdt
