#include "session/output_settings.h"

#include <exception>

#include "session/session_state.h"

namespace vdt {

void handOutputsToEngine(SessionState& app) {
    app.pipeline.setOutputs(
        outputSlots({app.streamOutputs[srtOutput].get(), app.streamOutputs[rtspOutput].get(), app.ndiOutput.get()}));
}

void takeBuffers(OutputPanelState& state) {
    state.settings.srtAddress = state.srtAddress.data();
    state.settings.rtspAddress = state.rtspAddress.data();
    state.settings.rtspPassword = state.rtspPassword.data();
    state.settings.ndiName = state.ndiName.data();
}

void startStreamOutput(SessionState& app, StreamOutputIndex which) {
    OutputPanelState& state = app.outputPanel;
    takeBuffers(state);
    clampOutputSettings(state.settings);
    double rate = app.statusCopy.framesPerSecond;
    app.streamOutputs[which] = which == srtOutput ? startSrtOutput(state.settings, rate, &app.encodedStreams)
                                                  : startRtspOutput(state.settings, rate, &app.encodedStreams);
    handOutputsToEngine(app);
}

void stopStreamOutput(SessionState& app, StreamOutputIndex which) {
    app.streamOutputs[which].reset();
    handOutputsToEngine(app);
}

void startNdiOutputFromPanel(SessionState& app) {
    takeBuffers(app.outputPanel);
    app.ndiOutput = startNdiOutput(app.outputPanel.settings, app.statusCopy.framesPerSecond);
    handOutputsToEngine(app);
}

void stopNdiOutput(SessionState& app) {
    app.ndiOutput.reset();
    handOutputsToEngine(app);
}

} // namespace vdt
