// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "outputs/rtp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/base64.h>
}

namespace vdt {

namespace {

// Cuts encoded H.264 pictures into RTP packets inside RTSP's interleaved framing, and writes the
// matching SDP. A picture is first split and filtered into units, then each unit is appended whole
// or in fragments. The caller owns the sequence counter and passes it on from picture to picture.
// Frames are built for channel 0 and can be copied for another channel without being cut again.
constexpr size_t maxPayload = 1400;

void putBigEndian16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

void putBigEndian32(std::vector<uint8_t>& out, uint32_t value) {
    putBigEndian16(out, value >> 16);
    putBigEndian16(out, value & 0xFFFF);
}

void startRtpFrame(std::vector<uint8_t>& out, size_t payload, bool marker, uint32_t timestamp, uint32_t ssrc,
                   uint16_t& sequence) {
    out.push_back('$');
    out.push_back(0);
    // The length leaves out the four framing bytes: a payload of 1400 gives 1412, sent as 05 84.
    // The caller must then append exactly `payload` bytes.
    putBigEndian16(out, uint32_t(12 + payload));
    out.push_back(0x80);
    // Payload type 96, as the SDP announces; the top bit is the marker.
    out.push_back(marker ? 0xE0 : 0x60);
    putBigEndian16(out, sequence++);
    putBigEndian32(out, timestamp);
    putBigEndian32(out, ssrc);
}

std::string base64(const std::vector<uint8_t>& bytes) {
    std::string text(AV_BASE64_SIZE(bytes.size()), '\0');
    av_base64_encode(text.data(), int(text.size()), bytes.data(), int(bytes.size()));
    // The buffer size includes the terminating zero, which is cut off here: 4 bytes need 9 and
    // leave 8 characters.
    text.resize(std::strlen(text.c_str()));
    return text;
}

} // namespace

void appendRtpFrames(std::vector<uint8_t>& out, const std::vector<NalUnit>& units, uint32_t timestamp, uint32_t ssrc,
                     uint16_t& sequence) {
    for (size_t u = 0; u < units.size(); ++u) {
        const NalUnit& unit = units[u];
        bool lastUnit = u + 1 == units.size();
        if (unit.size <= maxPayload) {
            startRtpFrame(out, unit.size, lastUnit, timestamp, ssrc, sequence);
            out.insert(out.end(), unit.data, unit.data + unit.size);
            continue;
        }
        // Keeps the unit's importance bits and puts in the FU-A type. A first byte of 0x65 gives
        // 0x7C here and type 5, so the fragment headers run 0x85, 0x05, 0x45.
        uint8_t indicator = (unit.data[0] & 0x60) | 28;
        uint8_t type = unit.data[0] & 0x1F;
        // The unit's first byte is not sent itself, because the receiver rebuilds it from the two
        // fragment bytes.
        size_t offset = 1;
        while (offset < unit.size) {
            // A unit of 3000 bytes goes as 1398, 1398 and 203. Units that get here always need at
            // least two pieces, so no fragment is both first and last.
            size_t piece = std::min(maxPayload - 2, unit.size - offset);
            bool firstPiece = offset == 1;
            bool lastPiece = offset + piece == unit.size;
            startRtpFrame(out, piece + 2, lastUnit && lastPiece, timestamp, ssrc, sequence);
            out.push_back(indicator);
            out.push_back(uint8_t((firstPiece ? 0x80 : 0) | (lastPiece ? 0x40 : 0) | type));
            out.insert(out.end(), unit.data + offset, unit.data + offset + piece);
            offset += piece;
        }
    }
}

std::vector<NalUnit> unitsToSend(const uint8_t* data, size_t size) {
    std::vector<NalUnit> kept;
    for (const NalUnit& unit : splitNalUnits(data, size))
        if (unit.size > 1 && (unit.data[0] & 0x1F) != 9)
            kept.push_back(unit);
    return kept;
}

std::vector<uint8_t> onChannel(const std::vector<uint8_t>& frames, int channel) {
    std::vector<uint8_t> copy = frames;
    // Steps from header to header by the stored length, so `frames` must begin at a frame and hold
    // whole ones.
    for (size_t at = 0; at + 4 <= copy.size(); at += 4 + ((size_t(copy[at + 2]) << 8) | copy[at + 3]))
        copy[at + 1] = uint8_t(channel);
    return copy;
}

std::string sdpFor(const std::vector<uint8_t>& sps, const std::vector<uint8_t>& pps) {
    char profile[8];
    // Skips the unit header in sps[0]; bytes 64 00 28 become "640028".
    std::snprintf(profile, sizeof profile, "%02X%02X%02X", sps[1], sps[2], sps[3]);
    return "v=0\r\n"
           "o=- 1 1 IN IP4 0.0.0.0\r\n"
           "s=Verdanta\r\n"
           "c=IN IP4 0.0.0.0\r\n"
           "t=0 0\r\n"
           "a=control:*\r\n"
           "m=video 0 RTP/AVP 96\r\n"
           "a=rtpmap:96 H264/90000\r\n"
           "a=fmtp:96 packetization-mode=1;profile-level-id=" +
           std::string(profile) + ";sprop-parameter-sets=" + base64(sps) + "," + base64(pps) +
           "\r\n"
           "a=control:track0\r\n";
}

} // namespace vdt
