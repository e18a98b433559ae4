// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Inside the remote control server: what it decides from a request's header
// alone (before any body is read) and how it reads a body. The server's
// sessions and the request fuzz target use these; nothing else should.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/beast/http.hpp>

#include "remote/remote_server.h"

namespace vdt {

// Deeper bodies are refused before any value is built: copying or freeing a
// deeply nested value recurses once per level.
inline constexpr int remoteBodyDepth = 16;
inline constexpr size_t remoteHeaderLimit = 16 * 1024;

using RemoteRequestHeader = boost::beast::http::request_header<>;
using RemoteRequestParser = boost::beast::http::request_parser<boost::beast::http::string_body>;

// The parser with the server's limits on the header and the body.
void limitRequest(RemoteRequestParser& parser);

// What a request is, judged on its header; `refusal` set when it is answered
// at once. The access key is checked apart, by the session that holds the logins.
struct RequestPlan {
    enum class Kind { Refused, Page, Reading, Events, Login, Command };
    Kind kind = Kind::Refused;
    std::string path;   // without the query
    std::string method; // "GET", "POST", ...
    bool needsKey = true;
    std::optional<RemoteAnswer> refusal;
    bool refusalCloses = false;                                      // the refusal ends the connection
    std::vector<std::pair<std::string, std::string>> refusalHeaders; // such as Allow
};

RequestPlan planRequest(const RemoteRequestHeader& header, RemoteReach reach);

// A changing request's body as a JSON object, or the answer that refuses it.
// An empty text is an empty object.
std::optional<RemoteAnswer> readRemoteBody(std::string_view text, nlohmann::json& body);

} // namespace vdt
