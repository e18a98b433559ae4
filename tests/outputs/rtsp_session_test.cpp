// The RTSP protocol without sockets: requests taken from a receiver's bytes,
// and a session's answers, as tables.
#include <gtest/gtest.h>

#include "outputs/rtsp_session.h"

namespace vdt {
namespace {

constexpr uint32_t sessionId = 0x00C0FFEE;
constexpr const char* nonce = "0123456789abcdef0123456789abcdef";

// The request signed with the password, as a player that logged in sends it.
std::string signedRequest(const std::string& method, const std::string& url, const std::string& headers,
                          const std::string& password = "touch line 7") {
    std::string digest = receiverPasswordDigest(password);
    std::string response = md5Hex(digest + ":" + nonce + ":" + md5Hex(method + ":" + url));
    return method + " " + url + " RTSP/1.0\r\n" + headers +
           "Authorization: Digest username=\"verdanta\", realm=\"Verdanta\", nonce=\"" + nonce + "\", uri=\"" + url +
           "\", response=\"" + response + "\"\r\n";
}

StreamFormat describedFormat() {
    StreamFormat format;
    format.generation = 1;
    format.sps = {0x67, 0x64, 0x00, 0x1F, 0xAC};
    format.pps = {0x68, 0xEE, 0x3C, 0x80};
    return format;
}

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
        const StreamFormat* format;
        std::string reply;
        bool keep, startsPlaying;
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
        EXPECT_EQ(rtsp.wantsParameterSets(request),
                  c.reply.find("503") != std::string::npos || c.reply.find("application/sdp") != std::string::npos)
            << c.request;
        RtspReply reply = rtsp.answer(request, c.format);
        EXPECT_EQ(reply.text, c.reply) << c.request;
        EXPECT_EQ(reply.keep, c.keep) << c.request;
        EXPECT_EQ(reply.startsPlaying, c.startsPlaying) << c.request;
        EXPECT_EQ(reply.channel, c.channel) << c.request;
    }
}

TEST(RtspSession, ParsesMethodUrlAndSequenceNumber) {
    struct Case {
        std::string header, method, url;
        int cseq;
    } cases[] = {
        {"DESCRIBE rtsp://x/live RTSP/1.0\r\nCSeq: 5\r\n", "DESCRIBE", "rtsp://x/live", 5},
        {"OPTIONS *\r\ncseq:7\r\n", "OPTIONS", "*", 7},
        {"GET_PARAMETER rtsp://x/ RTSP/1.0\r\nCSeq: twelve\r\n", "GET_PARAMETER", "rtsp://x/", 0},
    };
    for (const Case& c : cases) {
        RtspRequest request = parseRequest(c.header);
        EXPECT_EQ(request.method, c.method) << c.header;
        EXPECT_EQ(request.url, c.url) << c.header;
        EXPECT_EQ(request.cseq, c.cseq) << c.header;
    }
}

TEST(RtspRequests, ComeOutWholeAndInOrder) {
    struct Case {
        std::string bytes;
        std::vector<std::string> requests;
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
        {"SET_PARAMETER x RTSP/1.0\r\nContent-Length: -9\r\n\r\nX",
         {"SET_PARAMETER x RTSP/1.0\r\nContent-Length: -9\r\n"},
         "X"},
        // Interleaved frames from the receiver are passed over, whole.
        {std::string("$\x01\x00\x03xyzOPTIONS * RTSP/1.0\r\n\r\n", 29), {"OPTIONS * RTSP/1.0\r\n"}, ""},
        {std::string("$\x01\x00\x03xy", 6), {}, std::string("$\x01\x00\x03xy", 6)},
        {"$\x01", {}, "$\x01"},
    };
    for (const Case& c : cases) {
        std::string input = c.bytes;
        std::vector<std::string> requests;
        for (std::string request; !(request = takeRequest(input)).empty();)
            requests.push_back(request);
        EXPECT_EQ(requests, c.requests) << c.bytes;
        EXPECT_EQ(input, c.left) << c.bytes;
    }
}

} // namespace
} // namespace vdt
