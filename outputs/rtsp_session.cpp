// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "outputs/rtsp_session.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include <strings.h>
#include <sys/random.h>

extern "C" {
#include <libavutil/md5.h>
}

#include "outputs/rtp.h"

namespace vdt {

namespace {

// Turns the bytes of one receiver's connection into requests and each request into its answer,
// without doing any input or output itself. takeRequest cuts one framed request off the front of
// the caller's buffer, parseRequest splits it into method, URL and sequence number, and
// RtspSession::answer picks the reply. A fault found on the way travels inside the request, so
// that answer can refuse it with the right status. The session remembers whether a SETUP
// succeeded, how many logins failed and whether its nonce is spent; its calls must therefore
// follow the order in which the requests came.
std::string hexOf(const uint8_t* bytes, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 15]);
    }
    return text;
}

// Pads to eight digits, so 0x1A2B becomes "00001A2B". PLAY and SETUP both write the session id
// through here and so name it identically.
std::string hex8(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// Takes as long for every pair of texts of the same length, so that the time
// of an answer tells nothing about how much of a guess was right.
bool sameInConstantTime(const std::string& a, const std::string& b) {
    // The length may show early: the expected text is an MD5 in hex, which has 32 characters
    // whatever the password is.
    if (a.size() != b.size())
        return false;
    // Collects the differing bits of all positions. Leaving the loop at the first mismatch would
    // make the time depend on the guess.
    unsigned char difference = 0;
    for (size_t i = 0; i < a.size(); ++i)
        difference |= uint8_t(a[i] ^ b[i]);
    return difference == 0;
}

// The name=value and name="value" pairs of a Digest credentials value, names
// in lower case.
std::map<std::string, std::string> digestParameters(const std::string& text) {
    // A name given twice keeps its last value. For username="a\"b", Realm=x the map holds username
    // as a"b and realm as x.
    std::map<std::string, std::string> parameters;
    size_t at = 0;
    auto skip = [&](const char* characters) {
        while (at < text.size() && std::strchr(characters, text[at]))
            ++at;
    };
    while (at < text.size()) {
        skip(" \t,");
        size_t equals = text.find('=', at);
        if (equals == std::string::npos)
            break;
        std::string name = text.substr(at, equals - at);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
            name.pop_back();
        for (char& c : name)
            c = char(std::tolower(uint8_t(c)));
        at = equals + 1;
        skip(" \t");
        std::string value;
        if (at < text.size() && text[at] == '"') {
            // A backslash is dropped and the character after it taken as it is, so an escaped
            // quote does not end the value. A comma inside the quotes belongs to the value too.
            for (++at; at < text.size() && text[at] != '"'; ++at) {
                if (text[at] == '\\' && at + 1 < text.size())
                    ++at;
                value.push_back(text[at]);
            }
            ++at;
        } else {
            size_t end = text.find(',', at);
            value = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
                value.pop_back();
            at = end == std::string::npos ? text.size() : end;
        }
        parameters[name] = value;
    }
    return parameters;
}

enum class Number { Read, Malformed, TooLarge };

// A header's decimal number: digits only (spaces around them allowed), at most `limit`.
Number readNumber(const std::string& text, long limit, long& value) {
    // Text that is empty or all blanks is malformed, not zero. Callers treat a missing header
    // separately.
    size_t begin = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t");
    if (begin == std::string::npos)
        return Number::Malformed;
    value = 0;
    bool tooLarge = false;
    for (size_t i = begin; i <= end; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return Number::Malformed;
        // Adding digits stops once the limit is passed, but the scan goes on, so a stray letter
        // after a huge number still makes it malformed. With limit 254, "2559" stops at 255 and is
        // too large; `value` is then above the limit, which setup uses for its clamp.
        if (!tooLarge)
            value = value * 10 + (text[i] - '0');
        tooLarge = tooLarge || value > limit;
    }
    return tooLarge ? Number::TooLarge : Number::Read;
}

// Every value of header `name`, in order.
std::vector<std::string> headerValues(const std::string& header, const std::string& name) {
    std::vector<std::string> values;
    size_t line = 0;
    // The search starts at the first line break, so the request line is never taken for a header.
    while ((line = header.find("\r\n", line)) != std::string::npos) {
        line += 2;
        // The size test comes first because it keeps the look at the colon inside the text.
        // Requiring the colon right after the name stops a longer name with the same beginning
        // from matching.
        if (header.size() - line <= name.size() || header[line + name.size()] != ':' ||
            strncasecmp(header.c_str() + line, name.c_str(), name.size()) != 0)
            continue;
        size_t value = line + name.size() + 1;
        while (value < header.size() && header[value] == ' ')
            ++value;
        size_t end = header.find("\r\n", value);
        values.push_back(header.substr(value, end == std::string::npos ? std::string::npos : end - value));
    }
    return values;
}

// What is wrong with the header at the front of `input`, whole (`end` at its
// empty line) or still arriving (`end` npos), as far as it has come.
RequestFault headerFault(const std::string& input, size_t end) {
    // A whole header is measured with its empty line but without any body behind it; one still
    // arriving is measured by all that has come.
    size_t size = end == std::string::npos ? input.size() : end + 4;
    size_t lineEnd = input.find("\r\n");
    size_t firstLine = std::min(lineEnd, input.size());
    size_t urlStart = input.find(' ');
    // The URL is checked before the general limits, so that an overlong one gets its own 414 and
    // not the 400 for a long line. An unfinished URL counts as far as it has arrived.
    if (urlStart < firstLine) {
        size_t urlEnd = std::min(input.find(' ', urlStart + 1), firstLine);
        if (urlEnd - urlStart - 1 > maxUrlBytes)
            return RequestFault::UrlTooLong;
    }
    if (size >= maxHeaderBytes)
        return RequestFault::BadRequest;
    for (size_t line = 0; line < size;) {
        size_t next = input.find("\r\n", line);
        size_t length = (next == std::string::npos ? input.size() : next) - line;
        if (length > maxLineBytes)
            return RequestFault::BadRequest;
        if (next == std::string::npos)
            break;
        line = next + 2;
    }
    return RequestFault::None;
}

const char* faultStatus(RequestFault fault) {
    switch (fault) {
    case RequestFault::BodyTooLarge:
        return "413 Request Entity Too Large";
    case RequestFault::UrlTooLong:
        return "414 Request-URI Too Large";
    default:
        return "400 Bad Request";
    }
}

// `extra` must be whole lines, each with its own "\r\n", because the empty line that ends the
// header follows it directly. The body length is written only when there is a body.
std::string replyText(const std::string& status, int cseq, const std::string& extra, const std::string& body = "") {
    std::string text = "RTSP/1.0 " + status + "\r\nCSeq: " + std::to_string(cseq) + "\r\n" + extra;
    if (!body.empty())
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return text + "\r\n" + body;
}

} // namespace

std::string md5Hex(const std::string& text) {
    uint8_t digest[16];
    av_md5_sum(digest, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return hexOf(digest, sizeof digest);
}

// This is the first of the hashes in a Digest response, which lets digestAuthorized work without
// the password. An empty password gives an empty digest, and digestAuthorized refuses that for
// every request.
std::string receiverPasswordDigest(const std::string& password) {
    return password.empty() ? "" : md5Hex(std::string(receiverUser) + ":" + receiverRealm + ":" + password);
}

std::string newNonce() {
    uint8_t bytes[16];
    // A short read counts as a failure too. The empty nonce that results can never pass
    // digestAuthorized.
    if (getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes))
        return "";
    return hexOf(bytes, sizeof bytes);
}

bool digestAuthorized(const std::string& authorization, const std::string& method, const std::string& url,
                      const std::string& passwordDigest, const std::string& nonce) {
    if (passwordDigest.empty() || nonce.empty() || authorization.size() < 7 ||
        strncasecmp(authorization.c_str(), "Digest ", 7) != 0)
        return false;
    auto parameters = digestParameters(authorization.substr(7));
    // A missing parameter reads as empty text and fails here. The uri must match the request
    // line's URL character for character, since the hash below is made from the latter.
    if (parameters["username"] != receiverUser || parameters["realm"] != receiverRealm ||
        parameters["nonce"] != nonce || parameters["uri"] != url)
        return false;
    std::string response = parameters["response"];
    for (char& c : response)
        c = char(std::tolower(uint8_t(c)));
    // The response is MD5(password digest : nonce : MD5(method : URL)), so one computed for
    // DESCRIBE does not hold for SETUP.
    std::string expected = md5Hex(passwordDigest + ":" + nonce + ":" + md5Hex(method + ":" + url));
    return sameInConstantTime(response, expected);
}

// The first value wins when a header is repeated. A header that is present but empty looks the
// same as a missing one.
std::string findHeader(const std::string& header, const std::string& name) {
    std::vector<std::string> values = headerValues(header, name);
    return values.empty() ? "" : values.front();
}

// An empty header with no fault means that more bytes are needed. An incomplete request stays in
// `input` untouched, so the caller appends what arrives and calls again.
FramedRequest takeRequest(std::string& input) {
    while (!input.empty()) {
        if (input[0] == '$') {
            if (input.size() < 4)
                return {};
            // An interleaved frame is '$', a channel byte, a big-endian 16-bit length and the
            // payload. Length bytes 1 and 4 mean 260 bytes of payload, 264 to remove in all.
            size_t length = 4 + (size_t(uint8_t(input[2])) << 8 | uint8_t(input[3]));
            if (input.size() < length)
                return {};
            input.erase(0, length);
            continue;
        }
        size_t end = input.find("\r\n\r\n");
        RequestFault fault = headerFault(input, end);
        if (fault == RequestFault::None && end == std::string::npos)
            return {};
        // Keeps the last header line's "\r\n" and leaves out the empty line. The cut at
        // maxHeaderBytes bounds what a faulty request carries along.
        FramedRequest framed{
            input.substr(0, std::min(end == std::string::npos ? input.size() : end + 2, maxHeaderBytes)), fault};
        long bodyLength = 0;
        if (fault == RequestFault::None) {
            std::vector<std::string> lengths = headerValues(framed.header, "Content-Length");
            Number read = lengths.empty() ? Number::Read : readNumber(lengths[0], long(maxBodyBytes), bodyLength);
            // Two lengths are refused even when they agree, as the body's end must rest on a
            // single number. No length at all means no body.
            if (lengths.size() > 1 || read == Number::Malformed)
                framed.fault = RequestFault::BadRequest;
            else if (read == Number::TooLarge)
                framed.fault = RequestFault::BodyTooLarge;
        }
        // Nothing after a fault can be framed again.
        if (framed.fault != RequestFault::None) {
            input.clear();
            return framed;
        }
        // `end` is a real position here, as the unfinished header returned above. With the
        // header's end at 100 and a body of 20 bytes, 124 bytes are removed.
        size_t total = end + 4 + size_t(bodyLength);
        if (input.size() < total)
            return {};
        input.erase(0, total);
        return framed;
    }
    return {};
}

RtspRequest parseRequest(const FramedRequest& framed) {
    const std::string& header = framed.header;
    RtspRequest request;
    // Both searches may find nothing; the minimum turns that into the end of the text. A first
    // line without a space becomes the method, with an empty URL.
    size_t lineEnd = std::min(header.find("\r\n"), header.size());
    size_t space = header.find(' ');
    request.method = header.substr(0, std::min(space, lineEnd));
    if (space < lineEnd) {
        size_t end = std::min(header.find_first_of(" \r\n", space + 1), header.size());
        request.url = header.substr(space + 1, end - space - 1);
    }
    request.header = header;
    request.fault = framed.fault;
    std::vector<std::string> cseqs = headerValues(header, "CSeq");
    long cseq = 0;
    // The number is read for faulty requests too, so that the refusal can repeat it if it had
    // arrived. A bad number leaves cseq at 0 and never replaces an earlier fault, which may have
    // to end the connection.
    if (!cseqs.empty() && readNumber(cseqs[0], maxCseq, cseq) == Number::Read)
        request.cseq = int(cseq);
    else if (!cseqs.empty() && request.fault == RequestFault::None)
        request.fault = RequestFault::BadNumber;
    return request;
}

RtspSession::RtspSession(uint32_t sessionId, std::string nonce, std::string passwordDigest)
    : sessionId(sessionId), nonce(std::move(nonce)), passwordDigest(std::move(passwordDigest)) {}

bool RtspSession::loggedIn(const RtspRequest& request) const {
    return !spent && digestAuthorized(findHeader(request.header, "Authorization"), request.method, request.url,
                                      passwordDigest, nonce);
}

// Changes nothing, so it can be called before answer, which checks again and does the counting. A
// request without the header is None, not Failed: a player's first request normally has no login
// yet.
Login RtspSession::login(const RtspRequest& request) const {
    if (request.fault != RequestFault::None || findHeader(request.header, "Authorization").empty())
        return Login::None;
    return loggedIn(request) ? Login::Passed : Login::Failed;
}

bool RtspSession::wantsParameterSets(const RtspRequest& request) const {
    return request.fault == RequestFault::None && request.method == "DESCRIBE" && loggedIn(request);
}

RtspReply RtspSession::answer(const RtspRequest& request, const StreamFormat* format) {
    if (request.fault != RequestFault::None)
        return refuse(request);
    const std::string& method = request.method;
    std::string session = "Session: " + hex8(sessionId) + ";timeout=60\r\n";
    RtspReply reply;
    // The login comes before the choice of method, so OPTIONS needs one as well.
    Login checked = login(request);
    if (checked != Login::Passed) {
        reply.text = replyText("401 Unauthorized", request.cseq,
                               "WWW-Authenticate: Digest realm=\"" + std::string(receiverRealm) + "\", nonce=\"" +
                                   nonce + "\"\r\n");
        // Only a wrong login counts, not a missing one. The fifth failure still gets its 401, but
        // 5 < 5 is false and the connection ends after it.
        failedLogins += checked == Login::Failed ? 1 : 0;
        reply.keep = failedLogins < maxFailedLogins;
    } else if (method == "OPTIONS") {
        reply.text = replyText("200 OK", request.cseq,
                               "Public: OPTIONS, DESCRIBE, SETUP, PLAY, GET_PARAMETER, SET_PARAMETER, TEARDOWN\r\n");
    } else if (method == "DESCRIBE") {
        reply = describe(request, format);
    } else if (method == "SETUP") {
        reply = setup(request);
    } else if (method == "PLAY" && !setUp) {
        reply.text = replyText("455 Method Not Valid in This State", request.cseq, "");
    } else if (method == "PLAY") {
        reply.text = replyText("200 OK", request.cseq, session + "Range: npt=now-\r\n");
        reply.startsPlaying = true;
    } else if (method == "GET_PARAMETER" || method == "SET_PARAMETER") {
        reply.text = replyText("200 OK", request.cseq, session);
    } else if (method == "TEARDOWN") {
        reply.text = replyText("200 OK", request.cseq, session);
        reply.keep = false;
    } else {
        reply.text = replyText("501 Not Implemented", request.cseq, "");
    }
    // Set last because describe and setup replace the whole reply.
    reply.login = checked;
    return reply;
}

RtspReply RtspSession::describe(const RtspRequest& request, const StreamFormat* format) const {
    RtspReply reply;
    // The reply keeps the connection, so the receiver can ask again once the encoder has delivered
    // its parameter sets.
    if (!format || !format->hasParameterSets()) {
        reply.text = replyText("503 Service Unavailable", request.cseq, "");
        return reply;
    }
    const std::string& url = request.url;
    // Relative URLs resolve beneath a base that ends in a slash. Without it the last part of the
    // path would be replaced.
    std::string base = url.empty() || url.back() != '/' ? url + "/" : url;
    reply.text = replyText("200 OK", request.cseq, "Content-Type: application/sdp\r\nContent-Base: " + base + "\r\n",
                           sdpFor(format->sps, format->pps));
    return reply;
}

RtspReply RtspSession::refuse(const RtspRequest& request) const {
    RtspReply reply;
    reply.text = replyText(faultStatus(request.fault), request.cseq, "");
    // A bad sequence number still came in a correctly framed request, so the next one can be
    // found. After the other faults takeRequest has thrown the buffer away.
    reply.keep = request.fault == RequestFault::BadNumber;
    return reply;
}

RtspReply RtspSession::setup(const RtspRequest& request) {
    RtspReply reply;
    std::string transport = findHeader(request.header, "Transport");
    if (transport.find("RTP/AVP/TCP") == std::string::npos) {
        reply.text = replyText("461 Unsupported Transport", request.cseq, "");
        return reply;
    }
    // The first channel of "interleaved=n" or "n-m"; a larger one than the last pair's is clamped.
    long n = 0;
    if (size_t at = transport.find("interleaved="); at != std::string::npos) {
        std::string digits = transport.substr(at + 12);
        // Cuts "4-5;unicast" down to "4". With no digit after the equals sign the text is empty,
        // hence malformed, and gets a 400.
        digits = digits.substr(0, digits.find_first_not_of("0123456789"));
        if (readNumber(digits, 254, n) == Number::Malformed) {
            reply.text = replyText("400 Bad Request", request.cseq, "");
            return reply;
        }
        // The channel is one byte in the frame header and the pair uses n and n + 1, so 254 is the
        // highest first channel. A request for 300 is answered with 254-255.
        n = std::min(n, 254L);
    }
    // Reached only after the transport was accepted, so a refused SETUP does not make PLAY valid.
    setUp = true;
    reply.channel = int(n);
    reply.text = replyText("200 OK", request.cseq,
                           "Transport: RTP/AVP/TCP;unicast;interleaved=" + std::to_string(n) + "-" +
                               std::to_string(n + 1) + "\r\nSession: " + hex8(sessionId) + ";timeout=60\r\n");
    return reply;
}

} // namespace vdt
