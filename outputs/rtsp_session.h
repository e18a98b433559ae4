// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The RTSP server's protocol, apart from its sockets and threads: taking
// requests out of the bytes a receiver sent, the receivers' Digest login, and
// the session that turns one parsed request into its answer. Nothing here
// blocks or locks, so the answers can be checked as a table.
#pragma once

#include <cstdint>
#include <string>

#include "outputs/encoded_stream.h"

namespace vdt {

// The receivers' login: RTSP Digest authentication (RFC 2617 without qop, as
// RTSP players speak it) for one user in one realm.
inline constexpr const char* receiverUser = "verdanta";
inline constexpr const char* receiverRealm = "Verdanta";

// Lower-case hex MD5 of `text`.
std::string md5Hex(const std::string& text);

// The digest the server keeps instead of the password: MD5 of user:realm:password.
std::string receiverPasswordDigest(const std::string& password);

// 128 random bits from the system's cryptographic source as hex; empty when
// the source fails.
std::string newNonce();

// True when an "Authorization" value answers `nonce` for this request with the
// password whose digest is `passwordDigest`.
bool digestAuthorized(const std::string& authorization, const std::string& method, const std::string& url,
                      const std::string& passwordDigest, const std::string& nonce);

// The value of header `name` in an RTSP header block (lines after the first),
// without regard to case; empty when missing.
std::string findHeader(const std::string& header, const std::string& name);

// Limits on what a receiver may send. Players send a few hundred bytes.
inline constexpr size_t maxHeaderBytes = 16384; // the request line, the headers and the empty line
inline constexpr size_t maxLineBytes = 8192;    // one header line
inline constexpr size_t maxUrlBytes = 4096;
inline constexpr size_t maxBodyBytes = 60000;
inline constexpr int maxCseq = 999999999; // nine digits

// Why bytes from a receiver cannot be answered as a request. Each is answered
// once; apart from a bad sequence number the connection then ends, since what
// follows cannot be framed.
enum class RequestFault {
    None,
    BadNumber,    // 400 for a malformed sequence number; the connection stays
    BadRequest,   // 400: an overlong header or line, a malformed body length
    BodyTooLarge, // 413
    UrlTooLong,   // 414
};

struct FramedRequest {
    std::string header; // up to the last header line's "\r\n"; empty while more bytes are needed
    RequestFault fault = RequestFault::None;
};

// Takes the next whole request from the front of `input`, its body dropped.
// Interleaved frames from the receiver (RTCP reports) are passed over. A fault
// is found as soon as the bytes show it, before the request is complete.
FramedRequest takeRequest(std::string& input);

struct RtspRequest {
    std::string method, url;
    int cseq = 0;       // 0 when missing
    std::string header; // the whole header block, for header lookups
    RequestFault fault = RequestFault::None;
};
RtspRequest parseRequest(const FramedRequest& framed);
inline RtspRequest parseRequest(const std::string& header) {
    return parseRequest(FramedRequest{header});
}

// Whether a request carried a login, and whether it held.
enum class Login { None, Passed, Failed };

struct RtspReply {
    std::string text;
    bool keep = true;           // false: the connection ends once the answer is sent
    bool startsPlaying = false; // once sent, the receiver plays from the next IDR picture
    int channel = -1;           // SETUP chose this interleaved channel
    Login login = Login::None;
};

// A connection that fails this many logins is closed after the last answer.
inline constexpr int maxFailedLogins = 5;

// One connection's protocol state. Lives on that connection's request thread.
class RtspSession {
public:
    RtspSession(uint32_t sessionId, std::string nonce, std::string passwordDigest);

    // Whether the request carries a login and whether it holds, before it is
    // answered: a right one is answered at once, a wrong one waits its turn.
    Login login(const RtspRequest& request) const;
    // After a wrong login the server spends the challenge: every later login on
    // this connection fails unchecked, so each guess costs a new connection and
    // its challenge.
    void spendNonce() { spent = true; }
    // A logged-in DESCRIBE: the server finds the stream's parameter sets first
    // (waiting for them a while) and asks for an IDR picture.
    bool wantsParameterSets(const RtspRequest& request) const;
    // `format` is the stream's for DESCRIBE: null or without parameter sets, 503.
    RtspReply answer(const RtspRequest& request, const StreamFormat* format = nullptr);

    const uint32_t sessionId;
    const std::string nonce; // this connection's Digest challenge

private:
    bool loggedIn(const RtspRequest& request) const;
    RtspReply describe(const RtspRequest& request, const StreamFormat* format) const;
    RtspReply setup(const RtspRequest& request);
    RtspReply refuse(const RtspRequest& request) const;

    const std::string passwordDigest;
    bool setUp = false;
    bool spent = false;
    int failedLogins = 0;
};

} // namespace vdt
