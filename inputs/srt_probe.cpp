// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "inputs/srt_probe.h"

#include <cctype>
#include <cstdlib>
#include <memory>

#include <netdb.h>
#include <srt/srt.h>
#include <sys/socket.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/parseutils.h>
}

namespace vdt {

namespace {

// Finds out why an SRT sender turns a caller away, by making one short connection of its own and
// reading the reject reason. The address is split and its query decoded, the options that bear on
// acceptance are set on a fresh socket, and the outcome becomes a technical reason and, for a
// refusal by the sender, a sentence for the operator. The call blocks for the name lookup and for
// the connection attempt, which this limit in ms bounds.
constexpr int connectMs = 1000;

// A query value as FFmpeg reads it, %XX and + decoded.
std::string decoded(const std::string& text) {
    // One pass, so a decoded character is not decoded again: "a%20b+c" gives "a b c", while "%2B"
    // gives a plus that stays. A percent sign without two hex digits after it is kept as it is.
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(uint8_t(text[i + 1])) &&
            std::isxdigit(uint8_t(text[i + 2]))) {
            out += char(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            // Skips the two digits; the loop's own step passes the percent sign.
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

bool queryValue(const std::string& query, const char* key, std::string* value) {
    // Bounds the raw value, before decoding, to 1023 characters. When the key is absent, `value`
    // is left untouched.
    char text[1024];
    if (query.empty() || !av_find_info_tag(text, sizeof text, key, query.c_str()))
        return false;
    *value = decoded(text);
    return true;
}

} // namespace

SrtRefusal srtRefusal(const std::string& address) {
    char protocol[16], host[1024], path[1024];
    int port = -1;
    av_url_split(protocol, sizeof protocol, nullptr, 0, host, sizeof host, &port, path, sizeof path, address.c_str());
    size_t mark = address.find('?');
    std::string query = mark == std::string::npos ? "" : address.substr(mark);
    std::string mode, passphrase, keyLength, streamId, enforced;
    // Only a caller with an explicit port can be probed; a missing mode counts as caller.
    // Everything else gets an empty result without touching the network.
    if (std::string(protocol) != "srt" || port <= 0 || (queryValue(query, "mode", &mode) && mode != "caller"))
        return {};
    // An empty passphrase counts as none, which also decides the wording for SRT_REJ_UNSECURE
    // below.
    bool hasPassphrase = queryValue(query, "passphrase", &passphrase) && !passphrase.empty();

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // SRT runs over UDP, hence datagram addresses.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        return {};
    // Frees the address list on return; it must outlive srt_connect, which reads its first entry.
    std::unique_ptr<addrinfo, void (*)(addrinfo*)> addresses(found, freeaddrinfo);

    srt_startup();
    SRTSOCKET socket = srt_create_socket();
    // Stays the reason when no socket can be made, which gives a reason text but no message.
    int reason = SRT_REJ_UNKNOWN;
    if (socket != SRT_INVALID_SOCK) {
        int timeout = connectMs;
        // The options must be set before srt_connect, as they take part in the handshake.
        srt_setsockflag(socket, SRTO_CONNTIMEO, &timeout, sizeof timeout);
        if (hasPassphrase)
            srt_setsockflag(socket, SRTO_PASSPHRASE, passphrase.data(), int(passphrase.size()));
        if (queryValue(query, "pbkeylen", &keyLength)) {
            int bytes = std::atoi(keyLength.c_str());
            srt_setsockflag(socket, SRTO_PBKEYLEN, &bytes, sizeof bytes);
        }
        if (queryValue(query, "streamid", &streamId))
            srt_setsockflag(socket, SRTO_STREAMID, streamId.data(), int(streamId.size()));
        if (queryValue(query, "enforced_encryption", &enforced)) {
            int on = enforced == "1" || enforced == "true";
            srt_setsockflag(socket, SRTO_ENFORCEDENCRYPTION, &on, sizeof on);
        }
        // The reject reason belongs to the socket, so it is read before srt_close.
        if (srt_connect(socket, found->ai_addr, int(found->ai_addrlen)) == SRT_ERROR)
            reason = srt_getrejectreason(socket);
        else
            reason = -1; // it would have been taken this time
        srt_close(socket);
    }
    srt_cleanup();

    SrtRefusal refusal;
    // -1 means the connection was accepted, so both texts stay empty.
    if (reason >= 0)
        refusal.reason = srt_rejectreason_str(reason);
    switch (reason) {
    case SRT_REJ_BADSECRET:
        refusal.message = "The sender at this address refused the passphrase.";
        break;
    case SRT_REJ_UNSECURE:
        // The same code covers both mismatches, a passphrase on one side only; whether we sent one
        // tells which side lacks it.
        refusal.message = hasPassphrase ? "The sender at this address expects no passphrase."
                                        : "The sender at this address needs a passphrase.";
        break;
    case SRT_REJ_PEER:
    case SRT_REJ_BACKLOG:
    case SRT_REJ_VERSION:
    case SRT_REJ_MESSAGEAPI:
    case SRT_REJ_CONGESTION:
    case SRT_REJ_FILTER:
        refusal.message = "The sender at this address refused the connection.";
        break;
    default:
        // Other reasons, a timeout among them, leave the message empty and fill only the reason.
        if (reason >= SRT_REJC_PREDEFINED) // the listener's own answer, a stream id it does not know for one
            refusal.message = "The sender at this address refused the connection.";
        break;
    }
    return refusal;
}

} // namespace vdt
