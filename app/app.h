// The operator's state: the engine, the current input and the operator's own
// copy of the scene. Everything here lives on the operator's thread.
#pragma once

#include <memory>
#include <string>

#include "engine/pipeline.h"
#include "inputs/source.h"

namespace vdt {

class App {
public:
    // Destroyed in reverse: the source goes before the engine it feeds.
    Pipeline pipeline;
    SceneSettings scene;
    std::unique_ptr<Source> source;
    std::string inputText;
    InputChoice currentInput;
    bool openedWaiting = false; // a setup is being opened

    ~App();

    void startInput(const InputChoice& choice);
    void closeInput();
};

} // namespace vdt
