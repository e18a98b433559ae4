// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Bytes as a receiver sends them, cut in two where the first byte says, taken
// apart into requests and answered by a session. Each request is answered
// once as it came and once signed with the right password, so that every
// method is reached behind the login.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "outputs/rtsp_session.h"

namespace {

constexpr const char* nonce = "0123456789abcdef0123456789abcdef";

void require(bool condition) {
    if (!condition)
        std::abort();
}

std::string signedCopy(const vdt::RtspRequest& request, const std::string& passwordDigest) {
    std::string response =
        vdt::md5Hex(passwordDigest + ":" + nonce + ":" + vdt::md5Hex(request.method + ":" + request.url));
    return request.header + "Authorization: Digest username=\"verdanta\", realm=\"Verdanta\", nonce=\"" + nonce +
           "\", uri=\"" + request.url + "\", response=\"" + response + "\"\r\n";
}

void checkReply(const vdt::RtspReply& reply) {
    require(reply.text.rfind("RTSP/1.0 ", 0) == 0);
    require(reply.text.find("\r\n\r\n") != std::string::npos);
    require(reply.channel >= -1 && reply.channel <= 254);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string passwordDigest = vdt::receiverPasswordDigest("touch line 7");
    vdt::StreamFormat format;
    format.sps = {0x67, 0x64, 0x00, 0x1F, 0xAC};
    format.pps = {0x68, 0xEE, 0x3C, 0x80};
    vdt::RtspSession plain(1, nonce, passwordDigest), signedIn(2, nonce, passwordDigest);

    const char* bytes = reinterpret_cast<const char*>(data);
    size_t cut = size > 0 ? size_t(data[0]) * size / 256 : 0;
    std::string input;
    for (std::string piece : {std::string(bytes, cut), std::string(bytes + cut, size - cut)}) {
        input += piece;
        for (;;) {
            size_t before = input.size();
            vdt::FramedRequest framed = vdt::takeRequest(input);
            if (framed.header.empty() && framed.fault == vdt::RequestFault::None)
                break;
            require(input.size() < before);
            require(framed.header.size() <= vdt::maxHeaderBytes);
            vdt::RtspRequest request = vdt::parseRequest(framed);
            // The server lets a right login in on what `login` says, before the answer.
            vdt::Login login = plain.login(request);
            vdt::RtspReply reply = plain.answer(request, &format);
            require(reply.login == login);
            checkReply(reply);
            // As the server does: after a wrong login the challenge is spent, and not even the right password gets in.
            if (login == vdt::Login::Failed) {
                plain.spendNonce();
                require(plain.login(vdt::parseRequest(signedCopy(request, passwordDigest))) != vdt::Login::Passed);
            }
            if (request.fault != vdt::RequestFault::None) {
                require(reply.login == vdt::Login::None);
                if (!reply.keep)
                    return 0;
                continue;
            }
            vdt::RtspRequest withLogin = vdt::parseRequest(signedCopy(request, passwordDigest));
            if (signedIn.wantsParameterSets(withLogin))
                require(withLogin.method == "DESCRIBE");
            checkReply(signedIn.answer(withLogin, &format));
        }
    }
    return 0;
}
