// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// H.264 over RTP for the RTSP server (RFC 6184, packetization mode 1), framed
// for interleaving on an RTSP connection (RFC 2326 "$" framing), and the SDP
// that describes the stream. No sockets: bytes in, bytes out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "outputs/encoded_stream.h"

namespace vdt {

// Appends `units` to `out` as interleaved RTP frames on channel 0: whole units
// up to 1400 bytes, FU-A fragments beyond, the marker on the very last packet.
void appendRtpFrames(std::vector<uint8_t>& out, const std::vector<NalUnit>& units, uint32_t timestamp, uint32_t ssrc,
                     uint16_t& sequence);

// The units of one encoded picture that go on the wire: all but access unit
// delimiters and units of one byte or less.
std::vector<NalUnit> unitsToSend(const uint8_t* data, size_t size);

// A copy of interleaved frames with every frame's channel byte set to `channel`.
std::vector<uint8_t> onChannel(const std::vector<uint8_t>& frames, int channel);

// The SDP that describes the stream with these parameter sets (`sps` of at
// least 4 bytes).
std::string sdpFor(const std::vector<uint8_t>& sps, const std::vector<uint8_t>& pps);

} // namespace vdt
