// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "outputs/rtp.h"
#include "outputs/rtsp_server.h"
#include "outputs/rtsp_session.h"
#include "tests/outputs/helpers.h"
#include "tests/outputs/rtsp_client.h"

namespace vdt {
namespace {

using test::eventually;
using test::Feeder;
using test::Process;
using test::RawClient;
using test::TempFile;
using test::testPassword;
using test::testPasswordInUrl;

TEST(NalUnits, SplitAtThreeAndFourByteStartCodes) {
    // The stream holds two four-byte start codes, then a three-byte one, then two loose zeros.
    // None of those zeros may end up in a unit: the first unit must stop at 2 although a zero
    // follows it, and the last must stop at 5.
    const uint8_t stream[] = {0, 0, 0, 1, 0x67, 1, 2, 0, 0, 0, 1, 0x68, 3, 0, 0, 1, 0x65, 4, 5, 0, 0};
    auto units = splitNalUnits(stream, sizeof stream);
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(std::vector<uint8_t>(units[0].data, units[0].data + units[0].size), (std::vector<uint8_t>{0x67, 1, 2}));
    EXPECT_EQ(std::vector<uint8_t>(units[1].data, units[1].data + units[1].size), (std::vector<uint8_t>{0x68, 3}));
    EXPECT_EQ(std::vector<uint8_t>(units[2].data, units[2].data + units[2].size), (std::vector<uint8_t>{0x65, 4, 5}));

    // Start codes with nothing after them, at the end or in a row, hold no unit:
    // every unit has a first byte to read its type from.
    struct Case {
        std::vector<uint8_t> stream;
        size_t units;
    } cases[] = {
        {{0, 0, 1, 0x65, 7, 0, 0, 1}, 1}, {{0, 0, 1, 0x65, 7, 0, 0, 0, 1}, 1},
        {{0, 0, 1, 0, 0, 1, 0x68, 3}, 1}, {{0, 0, 1}, 0},
        {{0, 0, 0, 1, 0, 0, 1}, 0},
    };
    for (const Case& c : cases) {
        auto found = splitNalUnits(c.stream.data(), c.stream.size());
        EXPECT_EQ(found.size(), c.units);
        for (const NalUnit& unit : found) {
            EXPECT_GT(unit.size, 0u);
            // Units point into the caller's bytes instead of holding copies, so the stream has to
            // outlive them and no unit may reach past its end.
            EXPECT_LE(unit.data + unit.size, c.stream.data() + c.stream.size());
        }
        // Only an upper bound is checked, since unitsToSend may pass on fewer units than
        // splitNalUnits finds.
        EXPECT_TRUE(unitsToSend(c.stream.data(), c.stream.size()).size() <= c.units);
    }
}

// One interleaved frame taken apart: the channel from its four-byte prefix, the fields of the
// 12-byte RTP header, and the payload after that header.
struct RtpFrame {
    int channel;
    bool marker;
    uint16_t sequence;
    uint32_t timestamp, ssrc;
    std::vector<uint8_t> payload;
};

// Walks a run of frames, each made of '$', a channel byte, a 16-bit big-endian length and then an
// RTP packet of that length. A round needs 16 bytes, 4 of prefix and 12 of RTP header, so the
// header fields can be read without another check.
std::vector<RtpFrame> parseInterleaved(const std::vector<uint8_t>& buffer) {
    std::vector<RtpFrame> frames;
    size_t at = 0;
    while (at + 16 <= buffer.size()) {
        EXPECT_EQ(buffer[at], '$');
        size_t length = size_t(buffer[at + 2]) << 8 | buffer[at + 3];
        const uint8_t* rtp = &buffer[at + 4];
        // 0x80 means RTP version 2 with no padding, no extension and no contributing sources. The
        // header is then exactly 12 bytes long, which the payload offset below relies on.
        EXPECT_EQ(rtp[0], 0x80);
        // The top bit of this byte is the marker, so it is masked off before the payload type is
        // compared. 96 is also the type the SDP announces in its fmtp line.
        EXPECT_EQ(rtp[1] & 0x7F, 96);
        RtpFrame frame{buffer[at + 1],
                       (rtp[1] & 0x80) != 0,
                       uint16_t(rtp[2] << 8 | rtp[3]),
                       uint32_t(rtp[4]) << 24 | rtp[5] << 16 | rtp[6] << 8 | rtp[7],
                       uint32_t(rtp[8]) << 24 | rtp[9] << 16 | rtp[10] << 8 | rtp[11],
                       std::vector<uint8_t>(rtp + 12, rtp + length)};
        frames.push_back(frame);
        at += 4 + length;
    }
    // Fails when bytes are left over that are too few for another frame, which the loop alone
    // would pass over silently.
    EXPECT_EQ(at, buffer.size());
    return frames;
}

// An RTP payload holds at most 1400 bytes. A longer unit is cut into FU-A fragments, each with two
// header bytes and up to 1398 bytes of the unit, and the unit's own first byte is not repeated in
// them. So 1401 bytes leave 1400 to carry, as 1398 + 2, giving payloads of 1400 and 4; 2797 leave
// 2796, exactly two full fragments; 2798 leave one byte more, which needs a third payload of 3.
TEST(RtpFrames, UnitsUpTo1400BytesGoWholeLongerOnesAsFuA) {
    struct Case {
        size_t size;
        std::vector<size_t> payloads;
    } cases[] = {{1400, {1400}}, {1401, {1400, 4}}, {2797, {1400, 1400}}, {2798, {1400, 1400, 3}}};
    for (const Case& c : cases) {
        std::vector<uint8_t> unit(c.size);
        unit[0] = 0x65; // IDR slice, nal_ref_idc 3
        // Filling the unit with a running count makes lost, repeated or swapped bytes show up when
        // the rebuilt unit is compared.
        for (size_t i = 1; i < c.size; ++i)
            unit[i] = uint8_t(i);
        std::vector<uint8_t> out;
        // Starting at the highest value makes the second packet wrap round: uint16_t(65535 + 1) is
        // 0.
        uint16_t sequence = 65535;
        appendRtpFrames(out, {{unit.data(), unit.size()}}, 1234, 0xCAFEF00D, sequence);
        auto frames = parseInterleaved(out);
        ASSERT_EQ(frames.size(), c.payloads.size()) << c.size;
        std::vector<uint8_t> rebuilt;
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].payload.size(), c.payloads[i]) << c.size;
            // The marker tells a receiver that the picture is complete, so only the last packet
            // may carry it.
            EXPECT_EQ(frames[i].marker, i + 1 == frames.size());
            EXPECT_EQ(frames[i].sequence, uint16_t(65535 + i));
            EXPECT_EQ(frames[i].timestamp, 1234u);
            EXPECT_EQ(frames[i].ssrc, 0xCAFEF00Du);
            // A unit that fits one packet is sent as it is, with no fragment headers to check or
            // strip.
            if (frames.size() == 1) {
                rebuilt = frames[i].payload;
                continue;
            }
            // The first fragment byte keeps the top three bits of the unit's first byte, 0x65 &
            // 0xE0 = 0x60, and puts type 28, FU-A, in place of the unit's type.
            EXPECT_EQ(frames[i].payload[0], 0x60 | 28);
            uint8_t header = frames[i].payload[1];
            // The second fragment byte carries the real type, 5 for an IDR slice, in its low five
            // bits. 0x80 marks the first fragment and 0x40 the last.
            EXPECT_EQ(header & 0x1F, 5);
            EXPECT_EQ((header & 0x80) != 0, i == 0);
            EXPECT_EQ((header & 0x40) != 0, i + 1 == frames.size());
            // The unit's first byte travels only in pieces, spread over the two fragment header
            // bytes, so it is put back once before the fragments are joined.
            if (i == 0)
                rebuilt.push_back(0x65);
            rebuilt.insert(rebuilt.end(), frames[i].payload.begin() + 2, frames[i].payload.end());
        }
        EXPECT_EQ(rebuilt, unit) << c.size;
    }
}

TEST(RtspHeaders, FoundByNameAtALineStartWithoutRegardToCase) {
    // The request line contains "cseq:9" and a later line is named X-CSeq. Neither may be taken
    // for CSeq, because a name counts only at the start of a header line. Blanks after the colon
    // are skipped, and there may be none, as in "Content-length:12".
    std::string header = "DESCRIBE rtsp://x/cseq:9 RTSP/1.0\r\ncseq:   7\r\nX-CSeq: 8\r\nContent-length:12\r\n";
    EXPECT_EQ(findHeader(header, "CSeq"), "7");
    EXPECT_EQ(findHeader(header, "Content-Length"), "12");
    EXPECT_EQ(findHeader(header, "Transport"), "");
    // The last line is found even without a line end after it. RawClient and the server tests rely
    // on the same function to read answers.
    EXPECT_EQ(findHeader("OPTIONS * RTSP/1.0\r\nCSeq: 3", "CSeq"), "3");
}

TEST(RtspLogin, DigestAnswersAreCheckedPartByPart) {
    // Worked out apart from this code, with Python's hashlib.
    std::string passwordDigest = md5Hex("verdanta:Verdanta:open sesame");
    EXPECT_EQ(passwordDigest, "f3b8b8490afcc5b1576ed055d8470249");
    std::string nonce = "0123456789abcdef0123456789abcdef", url = "rtsp://127.0.0.1:8554/live";
    auto header = [&](const std::string& user, const std::string& realm, const std::string& once,
                      const std::string& uri, const std::string& response) {
        return "Digest username=\"" + user + "\", realm=\"" + realm + "\", nonce=\"" + once + "\", uri=\"" + uri +
               "\", response=\"" + response + "\"";
    };
    std::string right = "4a4128457b2c862fa7061339a8ea531f";
    // The second accepted row shows what may vary: the case of the scheme name, a user name
    // without quotes, blanks around commas, an extra algorithm field and a response in capitals.
    // The refused rows up to the one with no response each spoil one part of the good header, some
    // by a single character; the last two use another scheme or send nothing.
    struct Case {
        std::string authorization;
        bool accepted;
    } cases[] = {
        {header("verdanta", "Verdanta", nonce, url, right), true},
        {"DIGEST username=verdanta,realm=\"Verdanta\" , nonce=\"" + nonce + "\",uri=\"" + url +
             "\",algorithm=MD5, response=4A4128457B2C862FA7061339A8EA531F",
         true},
        {header("verdanta", "Verdanta", nonce, url, "4a4128457b2c862fa7061339a8ea531e"), false},
        {header("verdanta", "Verdanta", nonce, url, right.substr(0, 31)), false},
        {header("Verdanta", "Verdanta", nonce, url, right), false},
        {header("verdanta", "verdanta", nonce, url, right), false},
        {header("verdanta", "Verdanta", "0123456789abcdef0123456789abcdee", url, right), false},
        {header("verdanta", "Verdanta", nonce, "rtsp://127.0.0.1:8554/other", right), false},
        {"Digest username=\"verdanta\", realm=\"Verdanta\", nonce=\"" + nonce + "\", uri=\"" + url + "\"", false},
        {"Basic dmVyZGFudGE6b3BlbiBzZXNhbWU=", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(digestAuthorized(c.authorization, "DESCRIBE", url, passwordDigest, nonce), c.accepted)
            << c.authorization;
    // The answer is bound to the method and to the password.
    std::string good = header("verdanta", "Verdanta", nonce, url, right);
    // The method is part of the hashed text, so an answer worked out for DESCRIBE cannot be used
    // again for PLAY, even with the same URL and nonce.
    EXPECT_FALSE(digestAuthorized(good, "PLAY", url, passwordDigest, nonce));
    EXPECT_FALSE(digestAuthorized(good, "DESCRIBE", url, md5Hex("verdanta:Verdanta:open sesamE"), nonce));
    EXPECT_FALSE(digestAuthorized(good, "DESCRIBE", url, "", nonce));
}

TEST(RtspSdp, DescribesTheProfileAndParameterSets) {
    // Bytes 1 to 3 of the first set, 64 00 1F, become the profile-level-id. Both sets are written
    // in base64 without start codes, so 67 64 00 1F AC turns into Z2QAH6w=.
    std::vector<uint8_t> sps = {0x67, 0x64, 0x00, 0x1F, 0xAC}, pps = {0x68, 0xEE, 0x3C, 0x80};
    std::string sdp = sdpFor(sps, pps);
    EXPECT_NE(sdp.find("a=fmtp:96 packetization-mode=1;profile-level-id=64001F;sprop-parameter-sets=Z2QAH6w=,aO48gA=="
                       "\r\n"),
              std::string::npos)
        << sdp;
    EXPECT_EQ(sdp.rfind("v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=Verdanta\r\n", 0), 0u);
    // The control line is 18 bytes long with its line end and must come last. Its track name is
    // the one RawClient::play adds to the URL for SETUP.
    EXPECT_EQ(sdp.substr(sdp.size() - 18), "a=control:track0\r\n");
}

// Cuts off parameters after a ';'. Without one, find returns npos and substr keeps the whole
// value; without a Session header the result is empty.
std::string sessionOf(const std::string& answer) {
    std::string value = findHeader(answer, "Session");
    return value.substr(0, value.find(';'));
}

// Expects a packet as RawClient::frames keeps it, without the four-byte prefix, so the SSRC stands
// at bytes 8 to 11. The packet must hold at least those 12 bytes.
uint32_t ssrcOf(const std::vector<uint8_t>& rtp) {
    return uint32_t(rtp[8]) << 24 | rtp[9] << 16 | rtp[10] << 8 | rtp[11];
}

// Gives each test a server on a free port and, if wanted, a feeder that puts pictures into the
// server's slot. Nothing is started until a test calls startServer, so one can also run a server
// of its own and leave these pointers null.
class RtspServerTest : public ::testing::Test {
protected:
    // A width of 0 starts the server without a feeder, for tests of what happens before video
    // comes. Clients should connect only after this returns, when the first picture size has
    // already been dealt with.
    void startServer(int width = 640, int height = 360, bool noisy = false, int bitrate = 12) {
        port = test::freePort(false);
        server = std::make_unique<RtspServer>(port, bitrate, 25, testPassword);
        if (width > 0)
            feeder = std::make_unique<Feeder>(server->slot, width, height, noisy);
        // The first picture size drops whoever came before it.
        std::string ready = width > 0 ? "Ready for receivers, software encoder" : "Waiting for video";
        ASSERT_TRUE(eventually([&] { return server->statusText() == ready; }, 10)) << server->statusText();
    }
    void TearDown() override {
        // The feeder was handed the server's slot, so it has to go before the server that owns it.
        feeder.reset();
        server.reset();
    }
    // The login must bring its own "@"; an empty one gives a URL without credentials. The password
    // is percent-encoded here because a URL cannot hold its blanks.
    std::string url(const std::string& login = std::string("verdanta:") + testPasswordInUrl + "@") const {
        return "rtsp://" + login + "127.0.0.1:" + std::to_string(port) + "/live";
    }

    int port = 0;
    std::unique_ptr<RtspServer> server;
    std::unique_ptr<Feeder> feeder;
};

TEST_F(RtspServerTest, AnswersTheRequestTable) {
    startServer();
    RawClient client(port);
    ASSERT_TRUE(client.connected);
    // The rows share one connection and run in order: PLAY is refused with 455 because no SETUP
    // has succeeded before it. The request without a CSeq is answered with 0. The DESCRIBE carries
    // a four-byte body that the server has to read past, or "abcd" would be taken for the start of
    // the request after it.
    struct Case {
        std::string request, answerStart;
    } cases[] = {
        {"OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n\r\n",
         "RTSP/1.0 200 OK\r\nCSeq: 1\r\nPublic: OPTIONS, DESCRIBE, SETUP, PLAY, GET_PARAMETER, SET_PARAMETER, "
         "TEARDOWN\r\n\r\n"},
        {"OPTIONS * RTSP/1.0\r\n\r\n", "RTSP/1.0 200 OK\r\nCSeq: 0\r\n"},
        {"RECORD rtsp://x/ RTSP/1.0\r\nCSeq: 2\r\n\r\n", "RTSP/1.0 501 Not Implemented\r\nCSeq: 2\r\n\r\n"},
        {"PLAY rtsp://x/ RTSP/1.0\r\nCSeq: 3\r\n\r\n",
         "RTSP/1.0 455 Method Not Valid in This State\r\nCSeq: 3\r\n\r\n"},
        {"SETUP rtsp://x/track0 RTSP/1.0\r\nCSeq: 4\r\nTransport: RTP/AVP;unicast;client_port=5000-5001\r\n\r\n",
         "RTSP/1.0 461 Unsupported Transport\r\nCSeq: 4\r\n\r\n"},
        {"DESCRIBE rtsp://127.0.0.1/live RTSP/1.0\r\nCSeq: 5\r\nContent-Length: 4\r\n\r\nabcd",
         "RTSP/1.0 200 OK\r\nCSeq: 5\r\nContent-Type: application/sdp\r\nContent-Base: rtsp://127.0.0.1/live/\r\n"},
        {"GET_PARAMETER rtsp://x/ RTSP/1.0\r\nCSeq: 6\r\n\r\n", "RTSP/1.0 200 OK\r\nCSeq: 6\r\nSession: "},
    };
    for (const Case& c : cases) {
        client.send(c.request);
        std::string answer = client.answer();
        // Only the start is compared, as the session number and the SDP that follow are not fixed.
        EXPECT_EQ(answer.rfind(c.answerStart, 0), 0u) << c.request << "\n" << answer;
    }
    client.send("TEARDOWN rtsp://x/ RTSP/1.0\r\nCSeq: 7\r\n\r\n");
    EXPECT_EQ(client.answer().rfind("RTSP/1.0 200 OK\r\nCSeq: 7\r\nSession: ", 0), 0u);
    EXPECT_TRUE(client.closedByServer());
}

TEST_F(RtspServerTest, ReceiversWithoutThePasswordGet401AndNoPicture) {
    startServer();
    RawClient anonymous(port, nullptr), guessing(port, "touch line 8");
    // The guessing client has a nonce because its constructor asked for a challenge first, so it
    // signs what it sends. The anonymous one has none and sends its requests bare.
    ASSERT_EQ(guessing.nonce.size(), 32u);
    std::string challenge = "WWW-Authenticate: Digest realm=\"Verdanta\", nonce=\"";
    const char* requests[] = {"OPTIONS * RTSP/1.0\r\nCSeq: 2\r\n\r\n",
                              "DESCRIBE rtsp://127.0.0.1/live RTSP/1.0\r\nCSeq: 2\r\n\r\n",
                              "SETUP rtsp://127.0.0.1/live/track0 RTSP/1.0\r\nCSeq: 2\r\nTransport: "
                              "RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n",
                              "PLAY rtsp://127.0.0.1/live/ RTSP/1.0\r\nCSeq: 2\r\n\r\n",
                              "TEARDOWN rtsp://127.0.0.1/live/ RTSP/1.0\r\nCSeq: 2\r\n\r\n"};
    std::string anonymousNonce;
    // Five requests make exactly five wrong passwords for the guessing client. The fifth must
    // still get its 401 before the connection closes, since an answer is expected in each round.
    for (const char* request : requests) {
        for (RawClient* client : {&anonymous, &guessing}) {
            client->send(request);
            std::string answer = client->answer();
            EXPECT_EQ(answer.rfind("RTSP/1.0 401 Unauthorized\r\nCSeq: 2\r\n" + challenge, 0), 0u) << request << "\n"
                                                                                                   << answer;
            if (client == &anonymous)
                anonymousNonce = answer.substr(answer.find(challenge) + challenge.size(), 32);
        }
    }
    EXPECT_NE(anonymousNonce, guessing.nonce); // one challenge per connection
    // Five wrong passwords end the connection; asking without one does not.
    EXPECT_TRUE(guessing.closedByServer());
    EXPECT_TRUE(guessing.frames.empty());

    // While a receiver with the password gets pictures, the others get none.
    RawClient receiver(port);
    receiver.play("RTP/AVP/TCP;unicast;interleaved=0-1");
    ASSERT_TRUE(receiver.readFrames(20));
    anonymous.send("OPTIONS * RTSP/1.0\r\nCSeq: 9\r\n\r\n");
    EXPECT_EQ(anonymous.answer().rfind("RTSP/1.0 401 Unauthorized\r\nCSeq: 9\r\n", 0), 0u);
    // answer() stores any interleaved frames that arrive ahead of the reply, so an empty list here
    // means that no picture was sent before the 401.
    EXPECT_TRUE(anonymous.frames.empty());
    // The status follows the receivers a frame later.
    EXPECT_TRUE(test::eventually([&] { return server->statusText() == "Sending to 1 receiver, software encoder"; }, 10))
        << server->statusText();
}

TEST(RtspServer, WithoutAPasswordThePortStaysClosed) {
    int port = test::freePort(false);
    RtspServer server(port, 4, 25, "");
    EXPECT_TRUE(eventually(
        [&] { return server.statusText() == "Set a password for receivers before starting the server."; }, 10));
    // No password is passed, so the client does not try to log in and only the result of
    // connecting counts.
    EXPECT_FALSE(RawClient(port, nullptr).connected);
}

TEST_F(RtspServerTest, RequestsSplitOrTogetherAreHandledInOrder) {
    startServer();
    RawClient client(port);
    // Signs the request itself because the test sends with sendRaw, which leaves the text alone,
    // to join requests or cut them at chosen places.
    auto options = [&](int cseq) {
        return client.withLogin("OPTIONS * RTSP/1.0\r\nCSeq: " + std::to_string(cseq) + "\r\n\r\n");
    };
    client.sendRaw(options(11) + options(12));
    EXPECT_NE(client.answer().find("CSeq: 11\r\n"), std::string::npos);
    EXPECT_NE(client.answer().find("CSeq: 12\r\n"), std::string::npos);
    std::string split = options(13);
    // The first cut falls three bytes into the Authorization line, as the request line takes 20
    // bytes. The second leaves only the final line feed for the last piece, so the request is not
    // complete until that arrives.
    size_t thirds[] = {0, 23, split.size() - 1, split.size()};
    for (int i = 0; i < 3; ++i) {
        client.sendRaw(split.substr(thirds[i], thirds[i + 1] - thirds[i]));
        // The pause lets the server read each piece by itself instead of getting them joined
        // together.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::string answer = client.answer();
    EXPECT_EQ(answer.rfind("RTSP/1.0 200 OK\r\nCSeq: 13\r\n", 0), 0u) << answer;
    // An interleaved frame from the receiver (an RTCP report) is passed over.
    client.sendRaw(std::string("$\x01\x00\x03xyz", 7) + options(14));
    // The frame skipped before this request is seven bytes: '$', channel 1, a length of 3 and
    // "xyz". The string is given its length because it contains a zero byte that would otherwise
    // end it.
    EXPECT_NE(client.answer().find("CSeq: 14\r\n"), std::string::npos);
}

TEST_F(RtspServerTest, ChannelsAreTheOnesAskedForAndSessionsDiffer) {
    startServer();
    RawClient first(port), second(port);
    std::string setup1 = first.play("RTP/AVP/TCP;unicast;interleaved=2-3");
    // A receiver that names no channels is given 0-1. RTP goes out on the first channel of the
    // pair, hence 2 and 0 in the checks below.
    std::string setup2 = second.play("RTP/AVP/TCP;unicast");
    EXPECT_NE(setup1.find("Transport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n"), std::string::npos) << setup1;
    EXPECT_NE(setup2.find("Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"), std::string::npos) << setup2;
    EXPECT_NE(sessionOf(setup1), sessionOf(setup2));
    EXPECT_EQ(sessionOf(setup1).size(), 8u);
    ASSERT_TRUE(first.readFrames(20));
    ASSERT_TRUE(second.readFrames(20));
    for (auto& [channel, rtp] : first.frames)
        EXPECT_EQ(channel, 2);
    for (auto& [channel, rtp] : second.frames)
        EXPECT_EQ(channel, 0);
    // Both receivers see the same SSRC although their sessions differ.
    EXPECT_EQ(ssrcOf(first.frames[0].second), ssrcOf(second.frames[0].second));
    // Each receiver starts at an IDR picture, its parameter sets first.
    EXPECT_EQ(first.frames[0].second[12] & 0x1F, 7);
    EXPECT_TRUE(eventually([&] { return server->statusText() == "Sending to 2 receivers, software encoder"; }, 10))
        << server->statusText();
    EXPECT_TRUE(server->isSending());
}

TEST_F(RtspServerTest, DescribeWithoutVideoAnswers503) {
    startServer(0, 0);
    EXPECT_EQ(server->statusText(), "Waiting for video");
    RawClient client(port);
    client.send("DESCRIBE rtsp://127.0.0.1/live RTSP/1.0\r\nCSeq: 2\r\n\r\n");
    EXPECT_EQ(client.answer(), "RTSP/1.0 503 Service Unavailable\r\nCSeq: 2\r\n\r\n");
}

TEST_F(RtspServerTest, SixteenReceiversPlayAtOnceTheSeventeenthIsClosed) {
    startServer();
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 16; ++i) {
        clients.push_back(std::make_unique<RawClient>(port));
        clients.back()->play("RTP/AVP/TCP;unicast;interleaved=0-1");
    }
    // Connects without a password because logging in would fail the test when no challenge comes.
    // The connection itself succeeds, and the refusal shows only as the server closing it.
    RawClient extra(port, nullptr);
    ASSERT_TRUE(extra.connected);
    EXPECT_TRUE(extra.closedByServer());
    for (auto& client : clients)
        ASSERT_TRUE(client->readFrames(30));
    EXPECT_TRUE(eventually([&] { return server->statusText() == "Sending to 16 receivers, software encoder"; }, 10))
        << server->statusText();
    // One leaves; the next one is let in.
    clients.pop_back();
    ASSERT_TRUE(eventually(
        [&] {
            // The server may notice the departure late, so each try opens a new connection. One
            // that is turned away gives an empty answer; one that is let in gets a reply, and even
            // a 401 is enough here.
            RawClient again(port, nullptr);
            again.send("OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n\r\n");
            return again.answer() != "";
        },
        10));
}

TEST_F(RtspServerTest, PortInUseEndsTheServerWithItsMessage) {
    int blocker = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(blocker, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The port was left at 0 for the system to choose and is read back below. Listening on it
    // keeps it taken, on Linux even from a socket that sets SO_REUSEADDR.
    ASSERT_EQ(listen(blocker, 1), 0);
    socklen_t length = sizeof address;
    getsockname(blocker, reinterpret_cast<sockaddr*>(&address), &length);
    int taken = ntohs(address.sin_port);
    RtspServer server(taken, 4, 25, testPassword);
    EXPECT_TRUE(eventually(
        [&] {
            return server.statusText() ==
                   "Port " + std::to_string(taken) + " could not be opened. Another program may be using it.";
        },
        10))
        << server.statusText();
    close(blocker);
}

TEST_F(RtspServerTest, FfmpegReceivesThePicture) {
    startServer();
    TempFile file(".yuv");
    Process reader(test::ffmpegReader(url(), 10, file.path, {"-rtsp_transport", "tcp"}));
    ASSERT_EQ(reader.wait(60), 0) << reader.output();
    auto received = test::readRawFrames(file.path, 640, 360);
    ASSERT_EQ(received.size(), 10u);
    EXPECT_GT(test::psnr(*test::stillFrame(640, 360), received.back()), 30);
    EXPECT_GT(server->sentCount.load(), 0);
}

TEST_F(RtspServerTest, FfmpegWithoutThePasswordIsRefused) {
    startServer();
    // A wrong password, no login at all, and the right password under another user name.
    for (std::string login : {"verdanta:touch%20line%208@", "", "viewer:touch%20line%207@"}) {
        TempFile file(".yuv");
        Process reader(test::ffmpegReader(url(login), 1, file.path, {"-rtsp_transport", "tcp"}));
        EXPECT_NE(reader.wait(60), 0) << login;
        EXPECT_NE(reader.output().find("401"), std::string::npos) << login << "\n" << reader.output();
        EXPECT_TRUE(test::readRawFrames(file.path, 640, 360).empty()) << login;
    }
}

TEST_F(RtspServerTest, GstreamerReceivesTheStreamOnlyWithThePassword) {
    startServer(320, 180);
    struct Case {
        std::vector<std::string> login;
        bool plays;
    } cases[] = {{{"user-id=verdanta", std::string("user-pw=") + testPassword}, true},
                 {{"user-id=verdanta", "user-pw=touch line 8"}, false},
                 {{}, false}};
    for (const Case& c : cases) {
        TempFile h264(".h264"), yuv(".yuv");
        // The login goes in as properties of rtspsrc, so the URL has none and the password is
        // written with its blanks.
        std::vector<std::string> pipeline = {"gst-launch-1.0", "-q", "rtspsrc", "location=" + url("")};
        pipeline.insert(pipeline.end(), c.login.begin(), c.login.end());
        // The identity element ends the stream after 40 buffers, so a pipeline that plays finishes
        // by itself. Byte-stream format writes start codes, which the raw h264 reader below needs
        // to find the units.
        for (std::string part :
             {"protocols=tcp", "latency=0", "!", "rtph264depay", "!", "video/x-h264,stream-format=byte-stream", "!",
              "identity", "eos-after=40", "!", "filesink"})
            pipeline.push_back(part);
        pipeline.push_back("location=" + h264.path);
        Process gstreamer(pipeline);
        int exit = gstreamer.wait(60);
        if (!c.plays) {
            EXPECT_NE(exit, 0) << gstreamer.output();
            EXPECT_NE(gstreamer.output().find("Unauthorized"), std::string::npos) << gstreamer.output();
            // Opened at its end, the file reports its size. A file that was never created reports
            // -1, which is why the check is not for exactly 0.
            EXPECT_LE(std::ifstream(h264.path, std::ios::ate).tellg(), 0); // not a byte of video
            continue;
        }
        ASSERT_EQ(exit, 0) << gstreamer.output();
        Process decoder(test::ffmpegReader(h264.path, 5, yuv.path, {"-f", "h264"}));
        ASSERT_EQ(decoder.wait(60), 0) << decoder.output();
        auto received = test::readRawFrames(yuv.path, 320, 180);
        ASSERT_EQ(received.size(), 5u);
        EXPECT_GT(test::psnr(*test::stillFrame(320, 180), received.back()), 30);
    }
}

TEST_F(RtspServerTest, BadReceiversLeaveTheOthersServed) {
    startServer(1280, 720);
    // One that plays and never reads, one that vanishes in the middle.
    RawClient sleeper(port);
    sleeper.play("RTP/AVP/TCP;unicast;interleaved=0-1");
    {
        RawClient vanishing(port);
        vanishing.play("RTP/AVP/TCP;unicast;interleaved=0-1");
        ASSERT_TRUE(vanishing.readFrames(5));
        linger abrupt{1, 0}; // closes with a reset
        // The option has to be set before the block ends, where the destructor closes the socket
        // and so sends the reset.
        setsockopt(vanishing.socket, SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
    }
    TempFile file(".yuv");
    Process reader(test::ffmpegReader(url(), 30, file.path, {"-rtsp_transport", "tcp"}));
    ASSERT_EQ(reader.wait(60), 0) << reader.output();
    EXPECT_EQ(test::readRawFrames(file.path, 1280, 720).size(), 30u);
    // By now the vanished client and the ffmpeg reader are gone, so the one receiver left is the
    // sleeper, still connected although it never reads.
    EXPECT_TRUE(eventually([&] { return server->statusText() == "Sending to 1 receiver, software encoder"; }, 10))
        << server->statusText();
}

TEST_F(RtspServerTest, SlowReceiverSkipsToTheNextIdrPicture) {
    startServer(1280, 720, true, 50); // large pictures fill the socket buffers at once
    // The small receive buffer is set before connecting, so little data can wait on this side and
    // the server soon finds it cannot send.
    RawClient slow(port, testPassword, 4096);
    slow.play("RTP/AVP/TCP;unicast;interleaved=0-1");
    // Not reading while well over 12 pictures are made, fewer than the 4 s send time-out allows.
    int sent = server->sentCount.load();
    ASSERT_TRUE(eventually([&] { return server->sentCount.load() > sent + 60; }, 10));
    ASSERT_TRUE(slow.readFrames(20000));
    size_t gap = 0;
    for (size_t i = 1; i < slow.frames.size() && gap == 0; ++i) {
        auto& before = slow.frames[i - 1].second;
        auto& after = slow.frames[i].second;
        // A jump in the sequence numbers shows that packets were left out. The sum is cut back to
        // 16 bits so that going from 65535 to 0 is not taken for a gap.
        if (uint16_t((before[2] << 8 | before[3]) + 1) != uint16_t(after[2] << 8 | after[3]))
            gap = i;
    }
    ASSERT_NE(gap, 0u) << "no picture was skipped";
    EXPECT_EQ(slow.frames[gap].second[12] & 0x1F, 7); // starts again with the parameter sets of an IDR picture
}

TEST_F(RtspServerTest, SizeChangeEndsEveryClient) {
    startServer(320, 180);
    RawClient client(port);
    client.play("RTP/AVP/TCP;unicast;interleaved=0-1");
    ASSERT_TRUE(client.readFrames(3));
    feeder->resize(640, 360);
    // The count is set far above the three frames read so far, so that reading goes on until the
    // server ends the connection.
    EXPECT_FALSE(client.readFrames(5000)); // ends with the connection
    TempFile file(".yuv");
    // A receiver that connects after the change must get pictures of the new size, which the frame
    // count of the raw file confirms.
    Process reader(test::ffmpegReader(url(), 5, file.path, {"-rtsp_transport", "tcp"}));
    ASSERT_EQ(reader.wait(60), 0) << reader.output();
    EXPECT_EQ(test::readRawFrames(file.path, 640, 360).size(), 5u);
}

} // namespace
} // namespace vdt
