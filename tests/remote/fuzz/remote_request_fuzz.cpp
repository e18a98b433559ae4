// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Bytes as a client sends them to the remote control: taken apart by the
// server's request parser, judged on the header as the server judges it
// (the host, the route, the method, the origin, the content type), the body
// read as the server reads it, and a changing request applied to a real
// operator session (the engine on llvmpipe, a logo and a scoreboard) as the
// operator's thread applies it, with the state the server then publishes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <boost/asio/buffer.hpp>

#include "remote/remote_request.h"
#include "session/remote_control.h"
#include "session/session_state.h"

namespace {

namespace http = boost::beast::http;
using Json = nlohmann::json;

void require(bool condition) {
    if (!condition)
        std::abort();
}

vdt::SessionState* session = nullptr;

bool isAnswer(const vdt::RemoteAnswer& answer) {
    return answer.status >= 200 && answer.status < 600 && (answer.body.is_object() || answer.body.is_array());
}

} // namespace

// Mesa's driver and fontconfig keep what they made until the process ends.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:swrast_dri.so\nleak:libgallium\nleak:libLLVM\n"
           "leak:libGLX_mesa.so\nleak:libEGL_mesa.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    session = new vdt::SessionState(nullptr); // lives as long as the process
    vdt::RemoteAnswer board = vdt::applyRemoteCommand(*session, "POST", "/api/graphics", Json{{"add", "scoreboard"}});
    require(board.status == 201);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vdt::RemoteRequestParser parser;
    vdt::limitRequest(parser);
    parser.eager(true);
    boost::asio::const_buffer rest(data, size);
    boost::beast::error_code ec;
    while (rest.size() > 0 && !parser.is_done()) {
        size_t used = parser.put(rest, ec);
        if (ec || used == 0)
            break;
        rest += used;
    }
    if (ec == http::error::need_more && parser.is_header_done())
        parser.put_eof(ec);
    if (!parser.is_header_done())
        return 0;

    vdt::RemoteReach reach = size % 2 ? vdt::RemoteReach::Network : vdt::RemoteReach::ThisComputer;
    vdt::RequestPlan plan = vdt::planRequest(parser.get(), reach);
    require((plan.kind == vdt::RequestPlan::Kind::Refused) == plan.refusal.has_value());
    if (plan.refusal)
        require(isAnswer(*plan.refusal) && plan.refusal->status >= 400);
    bool changing = plan.kind == vdt::RequestPlan::Kind::Command || plan.kind == vdt::RequestPlan::Kind::Login;
    if (!changing || !parser.is_done() || ec)
        return 0;

    Json body;
    if (std::optional<vdt::RemoteAnswer> refusal = vdt::readRemoteBody(parser.get().body(), body)) {
        require(refusal->status == 400 && isAnswer(*refusal));
        return 0;
    }
    require(body.is_object());
    if (plan.kind == vdt::RequestPlan::Kind::Login)
        return 0;
    vdt::RemoteAnswer answer = vdt::applyRemoteCommand(*session, plan.method, plan.path, body);
    require(isAnswer(answer));
    require(!vdt::remoteState(*session).dump(-1, ' ', false, Json::error_handler_t::replace).empty());
    return 0;
}
