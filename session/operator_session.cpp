#include "session/operator_session.h"

#include <utility>

#include "engine/measure.h"

namespace vdt {

void OperatorSession::useSource(std::unique_ptr<Source> source, const InputChoice& choice) {
    in.trial.reset();
    in.source.reset(); // the old source's thread ends before the new one feeds the engine
    in.source = std::move(source);
    in.inputText = choice.name;
    in.currentInput = choice;
}

void OperatorSession::setFieldSize(float width, float length) {
    vdt::setFieldSize(in.scene, width, length);
}

void OperatorSession::resetCorners() {
    vdt::resetCorners(in.scene, in.statusCopy.frameWidth, in.statusCopy.frameHeight);
}

void OperatorSession::setUpright(float postHeight, float postLean) {
    in.scene.postHeight = postHeight;
    in.scene.postLean = postLean;
}

void OperatorSession::changeGraphic(size_t index, const GraphicSettings& settings) {
    if (index >= in.scene.graphics.size())
        return;
    uint64_t id = in.scene.graphics[index].id;
    in.scene.graphics[index] = settings;
    in.scene.graphics[index].id = id;
}

void OperatorSession::measureLensAgain() {
    in.measureLensOn = true;
    in.pipeline.measureLensAgain();
}

void OperatorSession::setRemoteAccess(int port, RemoteReach reach) {
    in.remote.port = port;
    in.remote.reach = reach;
}

void OperatorSession::stopForShutdown() {
    in.pipeline.setOutputs({});
    in.source.reset();
    in.pipeline.setOutputWindow(NativeWindow{});
}

} // namespace vdt
