// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The remote control from the operator's side: starting and stopping its
// server, applying its requests once per operator frame through the same
// operations as the window, publishing the state it answers from, and the
// state the panel's "Remote control" section shows. All on the operator's thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "remote/remote_server.h"

namespace vdt {

struct SessionState;

struct RemoteControlState {
    int port = defaultRemotePort;
    RemoteReach reach = RemoteReach::ThisComputer;
    // The access key for the network: made with the first start there, shown
    // until the operator hides it, renewed on request. Never logged or saved.
    std::string key;
    bool keyShown = false;
    std::string problem; // why the server could not start
    // The folders its requests may open and save setups in, made canonical:
    // that of the setup last opened or saved in the window, and the one
    // given with "--remote-folder=".
    std::string windowFolder, folder;
    std::string setupPathSeen; // the session's setup path as last seen or made here
    std::string opening;       // the setup a request asked to open
    // Answers to this frame's requests, sent once the frame's settings are
    // with the engine.
    std::vector<std::function<void()>> answers;
    std::unique_ptr<RemoteServer> server;
};

// Starts the server with the section's settings (a running one first stops);
// a failure is shown in the section and as a message.
void startRemote(SessionState& app);
void stopRemote(SessionState& app);
// A new key; a server on the network restarts with it.
void renewRemoteKey(SessionState& app);
// "--remote-folder=": an existing folder becomes the remote control's; any
// other is refused with a message.
void chooseRemoteFolder(SessionState& app, const std::string& folder);

// Operator-frame steps: the requests, before the layout; the state and the
// answers, after the settings went to the engine.
void takeRemoteCommands(SessionState& app);
void publishRemote(SessionState& app);

// One request, applied; nothing changes when the answer is an error.
RemoteAnswer applyRemoteCommand(SessionState& app, const std::string& method, const std::string& path,
                                const nlohmann::json& body);
nlohmann::json remoteState(SessionState& app);
nlohmann::json remoteStatus(SessionState& app);

// "--remote=PORT": the port, if the option is there and names one.
std::optional<int> remoteOption(const std::string& commandLine);

} // namespace vdt
