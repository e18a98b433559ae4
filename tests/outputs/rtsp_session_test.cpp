// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The RTSP protocol without sockets: requests taken from a receiver's bytes,
// and a session's answers, as tables.
#include <gtest/gtest.h>

#include "outputs/rtsp_session.h"

namespace vdt {
namespace {

// The session's replies print this id as eight upper-case hex digits, so it appears as "00C0FFEE";
// the leading zero byte shows that the padding is kept.
constexpr uint32_t sessionId = 0x00C0FFEE;
// One challenge serves both sides: signedRequest hashes it into the login, and the sessions under
// test are built with it. A login signed over another value would not match.
constexpr const char* nonce = "0123456789abcdef0123456789abcdef";

// The request signed with the password, as a player that logged in sends it.
std::string signedRequest(const std::string& method, const std::string& url, const std::string& headers,
                          const std::string& password = "touch line 7") {
    // The password enters the signature only as its digest. The tests give the session the same
    // digest, so the two agree exactly when the passwords do.
    std::string digest = receiverPasswordDigest(password);
    // This is the Digest scheme without qop, nc or cnonce: MD5 of the password digest, the nonce
    // and MD5("method:url"). Method and URL are both hashed in, so each request needs its own
    // signature.
    std::string response = md5Hex(digest + ":" + nonce + ":" + md5Hex(method + ":" + url));
    // The result ends after the last header line, without the blank line, which is the form in
    // which takeRequest hands a header on to parseRequest.
    return method + " " + url + " RTSP/1.0\r\n" + headers +
           "Authorization: Digest username=\"verdanta\", realm=\"Verdanta\", nonce=\"" + nonce + "\", uri=\"" + url +
           "\", response=\"" + response + "\"\r\n";
}

// Both parameter sets are held without start codes. The expected SDP follows from these bytes:
// bytes 1 to 3 of the SPS (64 00 1F) become profile-level-id=64001F, and the base64 of the two
// sets, Z2QAH6w= and aO48gA==, becomes sprop-parameter-sets. Changing a byte here means changing
// that text too.
StreamFormat describedFormat() {
    StreamFormat format;
    format.generation = 1;
    format.sps = {0x67, 0x64, 0x00, 0x1F, 0xAC};
    format.pps = {0x68, 0xEE, 0x3C, 0x80};
    return format;
}

// All cases run on one session, so their order is part of the test. PLAY is refused with 455 at
// CSeq 6, before any SETUP has succeeded, and accepted at CSeq 11, after three have. TEARDOWN
// comes last because it is the one case whose reply ends the connection.
TEST(RtspSession, AnswersEachRequestInTurn) {
    const std::string session = "Session: 00C0FFEE;timeout=60\r\n";
    const std::string challenge =
        std::string("WWW-Authenticate: Digest realm=\"Verdanta\", nonce=\"") + nonce + "\"\r\n";
    StreamFormat format = describedFormat();
    std::string sdp = "v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=Verdanta\r\nc=IN IP4 0.0.0.0\r\nt=0 0\r\na=control:*\r\n"
                      "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 packetization-mode=1;"
                      "profile-level-id=64001F;sprop-parameter-sets=Z2QAH6w=,aO48gA==\r\na=control:track0\r\n";
    struct Case {
        std::string request;
        // Null stands for an encoder format not known yet. It matters to DESCRIBE, which then
        // answers 503; SETUP and PLAY succeed here without one.
        const StreamFormat* format;
        std::string reply;
        bool keep, startsPlaying;
        // The first channel of the interleaved pair a successful SETUP settled on, or -1 for every
        // other reply. Without a wish from the player it is 0, and a wish of 300 is brought down
        // to 254.
        int channel;
    } cases[] = {
        // Without the login, or with a wrong one, every method is refused.
        {"OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n", nullptr, "RTSP/1.0 401 Unauthorized\r\nCSeq: 1\r\n" + challenge + "\r\n",
         true, false, -1},
        {signedRequest("PLAY", "rtsp://h/live/", "CSeq: 2\r\n", "touch line 8"), nullptr,
         "RTSP/1.0 401 Unauthorized\r\nCSeq: 2\r\n" + challenge + "\r\n", true, false, -1},
        {signedRequest("OPTIONS", "*", "CSeq: 3\r\n"), nullptr,
         "RTSP/1.0 200 OK\r\nCSeq: 3\r\nPublic: OPTIONS, DESCRIBE, SETUP, PLAY, GET_PARAMETER, SET_PARAMETER, "
         "TEARDOWN\r\n\r\n",
         true, false, -1},
        {signedRequest("OPTIONS", "*", ""), nullptr,
         "RTSP/1.0 200 OK\r\nCSeq: 0\r\nPublic: OPTIONS, DESCRIBE, SETUP, "
         "PLAY, GET_PARAMETER, SET_PARAMETER, TEARDOWN\r\n\r\n",
         true, false, -1},
        {signedRequest("DESCRIBE", "rtsp://h/live", "CSeq: 4\r\n"), nullptr,
         "RTSP/1.0 503 Service Unavailable\r\nCSeq: 4\r\n\r\n", true, false, -1},
        {signedRequest("DESCRIBE", "rtsp://h/live", "CSeq: 5\r\n"), &format,
         "RTSP/1.0 200 OK\r\nCSeq: 5\r\nContent-Type: application/sdp\r\nContent-Base: rtsp://h/live/\r\n"
         "Content-Length: " +
             std::to_string(sdp.size()) + "\r\n\r\n" + sdp,
         true, false, -1},
        {signedRequest("PLAY", "rtsp://h/live/", "CSeq: 6\r\n"), nullptr,
         "RTSP/1.0 455 Method Not Valid in This State\r\nCSeq: 6\r\n\r\n", true, false, -1},
        {signedRequest("SETUP", "rtsp://h/live/track0",
                       "CSeq: 7\r\nTransport: RTP/AVP;unicast;client_port=5000-5001\r\n"),
         nullptr, "RTSP/1.0 461 Unsupported Transport\r\nCSeq: 7\r\n\r\n", true, false, -1},
        {signedRequest("SETUP", "rtsp://h/live/track0", "CSeq: 8\r\nTransport: RTP/AVP/TCP;unicast\r\n"), nullptr,
         "RTSP/1.0 200 OK\r\nCSeq: 8\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n" + session + "\r\n", true,
         false, 0},
        {signedRequest("SETUP", "rtsp://h/live/track0",
                       "CSeq: 9\r\nTransport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n"),
         nullptr, "RTSP/1.0 200 OK\r\nCSeq: 9\r\nTransport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n" + session + "\r\n",
         true, false, 2},
        {signedRequest("SETUP", "rtsp://h/live/track0",
                       "CSeq: 10\r\nTransport: RTP/AVP/TCP;unicast;interleaved=300-301\r\n"),
         nullptr,
         "RTSP/1.0 200 OK\r\nCSeq: 10\r\nTransport: RTP/AVP/TCP;unicast;interleaved=254-255\r\n" + session + "\r\n",
         true, false, 254},
        {signedRequest("PLAY", "rtsp://h/live/", "CSeq: 11\r\n"), nullptr,
         "RTSP/1.0 200 OK\r\nCSeq: 11\r\n" + session + "Range: npt=now-\r\n\r\n", true, true, -1},
        {signedRequest("GET_PARAMETER", "rtsp://h/live/", "CSeq: 12\r\n"), nullptr,
         "RTSP/1.0 200 OK\r\nCSeq: 12\r\n" + session + "\r\n", true, false, -1},
        {signedRequest("SET_PARAMETER", "rtsp://h/live/", "CSeq: 13\r\n"), nullptr,
         "RTSP/1.0 200 OK\r\nCSeq: 13\r\n" + session + "\r\n", true, false, -1},
        {signedRequest("RECORD", "rtsp://h/live/", "CSeq: 14\r\n"), nullptr,
         "RTSP/1.0 501 Not Implemented\r\nCSeq: 14\r\n\r\n", true, false, -1},
        {signedRequest("TEARDOWN", "rtsp://h/live/", "CSeq: 15\r\n"), nullptr,
         "RTSP/1.0 200 OK\r\nCSeq: 15\r\n" + session + "\r\n", false, false, -1},
    };
    RtspSession rtsp(sessionId, nonce, receiverPasswordDigest("touch line 7"));
    for (const Case& c : cases) {
        RtspRequest request = parseRequest(c.request);
        // The expectation is read from the reply text: just the DESCRIBE cases that passed the
        // login answer 503 or carry an SDP. A new case must not contain "503" for another reason,
        // such as its sequence number.
        EXPECT_EQ(rtsp.wantsParameterSets(request),
                  c.reply.find("503") != std::string::npos || c.reply.find("application/sdp") != std::string::npos)
            << c.request;
        // The login is known before the answer (the server lets a right one in at once) and the answer agrees.
        Login login = c.request.find("Authorization:") == std::string::npos ? Login::None
                      : c.reply.find(" 401 ") != std::string::npos          ? Login::Failed
                                                                            : Login::Passed;
        // The login is judged apart from the method's success: a signed request that ends in 455,
        // 461, 501 or 503 still counts as Passed.
        EXPECT_EQ(rtsp.login(request), login) << c.request;
        RtspReply reply = rtsp.answer(request, c.format);
        EXPECT_EQ(reply.login, login) << c.request;
        // The whole text is compared, so the order of the headers, the closing blank line and the
        // SDP body all count.
        EXPECT_EQ(reply.text, c.reply) << c.request;
        EXPECT_EQ(reply.keep, c.keep) << c.request;
        EXPECT_EQ(reply.startsPlaying, c.startsPlaying) << c.request;
        EXPECT_EQ(reply.channel, c.channel) << c.request;
    }
}

// The header name matches in any case, and spaces around the number are optional: "cseq:7" gives
// 7. The largest number taken is 999999999, so a value always fits an int; 1000000000 is already a
// fault. A request line without a URL is no fault and leaves the URL empty.
TEST(RtspSession, ParsesMethodUrlAndSequenceNumber) {
    struct Case {
        std::string header, method, url;
        int cseq;
        // BadNumber leaves the method and URL readable and sets the sequence number to 0, so a
        // reply can still be formed.
        RequestFault fault;
    } cases[] = {
        {"DESCRIBE rtsp://x/live RTSP/1.0\r\nCSeq: 5\r\n", "DESCRIBE", "rtsp://x/live", 5, RequestFault::None},
        {"OPTIONS *\r\ncseq:7\r\n", "OPTIONS", "*", 7, RequestFault::None},
        {"OPTIONS * RTSP/1.0\r\n", "OPTIONS", "*", 0, RequestFault::None}, // a missing one echoes 0
        {"OPTIONS * RTSP/1.0\r\nCSeq: 999999999 \r\n", "OPTIONS", "*", 999999999, RequestFault::None},
        // Numbers are read whole and in range, or the request is answered 400.
        {"GET_PARAMETER rtsp://x/ RTSP/1.0\r\nCSeq: twelve\r\n", "GET_PARAMETER", "rtsp://x/", 0,
         RequestFault::BadNumber},
        {"OPTIONS * RTSP/1.0\r\nCSeq: 99999999999999\r\n", "OPTIONS", "*", 0, RequestFault::BadNumber},
        {"OPTIONS * RTSP/1.0\r\nCSeq: 1000000000\r\n", "OPTIONS", "*", 0, RequestFault::BadNumber},
        {"OPTIONS * RTSP/1.0\r\nCSeq: -1\r\n", "OPTIONS", "*", 0, RequestFault::BadNumber},
        {"OPTIONS * RTSP/1.0\r\nCSeq: 1e3\r\n", "OPTIONS", "*", 0, RequestFault::BadNumber},
        {"OPTIONS * RTSP/1.0\r\nCSeq:\r\n", "OPTIONS", "*", 0, RequestFault::BadNumber},
        {"PLAY\r\nCSeq: 3\r\n", "PLAY", "", 3, RequestFault::None},
    };
    for (const Case& c : cases) {
        RtspRequest request = parseRequest(c.header);
        EXPECT_EQ(request.method, c.method) << c.header;
        EXPECT_EQ(request.url, c.url) << c.header;
        EXPECT_EQ(request.cseq, c.cseq) << c.header;
        EXPECT_EQ(request.fault, c.fault) << c.header;
    }
}

// None of these requests carries a login, yet the replies are 400, 413 and 414 instead of 401,
// which proves the order of the checks. The reply echoes the sequence number where it can be read;
// the DESCRIBE cut off inside its URL has none and gets 0.
TEST(RtspSession, MalformedRequestsAreAnsweredBeforeTheLoginAndEndTheConnection) {
    struct Case {
        std::string header;
        // The fault found while framing, passed in by hand here. The last case passes None,
        // because its bad number is found later, by parseRequest itself.
        RequestFault fault;
        std::string reply;
        bool keep;
    } cases[] = {
        {"OPTIONS * RTSP/1.0\r\nCSeq: 4\r\n", RequestFault::BadRequest, "RTSP/1.0 400 Bad Request\r\nCSeq: 4\r\n\r\n",
         false},
        {"SET_PARAMETER x RTSP/1.0\r\nCSeq: 5\r\nContent-Length: 70000\r\n", RequestFault::BodyTooLarge,
         "RTSP/1.0 413 Request Entity Too Large\r\nCSeq: 5\r\n\r\n", false},
        {"DESCRIBE rtsp://xxxxxxxx", RequestFault::UrlTooLong, "RTSP/1.0 414 Request-URI Too Large\r\nCSeq: 0\r\n\r\n",
         false},
        // A bad sequence number leaves the framing whole: the connection stays.
        {"OPTIONS * RTSP/1.0\r\nCSeq: 1e3\r\n", RequestFault::None, "RTSP/1.0 400 Bad Request\r\nCSeq: 0\r\n\r\n",
         true},
    };
    RtspSession rtsp(sessionId, nonce, receiverPasswordDigest("touch line 7"));
    for (const Case& c : cases) {
        // parseRequest has to carry the framing fault over into the request, since that is the
        // only way the session learns of it.
        RtspRequest request = parseRequest(FramedRequest{c.header, c.fault});
        EXPECT_FALSE(rtsp.wantsParameterSets(request));
        RtspReply reply = rtsp.answer(request);
        EXPECT_EQ(reply.text, c.reply) << c.header;
        EXPECT_EQ(reply.keep, c.keep) << c.header;
        // A malformed request is neither a passed nor a failed login.
        EXPECT_EQ(reply.login, Login::None) << c.header;
    }
}

// The channels are a pair within one byte, so the first is at most 254 to leave 255 for the
// second. 255 alone therefore becomes 254, and so do numbers too long for 64 bits. A value that is
// negative, empty or not a number is refused with 400, unlike a missing interleaved parameter,
// which gets a default.
TEST(RtspSession, InterleavedChannelsAreReadInRange) {
    struct Case {
        std::string transport, reply;
        int channel;
    } cases[] = {
        {"RTP/AVP/TCP;unicast;interleaved=4-5", "200 OK", 4},
        {"RTP/AVP/TCP;unicast;interleaved=254-255", "200 OK", 254},
        {"RTP/AVP/TCP;unicast;interleaved=255", "200 OK", 254},
        {"RTP/AVP/TCP;unicast;interleaved=999999999999-1000000000000", "200 OK", 254},
        {"RTP/AVP/TCP;unicast;interleaved=99999999999999999999999", "200 OK", 254},
        {"RTP/AVP/TCP;unicast;interleaved=-1", "400 Bad Request", -1},
        {"RTP/AVP/TCP;unicast;interleaved=", "400 Bad Request", -1},
        {"RTP/AVP/TCP;interleaved=x;unicast", "400 Bad Request", -1},
    };
    for (const Case& c : cases) {
        // A fresh session for each case, so that no channel chosen earlier can show up in a later
        // answer.
        RtspSession rtsp(sessionId, nonce, receiverPasswordDigest("touch line 7"));
        RtspReply reply = rtsp.answer(parseRequest(
            signedRequest("SETUP", "rtsp://h/live/track0", "CSeq: 2\r\nTransport: " + c.transport + "\r\n")));
        // Searching backwards from position 0 can match only at the very start, so 0 means "begins
        // with" and anything else is a miss.
        EXPECT_EQ(reply.text.rfind("RTSP/1.0 " + c.reply + "\r\nCSeq: 2\r\n", 0), 0u) << c.transport << reply.text;
        EXPECT_EQ(reply.channel, c.channel) << c.transport;
        if (c.channel >= 0) {
            std::string channels = std::to_string(c.channel) + "-" + std::to_string(c.channel + 1);
            EXPECT_NE(reply.text.find("interleaved=" + channels + "\r\n"), std::string::npos) << reply.text;
        }
        EXPECT_TRUE(reply.keep);
    }
}

TEST(RtspSession, FiveWrongLoginsEndTheConnection) {
    // The count of failures lives in the session, so all the requests below must go to this one
    // object.
    RtspSession rtsp(sessionId, nonce, receiverPasswordDigest("touch line 7"));
    // Asking without a login is how every player starts: it is not counted.
    for (int i = 0; i < 10; ++i) {
        RtspReply reply = rtsp.answer(parseRequest("OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n"));
        EXPECT_EQ(reply.login, Login::None);
        EXPECT_TRUE(reply.keep);
    }
    // A right login uses up none of the allowed failures: the full number is still available in
    // the loop below.
    RtspReply right = rtsp.answer(parseRequest(signedRequest("OPTIONS", "*", "CSeq: 2\r\n")));
    EXPECT_EQ(right.login, Login::Passed);
    // Counting from 1 makes i the number of failures so far. With a limit of five, failures one to
    // four keep the connection and the fifth ends it, still with a 401 reply.
    for (int i = 1; i <= maxFailedLogins; ++i) {
        RtspReply wrong = rtsp.answer(parseRequest(signedRequest("OPTIONS", "*", "CSeq: 3\r\n", "touch line 8")));
        EXPECT_EQ(wrong.text.rfind("RTSP/1.0 401 Unauthorized\r\n", 0), 0u);
        EXPECT_EQ(wrong.login, Login::Failed);
        EXPECT_EQ(wrong.keep, i < maxFailedLogins) << i;
    }
}

TEST(RtspSession, ASpentChallengeLetsNoLoginIn) {
    RtspSession rtsp(sessionId, nonce, receiverPasswordDigest("touch line 7"));
    // From here on even a login signed with the right password counts as Failed.
    rtsp.spendNonce();
    const std::string challenge =
        std::string("WWW-Authenticate: Digest realm=\"Verdanta\", nonce=\"") + nonce + "\"\r\n";
    struct Case {
        std::string request;
        Login login;
    } cases[] = {
        {signedRequest("OPTIONS", "*", "CSeq: 2\r\n"), Login::Failed},
        {signedRequest("DESCRIBE", "rtsp://h/live", "CSeq: 2\r\n"), Login::Failed},
        {"OPTIONS * RTSP/1.0\r\nCSeq: 2\r\n", Login::None},
    };
    for (const Case& c : cases) {
        RtspRequest request = parseRequest(c.request);
        EXPECT_EQ(rtsp.login(request), c.login) << c.request;
        // The DESCRIBE is signed correctly, so only the spent challenge keeps it from asking for
        // the parameter sets.
        EXPECT_FALSE(rtsp.wantsParameterSets(request)) << c.request;
        RtspReply reply = rtsp.answer(request);
        // The refusal repeats the same nonce instead of offering a new one.
        EXPECT_EQ(reply.text, "RTSP/1.0 401 Unauthorized\r\nCSeq: 2\r\n" + challenge + "\r\n") << c.request;
        EXPECT_EQ(reply.login, c.login) << c.request;
    }
}

TEST(RtspRequests, ComeOutWholeAndInOrder) {
    struct Case {
        // Bytes holding a zero are built with an explicit length, or the string would end there.
        // The first such case is 29 bytes: a frame of 4 header bytes ($, channel, two-byte length
        // 3) and 3 of payload, then a request of 22.
        std::string bytes;
        std::vector<std::string> requests;
        // What must stay in the buffer for the next bytes to complete: an unfinished header, a
        // request short of its body, or part of a frame, untouched.
        std::string left;
    } cases[] = {
        {"OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n\r\n", {"OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n"}, ""},
        {"OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n\r\nOPTIONS * RTSP/1.0\r\nCSeq: 2\r\n\r\nOPT",
         {"OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n", "OPTIONS * RTSP/1.0\r\nCSeq: 2\r\n"},
         "OPT"},
        {"OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n", {}, "OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n"},
        // The body is dropped; until it is all there, the request waits.
        {"SET_PARAMETER x RTSP/1.0\r\nContent-Length: 4\r\n\r\nabcdNEXT",
         {"SET_PARAMETER x RTSP/1.0\r\nContent-Length: 4\r\n"},
         "NEXT"},
        {"SET_PARAMETER x RTSP/1.0\r\nContent-Length: 4\r\n\r\nab",
         {},
         "SET_PARAMETER x RTSP/1.0\r\nContent-Length: 4\r\n\r\nab"},
        {"SET_PARAMETER x RTSP/1.0\r\nContent-Length: 60000\r\n\r\nab",
         {},
         "SET_PARAMETER x RTSP/1.0\r\nContent-Length: 60000\r\n\r\nab"},
        {"SET_PARAMETER x RTSP/1.0\r\nContent-Length:  2 \r\n\r\nabOPTIONS * RTSP/1.0\r\n\r\n",
         {"SET_PARAMETER x RTSP/1.0\r\nContent-Length:  2 \r\n", "OPTIONS * RTSP/1.0\r\n"},
         ""},
        // Interleaved frames from the receiver are passed over, whole.
        {std::string("$\x01\x00\x03xyzOPTIONS * RTSP/1.0\r\n\r\n", 29), {"OPTIONS * RTSP/1.0\r\n"}, ""},
        {std::string("$\x01\x00\x03xy", 6), {}, std::string("$\x01\x00\x03xy", 6)},
        {"$\x01", {}, "$\x01"},
    };
    for (const Case& c : cases) {
        std::string input = c.bytes;
        std::vector<std::string> requests;
        // One call takes at most one request from the front of the buffer, so the loop asks until
        // an empty header says that nothing whole is left.
        for (FramedRequest request; !(request = takeRequest(input)).header.empty();) {
            EXPECT_EQ(request.fault, RequestFault::None) << c.bytes;
            requests.push_back(request.header);
        }
        EXPECT_EQ(requests, c.requests) << c.bytes;
        EXPECT_EQ(input, c.left) << c.bytes;
    }
}

TEST(RtspRequests, ComeWholeEvenOneByteAtATime) {
    std::string bytes = "OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n\r\nSET_PARAMETER x RTSP/1.0\r\nContent-Length: 3\r\n\r\n"
                        "abc" +
                        std::string("$\x01\x00\x01z", 5) + "DESCRIBE rtsp://h/live RTSP/1.0\r\nCSeq: 3\r\n\r\n";
    std::string input;
    std::vector<std::string> requests;
    // Asking after every byte shows takeRequest each possible prefix, including a header whose
    // body is incomplete and a frame cut inside its length. A prefix taken too early would upset
    // the order checked at the end.
    for (char byte : bytes) {
        input.push_back(byte);
        for (FramedRequest request; !(request = takeRequest(input)).header.empty();) {
            EXPECT_EQ(request.fault, RequestFault::None);
            requests.push_back(request.header.substr(0, request.header.find(' ')));
        }
    }
    EXPECT_EQ(requests, (std::vector<std::string>{"OPTIONS", "SET_PARAMETER", "DESCRIBE"}));
    EXPECT_EQ(input, "");
}

TEST(RtspRequests, FaultsAreFoundAsSoonAsTheBytesShowThem) {
    std::string line = "OPTIONS * RTSP/1.0\r\n";
    std::string longUrl = "DESCRIBE rtsp://h/" + std::string(maxUrlBytes, 'a');
    std::string longLine = line + "X-Pad: " + std::string(maxLineBytes, 'p');
    // Many short lines, up to exactly 64 KiB with no end.
    std::string manyLines = line;
    while (manyLines.size() < 65536)
        manyLines += "X-Pad: " + std::string(64, 'p') + "\r\n";
    // Each padding line is 73 bytes, so the loop overshoots: 20 + 898 * 73 = 65574. Cutting to
    // 65536 removes 38 bytes and leaves the last line unfinished.
    manyLines.resize(65536);
    struct Case {
        std::string bytes;
        // Where a request line is too long as a whole, the URL fault wins if there is a URL;
        // without a space after the method it is a BadRequest. A body may have 60000 bytes but not
        // 60001, and a length too big for any integer is still BodyTooLarge. Two Content-Length
        // headers that disagree are refused, because the end of the body would be unclear.
        RequestFault fault;
    } cases[] = {
        {longUrl, RequestFault::UrlTooLong}, // before the line has ended
        {longUrl + " RTSP/1.0\r\n\r\n", RequestFault::UrlTooLong},
        {longLine, RequestFault::BadRequest},
        {"GET_PARAMETER " + std::string(maxLineBytes, 'a') + " RTSP/1.0", RequestFault::UrlTooLong},
        {"GET_PARAMETER" + std::string(maxLineBytes, 'a'), RequestFault::BadRequest},
        {manyLines, RequestFault::BadRequest},
        {manyLines.substr(0, maxHeaderBytes), RequestFault::BadRequest},
        // A body larger than allowed is refused at once, not read as the next request.
        {line + "Content-Length: 10000000\r\n\r\n", RequestFault::BodyTooLarge},
        {line + "Content-Length: 60001\r\n\r\nOPTIONS * RTSP/1.0\r\nCSeq: 2\r\n\r\n", RequestFault::BodyTooLarge},
        {line + "Content-Length: 99999999999999999999999\r\n\r\n", RequestFault::BodyTooLarge},
        {line + "Content-Length: -1\r\n\r\n", RequestFault::BadRequest},
        {line + "Content-Length: 1e3\r\n\r\n", RequestFault::BadRequest},
        {line + "Content-Length: 0x10\r\n\r\n", RequestFault::BadRequest},
        {line + "Content-Length:\r\n\r\n", RequestFault::BadRequest},
        {line + "Content-Length: 4\r\nContent-Length: 0\r\n\r\nabcd", RequestFault::BadRequest},
    };
    for (const Case& c : cases) {
        std::string input = c.bytes;
        FramedRequest request = takeRequest(input);
        EXPECT_EQ(request.fault, c.fault) << c.bytes.substr(0, 80);
        EXPECT_LE(request.header.size(), maxHeaderBytes);
        // After a fault the start of the next request is unknown, so the rest is thrown away: the
        // OPTIONS behind the 60001-byte length must not come out as a request.
        EXPECT_EQ(input, "") << "nothing after a fault is framed again";
    }
    // Just inside every limit, a request still comes whole.
    std::string fits = "DESCRIBE rtsp://h/" + std::string(maxUrlBytes - 11, 'a') +
                       " RTSP/1.0\r\nX-Pad: " + std::string(maxLineBytes - 7, 'p') +
                       "\r\nContent-Length: 60000\r\n\r\n" + std::string(60000, 'b');
    FramedRequest whole = takeRequest(fits);
    EXPECT_EQ(whole.fault, RequestFault::None);
    EXPECT_EQ(whole.header.substr(0, 9), "DESCRIBE ");
    // The 60000 body bytes went together with the header.
    EXPECT_EQ(fits, "");
}

} // namespace
} // namespace vdt
