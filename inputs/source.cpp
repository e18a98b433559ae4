#include "inputs/source.h"

#include "inputs/demo.h"

namespace vdt {

// Cameras ("device"), files and streams ("file", "stream") and NDI ("ndi")
// join this list as their sources are built.
std::unique_ptr<Source> makeSource(const InputChoice& choice, FrameSlot* sink) {
    if (choice.kind == "demo")
        return std::make_unique<DemoSource>(sink);
    return nullptr;
}

} // namespace vdt
