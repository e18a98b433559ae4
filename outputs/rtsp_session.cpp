#include "outputs/rtsp_session.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include <strings.h>
#include <sys/random.h>

extern "C" {
#include <libavutil/md5.h>
}

#include "outputs/rtp.h"

namespace vdt {

namespace {

std::string hexOf(const uint8_t* bytes, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 15]);
    }
    return text;
}

std::string hex8(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// Takes as long for every pair of texts of the same length, so that the time
// of an answer tells nothing about how much of a guess was right.
bool sameInConstantTime(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (size_t i = 0; i < a.size(); ++i)
        difference |= uint8_t(a[i] ^ b[i]);
    return difference == 0;
}

// The name=value and name="value" pairs of a Digest credentials value, names
// in lower case.
std::map<std::string, std::string> digestParameters(const std::string& text) {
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

std::string receiverPasswordDigest(const std::string& password) {
    return password.empty() ? "" : md5Hex(std::string(receiverUser) + ":" + receiverRealm + ":" + password);
}

std::string newNonce() {
    uint8_t bytes[16];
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
    if (parameters["username"] != receiverUser || parameters["realm"] != receiverRealm ||
        parameters["nonce"] != nonce || parameters["uri"] != url)
        return false;
    std::string response = parameters["response"];
    for (char& c : response)
        c = char(std::tolower(uint8_t(c)));
    std::string expected = md5Hex(passwordDigest + ":" + nonce + ":" + md5Hex(method + ":" + url));
    return sameInConstantTime(response, expected);
}

std::string findHeader(const std::string& header, const std::string& name) {
    size_t line = 0;
    while ((line = header.find("\r\n", line)) != std::string::npos) {
        line += 2;
        if (header.size() - line <= name.size() || header[line + name.size()] != ':' ||
            strncasecmp(header.c_str() + line, name.c_str(), name.size()) != 0)
            continue;
        size_t value = line + name.size() + 1;
        while (value < header.size() && header[value] == ' ')
            ++value;
        size_t end = header.find("\r\n", value);
        return header.substr(value, end == std::string::npos ? std::string::npos : end - value);
    }
    return "";
}

std::string takeRequest(std::string& input) {
    while (!input.empty()) {
        if (input[0] == '$') {
            if (input.size() < 4)
                return "";
            size_t length = 4 + (size_t(uint8_t(input[2])) << 8 | uint8_t(input[3]));
            if (input.size() < length)
                return "";
            input.erase(0, length);
            continue;
        }
        size_t end = input.find("\r\n\r\n");
        if (end == std::string::npos)
            return "";
        std::string header = input.substr(0, end + 2);
        long bodyLength = std::atol(findHeader(header, "Content-Length").c_str());
        bodyLength = std::clamp(bodyLength, 0L, 60000L);
        size_t total = end + 4 + size_t(bodyLength);
        if (input.size() < total)
            return "";
        input.erase(0, total);
        return header;
    }
    return "";
}

RtspRequest parseRequest(const std::string& header) {
    RtspRequest request;
    size_t space = header.find(' ');
    request.method = header.substr(0, space);
    if (space != std::string::npos) {
        size_t end = header.find_first_of(" \r\n", space + 1);
        request.url = header.substr(space + 1, end == std::string::npos ? std::string::npos : end - space - 1);
    }
    request.cseq = std::atoi(findHeader(header, "CSeq").c_str());
    request.header = header;
    return request;
}

RtspSession::RtspSession(uint32_t sessionId, std::string nonce, std::string passwordDigest)
    : sessionId(sessionId), nonce(std::move(nonce)), passwordDigest(std::move(passwordDigest)) {}

bool RtspSession::loggedIn(const RtspRequest& request) const {
    return digestAuthorized(findHeader(request.header, "Authorization"), request.method, request.url, passwordDigest,
                            nonce);
}

bool RtspSession::wantsParameterSets(const RtspRequest& request) const {
    return request.method == "DESCRIBE" && loggedIn(request);
}

RtspReply RtspSession::answer(const RtspRequest& request, const StreamFormat* format) {
    const std::string& method = request.method;
    std::string session = "Session: " + hex8(sessionId) + ";timeout=60\r\n";
    RtspReply reply;
    if (!loggedIn(request)) {
        reply.text = replyText("401 Unauthorized", request.cseq,
                               "WWW-Authenticate: Digest realm=\"" + std::string(receiverRealm) + "\", nonce=\"" +
                                   nonce + "\"\r\n");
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
    return reply;
}

RtspReply RtspSession::describe(const RtspRequest& request, const StreamFormat* format) const {
    RtspReply reply;
    if (!format || !format->hasParameterSets()) {
        reply.text = replyText("503 Service Unavailable", request.cseq, "");
        return reply;
    }
    const std::string& url = request.url;
    std::string base = url.empty() || url.back() != '/' ? url + "/" : url;
    reply.text = replyText("200 OK", request.cseq, "Content-Type: application/sdp\r\nContent-Base: " + base + "\r\n",
                           sdpFor(format->sps, format->pps));
    return reply;
}

RtspReply RtspSession::setup(const RtspRequest& request) {
    RtspReply reply;
    std::string transport = findHeader(request.header, "Transport");
    if (transport.find("RTP/AVP/TCP") == std::string::npos) {
        reply.text = replyText("461 Unsupported Transport", request.cseq, "");
        return reply;
    }
    size_t at = transport.find("interleaved=");
    int n = at == std::string::npos ? 0 : std::clamp(std::atoi(transport.c_str() + at + 12), 0, 254);
    setUp = true;
    reply.channel = n;
    reply.text = replyText("200 OK", request.cseq,
                           "Transport: RTP/AVP/TCP;unicast;interleaved=" + std::to_string(n) + "-" +
                               std::to_string(n + 1) + "\r\nSession: " + hex8(sessionId) + ";timeout=60\r\n");
    return reply;
}

} // namespace vdt
