// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The remote control server: HTTP and a WebSocket on threads of its own, for
// playout automation, a second operator's page and status displays. It never
// touches the operator's state: changing requests wait in a queue that the
// operator's thread empties once per operator frame, and reading requests and
// events are answered from the snapshot that thread publishes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vdt {

enum class RemoteReach { ThisComputer, Network };

inline constexpr int defaultRemotePort = 8750;
inline constexpr size_t remoteBodyLimit = 1 << 20; // 1 MiB

struct RemoteAnswer {
    int status = 200;
    nlohmann::json body;
};

// An answer with {"error": text}.
RemoteAnswer remoteError(int status, const std::string& text);

// A changing request for the operator's thread. `answer` may be called once,
// on the operator's thread, while the server exists.
struct RemoteCommand {
    std::string method;  // "POST" or "PATCH"
    std::string path;    // "/api/graphics/0"
    nlohmann::json body; // an object; empty when the request had no body
    std::function<void(RemoteAnswer)> answer;
};

// How many connections the server keeps and how long a WebSocket client may
// stay silent. A new connection beyond a limit closes the oldest connection
// that waits for a request (of its address, or of any), or is refused when
// none waits.
struct RemoteLimits {
    size_t connections = 256; // in all, HTTP and WebSocket
    size_t perAddress = 128;
    // An events client is pinged after half of this without a word from it,
    // and let go after all of it.
    std::chrono::milliseconds eventSilence{300'000};
};

// A fresh access key: 32 random bytes from getrandom, as 64 hex digits.
std::string newAccessKey();

// Whether `given` is `key`, in a time that does not depend on where they differ.
bool sameKey(const std::string& given, const std::string& key);

// The page served at "/".
extern const char* const remotePage;

class RemoteServer {
public:
    // Listens on 127.0.0.1, or on every address for the network, at `port`,
    // and starts its threads. Throws std::runtime_error with the operator's
    // sentence when the port cannot be had. `key` is needed on the network.
    RemoteServer(int port, RemoteReach reach, const std::string& key, RemoteLimits limits = {});
    ~RemoteServer();
    RemoteServer(const RemoteServer&) = delete;
    RemoteServer& operator=(const RemoteServer&) = delete;

    // Operator's thread: the changing requests that came since the last call.
    std::vector<RemoteCommand> takeCommands();
    // Operator's thread: the program's state (graphics, scoreboard, on air,
    // outputs running) and its status (rates, delays, grades). Every change of
    // the state goes out on the WebSocket at once; the status once a second.
    void publish(const nlohmann::json& state, const nlohmann::json& status);

    int port() const;
    RemoteReach reach() const;
    uint64_t wrongKeys() const;
    size_t eventClients() const;
    // The connections open now, HTTP and WebSocket.
    size_t connections() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared;
    struct Threads;
    std::unique_ptr<Threads> threads;
};

} // namespace vdt
