// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The RTSP server against abusive clients on loopback: connections that say
// nothing or say it slowly, connect-and-close floods, password guessing and
// malformed requests, while real receivers keep getting their stream.
// Map of this file:
//   connectTo, closedWithin    bare connections
//   Abusers                    each kind of abuse on threads of its own, until destroyed
//   PlayingReceiver            a receiver playing throughout, with its longest gap
//   RtspAbuseTest              the server with a picture; a new ffmpeg receiver, timed
//   the tests                  places, malformed requests, logins, the guessing rate, churn, all at once,
//                              deadlines (30 s)
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "outputs/rtsp_server.h"
#include "outputs/rtsp_session.h"
#include "tests/captured_log.h"
#include "tests/outputs/helpers.h"
#include "tests/outputs/rtsp_client.h"

namespace vdt {
namespace {

using test::eventually;
using test::RawClient;
using test::testPassword;
using test::testPasswordInUrl;

// A plain TCP connection to the server from a loopback address; -1 when it fails.
int connectTo(int port, const char* from = "127.0.0.1") {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    inet_pton(AF_INET, from, &source.sin_addr);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) == 0 &&
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        close(fd);
    return -1;
}

// True when the server has closed `fd`: waits up to `seconds` for the end,
// reading and dropping whatever comes before it.
bool closedWithin(int fd, double seconds) {
    double end = nowMs() + seconds * 1000;
    char data[4096];
    while (nowMs() < end) {
        pollfd waiting{fd, POLLIN, 0};
        if (poll(&waiting, 1, 50) <= 0)
            continue;
        ssize_t count = recv(fd, data, sizeof data, 0);
        if (count <= 0)
            return true;
    }
    return false;
}

// Abusive clients, each kind on threads of its own, until destroyed. Each
// kind comes back when the server closes it, as a determined attacker would.
class Abusers {
public:
    explicit Abusers(int port) : port(port) {}
    ~Abusers() {
        stop = true;
        for (auto& thread : threads)
            thread.join();
    }

    // Connections that never send a byte.
    void silent(int count) {
        threads.emplace_back([this, count] {
            std::vector<int> fds(size_t(count), -1);
            while (!stop) {
                for (int& fd : fds) {
                    if (fd < 0)
                        fd = connectTo(port);
                    pollfd waiting{fd, POLLIN, 0};
                    if (fd >= 0 && poll(&waiting, 1, 0) > 0) {
                        close(fd);
                        fd = -1;
                        reopened += 1;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            for (int fd : fds)
                if (fd >= 0)
                    close(fd);
        });
    }

    // Requests sent one byte every 100 ms, whose header never ends.
    void oneByteAtATime(int count) {
        threads.emplace_back([this, count] {
            const std::string start = "OPTIONS * RTSP/1.0\r\nCSeq: 1\r\nX-Slow: ";
            std::vector<int> fds(size_t(count), -1);
            std::vector<size_t> sent(size_t(count), 0);
            while (!stop) {
                for (size_t i = 0; i < fds.size(); ++i) {
                    if (fds[i] < 0) {
                        fds[i] = connectTo(port);
                        sent[i] = 0;
                    }
                    char byte = sent[i] < start.size() ? start[sent[i]] : 'a';
                    if (fds[i] >= 0 && ::send(fds[i], &byte, 1, MSG_NOSIGNAL) == 1) {
                        sent[i] += 1;
                        continue;
                    }
                    if (fds[i] >= 0)
                        close(fds[i]);
                    fds[i] = -1;
                    reopened += 1;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            for (int fd : fds)
                if (fd >= 0)
                    close(fd);
        });
    }

    // Connect and close at once, about a thousand times a second on each
    // thread: a flood like that of a real attacker, leaving the other tests
    // that run beside this one some of the machine. The close is a reset, so
    // that the flood's ports are free again at once for the other tests.
    void churn(int threadCount) {
        for (int t = 0; t < threadCount; ++t)
            threads.emplace_back([this] {
                while (!stop) {
                    int fd = connectTo(port);
                    linger abrupt{1, 0};
                    if (fd >= 0 && setsockopt(fd, SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt) == 0)
                        close(fd);
                    else if (fd >= 0)
                        close(fd);
                    churned += 1;
                    std::this_thread::sleep_for(std::chrono::microseconds(800));
                }
            });
    }

    // Connect and ask for the options, as fast as each thread can: closing at
    // once, or keeping the `held` newest connections of each thread open
    // after their answer, as a flood that wants to keep places would. Closes
    // are resets, as in `churn`.
    void asking(int threadCount, size_t held = 0) {
        for (int t = 0; t < threadCount; ++t)
            threads.emplace_back([this, held] {
                const std::string ask = "OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n\r\n";
                auto reset = [](int fd) {
                    linger abrupt{1, 0};
                    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
                    close(fd);
                };
                std::deque<int> open;
                while (!stop) {
                    int fd = connectTo(port);
                    churned += 1;
                    if (fd < 0)
                        continue;
                    ::send(fd, ask.data(), ask.size(), MSG_NOSIGNAL);
                    if (held == 0) {
                        reset(fd);
                        continue;
                    }
                    char answer[512];
                    pollfd waiting{fd, POLLIN, 0};
                    if (poll(&waiting, 1, 1000) > 0)
                        recv(fd, answer, sizeof answer, 0);
                    open.push_back(fd);
                    if (open.size() > held) {
                        reset(open.front());
                        open.pop_front();
                    }
                }
                for (int fd : open)
                    reset(fd);
            });
    }

    // `total` logins with a wrong password from `from`, sent at once on
    // connections of 200 requests each; counts the answers.
    void wrongLogins(int total, const char* from) {
        for (int batch = 0; batch < total / 200; ++batch)
            threads.emplace_back([this, from] {
                // The flood of other abusers may take this connection's place before its challenge comes.
                std::unique_ptr<RawClient> connection;
                std::string nonce;
                while (nonce.empty() && !stop) {
                    connection = std::make_unique<RawClient>(port, nullptr, 0, from);
                    const std::string ask = "OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n\r\n";
                    ::send(connection->socket, ask.data(), ask.size(), MSG_NOSIGNAL);
                    std::string challenge = findHeader(connection->answer(), "WWW-Authenticate");
                    if (size_t at = challenge.find("nonce=\""); at != std::string::npos)
                        nonce = challenge.substr(at + 7, 32);
                }
                if (nonce.empty())
                    return;
                RawClient& guesser = *connection;
                guesser.nonce = nonce;
                guesser.passwordDigest = md5Hex("verdanta:Verdanta:touch line 8");
                std::string requests;
                for (int i = 0; i < 200; ++i)
                    requests += guesser.withLogin("OPTIONS * RTSP/1.0\r\nCSeq: " + std::to_string(i + 2) + "\r\n\r\n");
                if (::send(guesser.socket, requests.data(), requests.size(), MSG_NOSIGNAL) > 0)
                    wrongSent += 200;
                char data[4096];
                while (!stop) {
                    pollfd waiting{guesser.socket, POLLIN, 0};
                    if (poll(&waiting, 1, 50) <= 0)
                        continue;
                    ssize_t count = recv(guesser.socket, data, sizeof data, 0);
                    if (count <= 0)
                        break;
                    for (const char* at = data;
                         (at = static_cast<const char*>(memmem(at, size_t(data + count - at), "401 Unauthorized", 16)));
                         ++at)
                        wrongAnswered += 1;
                }
            });
    }

    // Guesses from `from` as fast as each thread can make them: one on each new
    // connection, under its challenge, given up as wrong when no answer has
    // come within 20 ms (a right password is answered at once). Counts them.
    void guessing(int threadCount, const char* from) {
        for (int t = 0; t < threadCount; ++t)
            threads.emplace_back([this, from, t] {
                for (int attempt = 0; !stop; ++attempt) {
                    RawClient guesser(port, nullptr, 0, from);
                    const std::string ask = "OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n\r\n";
                    if (!guesser.connected || ::send(guesser.socket, ask.data(), ask.size(), MSG_NOSIGNAL) <= 0)
                        continue;
                    guesser.nonce = challengeOn(guesser.socket);
                    if (guesser.nonce.empty())
                        continue;
                    guesser.passwordDigest =
                        md5Hex("verdanta:Verdanta:guess " + std::to_string(t) + "-" + std::to_string(attempt));
                    std::string guess = guesser.withLogin("OPTIONS * RTSP/1.0\r\nCSeq: 2\r\n\r\n");
                    if (::send(guesser.socket, guess.data(), guess.size(), MSG_NOSIGNAL) <= 0)
                        continue;
                    guesses += 1;
                    pollfd waiting{guesser.socket, POLLIN, 0};
                    poll(&waiting, 1, 20);
                    linger abrupt{1, 0};
                    setsockopt(guesser.socket, SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
                }
            });
    }

    std::atomic<int> churned{0}, reopened{0}, wrongSent{0}, wrongAnswered{0}, guesses{0};

private:
    // The nonce of the challenge that comes on `fd`, waited for until the
    // connection ends or the abusers stop; empty then.
    std::string challengeOn(int fd) {
        std::string received;
        char data[4096];
        while (!stop) {
            pollfd waiting{fd, POLLIN, 0};
            if (poll(&waiting, 1, 50) <= 0)
                continue;
            ssize_t count = recv(fd, data, sizeof data, 0);
            if (count <= 0)
                return "";
            received.append(data, size_t(count));
            std::string challenge = findHeader(received, "WWW-Authenticate");
            if (size_t at = challenge.find("nonce=\""); at != std::string::npos && challenge.size() >= at + 7 + 33)
                return challenge.substr(at + 7, 32);
        }
        return "";
    }

    const int port;
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
};

// A receiver that plays and reads its RTP frames on a thread of its own,
// noting the longest time without one.
class PlayingReceiver {
public:
    explicit PlayingReceiver(int port) : client(port) {
        client.play("RTP/AVP/TCP;unicast;interleaved=0-1");
        thread = std::thread([this] {
            double last = nowMs();
            while (!stop && client.readFrames(client.frames.size() + 1)) {
                double now = nowMs();
                longestGapMs = std::max(longestGapMs.load(), now - last);
                last = now;
                count = client.frames.size();
            }
            ended = !stop;
        });
    }
    ~PlayingReceiver() {
        stop = true;
        shutdown(client.socket, SHUT_RDWR);
        thread.join();
    }

    std::atomic<size_t> count{0};
    std::atomic<double> longestGapMs{0};
    std::atomic<bool> ended{false};

private:
    RawClient client;
    std::atomic<bool> stop{false};
    std::thread thread;
};

class RtspAbuseTest : public ::testing::Test {
protected:
    void SetUp() override {
        port = test::freePort(false);
        server = std::make_unique<RtspServer>(port, 4, 25, testPassword);
        feeder = std::make_unique<test::Feeder>(server->slot, 320, 180);
        ASSERT_TRUE(eventually([&] { return server->statusText() == "Ready for receivers, software encoder"; }, 10))
            << server->statusText();
    }
    void TearDown() override {
        feeder.reset();
        server.reset();
    }
    std::string url() const {
        return "rtsp://verdanta:" + std::string(testPasswordInUrl) + "@127.0.0.1:" + std::to_string(port) + "/live";
    }
    // Seconds until a new ffmpeg receiver has written 5 pictures; -1 when it fails.
    double ffmpegReceives() {
        test::TempFile file(".yuv");
        double start = nowMs();
        test::Process reader(test::ffmpegReader(url(), 5, file.path, {"-rtsp_transport", "tcp"}));
        int exit = reader.wait(30);
        double seconds = (nowMs() - start) / 1000;
        EXPECT_EQ(exit, 0) << reader.output();
        EXPECT_EQ(test::readRawFrames(file.path, 320, 180).size(), 5u);
        return exit == 0 ? seconds : -1;
    }

    int port = 0;
    std::unique_ptr<RtspServer> server;
    std::unique_ptr<test::Feeder> feeder;
};

TEST_F(RtspAbuseTest, ConnectionsThatSayNothingGiveWayToANewcomer) {
    std::vector<int> silent;
    for (size_t i = 0; i < RtspServer::waitingPlaces; ++i)
        silent.push_back(connectTo(port));
    // All waiting places are taken; the newcomer takes the oldest one's.
    RawClient newcomer(port);
    ASSERT_EQ(newcomer.nonce.size(), 32u);
    newcomer.play("RTP/AVP/TCP;unicast;interleaved=0-1");
    EXPECT_TRUE(newcomer.readFrames(10));
    EXPECT_TRUE(closedWithin(silent[0], 5));
    // Logged in, the newcomer left its waiting place; one more silent one takes it.
    silent.push_back(connectTo(port));
    // The next newcomers take the places of the next silent ones, not the player's.
    std::vector<std::unique_ptr<RawClient>> others;
    for (int i = 1; i < 4; ++i) {
        others.push_back(std::make_unique<RawClient>(port));
        EXPECT_EQ(others.back()->nonce.size(), 32u);
        EXPECT_TRUE(closedWithin(silent[size_t(i)], 5)) << i;
    }
    EXPECT_TRUE(newcomer.readFrames(newcomer.frames.size() + 10));
    for (int fd : silent)
        close(fd);
}

TEST_F(RtspAbuseTest, MalformedRequestsAreAnsweredAndTheConnectionCloses) {
    std::string options = "OPTIONS * RTSP/1.0\r\nCSeq: 2\r\n";
    std::string manyLines = options;
    while (manyLines.size() < 65536)
        manyLines += "X-Pad: " + std::string(64, 'p') + "\r\n";
    manyLines.resize(65536);
    struct Case {
        std::string bytes, answer;
        bool closes;
    } cases[] = {
        {options + "Content-Length: 10000000\r\n\r\n", "RTSP/1.0 413 Request Entity Too Large\r\nCSeq: 2\r\n\r\n",
         true},
        // The rest of a body too large is not read as a request of its own.
        {options + "Content-Length: 60001\r\n\r\nOPTIONS * RTSP/1.0\r\nCSeq: 3\r\n\r\n",
         "RTSP/1.0 413 Request Entity Too Large\r\nCSeq: 2\r\n\r\n", true},
        {options + "Content-Length: -1\r\n\r\n", "RTSP/1.0 400 Bad Request\r\nCSeq: 2\r\n\r\n", true},
        {options + "Content-Length: 1e3\r\n\r\n", "RTSP/1.0 400 Bad Request\r\nCSeq: 2\r\n\r\n", true},
        {manyLines, "RTSP/1.0 400 Bad Request\r\nCSeq: 2\r\n\r\n", true},
        {"DESCRIBE rtsp://127.0.0.1/" + std::string(5000, 'a'), "RTSP/1.0 414 Request-URI Too Large\r\nCSeq: 0\r\n\r\n",
         true},
        {"OPTIONS * RTSP/1.0\r\nX-Long: " + std::string(9000, 'x'), "RTSP/1.0 400 Bad Request\r\nCSeq: 0\r\n\r\n",
         true},
        {"OPTIONS * RTSP/1.0\r\nCSeq: 99999999999999\r\n\r\n", "RTSP/1.0 400 Bad Request\r\nCSeq: 0\r\n\r\n", false},
    };
    for (const Case& c : cases) {
        RawClient client(port, nullptr);
        ASSERT_TRUE(client.connected);
        ::send(client.socket, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
        EXPECT_EQ(client.answer(), c.answer) << c.bytes.substr(0, 60);
        if (c.closes) {
            EXPECT_TRUE(client.closedByServer()) << c.bytes.substr(0, 60);
            continue;
        }
        client.sendRaw("OPTIONS * RTSP/1.0\r\nCSeq: 4\r\n\r\n");
        EXPECT_EQ(client.answer().rfind("RTSP/1.0 401 Unauthorized\r\nCSeq: 4\r\n", 0), 0u);
    }
}

TEST_F(RtspAbuseTest, WrongPasswordsEndTheConnectionAndMakeTheirAddressWait) {
    // A thousand wrong logins at once on one connection: five answers, then the end.
    RawClient guesser(port, nullptr, 0, "127.0.0.2");
    guesser.logIn("touch line 8");
    std::string requests;
    for (int i = 0; i < 1000; ++i)
        requests += guesser.withLogin("OPTIONS * RTSP/1.0\r\nCSeq: " + std::to_string(i + 2) + "\r\n\r\n");
    ::send(guesser.socket, requests.data(), requests.size(), MSG_NOSIGNAL);
    int answered = 0;
    while (guesser.answer().rfind("RTSP/1.0 401 Unauthorized\r\n", 0) == 0)
        answered += 1;
    EXPECT_EQ(answered, maxFailedLogins);

    // From that address, each further login waits its turn, longer every time.
    auto wrongLoginSeconds = [&] {
        RawClient again(port, nullptr, 0, "127.0.0.2");
        again.logIn("touch line 8");
        double start = nowMs();
        again.send("OPTIONS * RTSP/1.0\r\nCSeq: 2\r\n\r\n");
        EXPECT_EQ(again.answer().rfind("RTSP/1.0 401 Unauthorized\r\nCSeq: 2\r\n", 0), 0u);
        return (nowMs() - start) / 1000;
    };
    double first = wrongLoginSeconds();
    EXPECT_GT(first, 0.5);

    // Meanwhile a receiver with the right password from another address is not held up.
    std::atomic<bool> guessAnswered{false};
    double second = 0;
    std::thread guessing([&] {
        second = wrongLoginSeconds();
        guessAnswered = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    RawClient receiver(port);
    receiver.play("RTP/AVP/TCP;unicast;interleaved=0-1");
    EXPECT_TRUE(receiver.readFrames(5));
    EXPECT_FALSE(guessAnswered.load()) << "the right password waited for the wrong one's turn";
    guessing.join();
    EXPECT_GT(second, first);
}

TEST_F(RtspAbuseTest, TheRightPasswordIsLetInFromAnAddressThatGuesses) {
    // Eight connections of one address send wrong passwords, as a mis-set
    // player would, or an attacker behind the receivers' NAT.
    test::CapturedLog log;
    Abusers abusers(port);
    abusers.wrongLogins(8 * 200, "127.0.0.3");
    ASSERT_TRUE(eventually([&] { return abusers.wrongSent.load() == 8 * 200; }, 10));
    std::this_thread::sleep_for(std::chrono::seconds(2));

    // A wrong password from there waits for its answer; the right one does not.
    std::atomic<bool> guessAnswered{false};
    std::thread guessing([&] {
        RawClient guess(port, "touch line 8", 0, "127.0.0.3");
        guess.send("OPTIONS * RTSP/1.0\r\nCSeq: 2\r\n\r\n");
        guessAnswered = !guess.answer().empty();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int i = 0; i < 3; ++i) {
        RawClient receiver(port, testPassword, 0, "127.0.0.3");
        receiver.play("RTP/AVP/TCP;unicast;interleaved=0-1");
        EXPECT_TRUE(receiver.readFrames(5)) << i;
    }
    EXPECT_FALSE(guessAnswered.load()) << "the wrong password was answered as soon as the right one";
    guessing.join();
    // Each connection still ends after its five wrong passwords.
    EXPECT_LE(abusers.wrongAnswered.load(), 8 * maxFailedLogins);
    // The log names the first few and then every doubling, not each one.
    std::string text = log.text();
    EXPECT_NE(text.find("refused a login from 127.0.0.3 for OPTIONS * (8 wrong passwords from that address so far)."),
              std::string::npos)
        << text;
    size_t lines = 0;
    for (size_t at = 0; (at = text.find("refused a login", at)) != std::string::npos; ++at)
        lines += 1;
    EXPECT_LE(lines, 8u);
}

TEST_F(RtspAbuseTest, AnAddressThatGuessesHasAFewGuessesASecondAndItsReceiversStillGetIn) {
    // Four threads guess from the address the receivers below come from too.
    Abusers abusers(port);
    abusers.guessing(4, "127.0.0.1");
    std::this_thread::sleep_for(std::chrono::seconds(5));
    int guessed = abusers.guesses.load();
    std::printf("%d guesses checked in 5 s from 4 threads of one address\n", guessed);
    // A few at once, then about one a second.
    EXPECT_LE(guessed, 20);

    // While the guessing goes on, players with the right password from the same
    // address get in, waiting at most for their turn of a challenge.
    std::string plainUrl = "rtsp://127.0.0.1:" + std::to_string(port) + "/live";
    struct Case {
        const char* player;
        std::vector<std::string> command; // the player, then its output file's option
        bool rawPictures;                 // writes NV12 pictures; else H.264
    } cases[] = {
        {"ffmpeg", test::ffmpegReader(url(), 1, "", {"-rtsp_transport", "tcp"}), true},
        {"GStreamer",
         {"gst-launch-1.0", "-q", "rtspsrc", "location=" + plainUrl, "user-id=verdanta",
          std::string("user-pw=") + testPassword, "protocols=tcp", "latency=0", "!", "rtph264depay", "!",
          "video/x-h264,stream-format=byte-stream", "!", "identity", "eos-after=10", "!", "filesink", "location="},
         false},
    };
    for (const Case& c : cases) {
        test::TempFile file(c.rawPictures ? ".yuv" : ".h264"), decoded(".yuv");
        std::vector<std::string> command = c.command;
        command.back() += file.path;
        int before = abusers.guesses.load();
        double start = nowMs();
        test::Process player(command);
        int exit = player.wait(30);
        double seconds = (nowMs() - start) / 1000;
        ASSERT_EQ(exit, 0) << c.player << "\n" << player.output();
        std::string pictures = file.path;
        if (!c.rawPictures) {
            test::Process decoder(test::ffmpegReader(file.path, 1, decoded.path, {"-f", "h264"}));
            ASSERT_EQ(decoder.wait(60), 0) << decoder.output();
            pictures = decoded.path;
        }
        EXPECT_EQ(test::readRawFrames(pictures, 320, 180).size(), 1u) << c.player;
        std::printf("%s with the right password had its first picture after %.2f s, from an address that guessed "
                    "%d times meanwhile\n",
                    c.player, seconds, abusers.guesses.load() - before);
    }
}

TEST_F(RtspAbuseTest, AReceiverFarAwayGetsInWhileAnotherAddressHoldsEveryPlace) {
    // Connections from one address that ask and stay, many more than there
    // are places, replacing each other thousands of times a second.
    Abusers abusers(port);
    abusers.asking(8, 64);
    ASSERT_TRUE(eventually([&] { return abusers.churned.load() > 2000; }, 10));
    for (int i = 0; i < 3; ++i) {
        RawClient far(port, nullptr, 0, "127.0.0.5");
        far.logIn(testPassword);
        // Its answers take as long as those of a receiver across a city.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        far.play("RTP/AVP/TCP;unicast;interleaved=0-1");
        EXPECT_TRUE(far.readFrames(5)) << i;
    }
    std::printf("%d connections asked and stayed\n", abusers.churned.load());
}

TEST_F(RtspAbuseTest, AnFfmpegReceiverGetsPicturesDuringAConnectionFlood) {
    double alone = ffmpegReceives();
    std::printf("a new ffmpeg receiver had 5 pictures after %.2f s without a flood\n", alone);
    for (int threads : {4, 8}) {
        Abusers abusers(port);
        abusers.asking(threads);
        ASSERT_TRUE(eventually([&] { return abusers.churned.load() > 1000; }, 10));
        int before = abusers.churned.load();
        double seconds = ffmpegReceives();
        EXPECT_GE(seconds, 0) << threads;
        std::printf("a new ffmpeg receiver had 5 pictures after %.2f s while %d threads connected and asked, %d "
                    "times meanwhile\n",
                    seconds, threads, abusers.churned.load() - before);
    }
}

TEST_F(RtspAbuseTest, ConnectionsThatCloseGiveTheirPlaceBackAtOnce) {
    PlayingReceiver playing(port);
    int served = 0, tried = 0;
    {
        Abusers abusers(port);
        abusers.churn(4);
        ASSERT_TRUE(eventually([&] { return abusers.churned.load() > 2000; }, 10));
        for (double end = nowMs() + 3000; nowMs() < end; ++tried) {
            RawClient visitor(port, nullptr);
            visitor.sendRaw("OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n\r\n");
            served += visitor.answer().rfind("RTSP/1.0 401 Unauthorized\r\nCSeq: 1\r\n", 0) == 0 ? 1 : 0;
        }
        std::printf("%d connect-and-close connections; %d of %d visitors were answered\n", abusers.churned.load(),
                    served, tried);
    }
    EXPECT_EQ(served, tried);
    EXPECT_FALSE(playing.ended.load());
}

TEST_F(RtspAbuseTest, ANewReceiverGetsItsStreamWhileEveryKindOfAbuseGoesOn) {
    // ffmpeg itself takes about a second to start and fill its decoder; that
    // part is measured first, without abuse.
    double alone = ffmpegReceives();
    std::printf("a new ffmpeg receiver had 5 pictures after %.2f s without abuse\n", alone);
    PlayingReceiver playing(port);
    Abusers abusers(port);
    abusers.silent(20);
    abusers.oneByteAtATime(16);
    abusers.churn(4);
    abusers.wrongLogins(1000, "127.0.0.2");
    ASSERT_TRUE(eventually([&] { return abusers.wrongSent.load() == 1000 && abusers.churned.load() > 1000; }, 10));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    for (int i = 0; i < 3; ++i) {
        // The server's own share: from connecting to the first RTP frame.
        double start = nowMs();
        RawClient newcomer(port);
        newcomer.play("RTP/AVP/TCP;unicast;interleaved=0-1");
        EXPECT_TRUE(newcomer.readFrames(1));
        std::printf("a new receiver had its first RTP frame after %.3f s\n", (nowMs() - start) / 1000);
        double seconds = ffmpegReceives();
        std::printf("a new ffmpeg receiver had 5 pictures after %.2f s\n", seconds);
        EXPECT_GE(seconds, 0);
        EXPECT_LT(seconds, std::max(2.0, alone + 1));
    }
    size_t before = playing.count.load();
    EXPECT_TRUE(eventually([&] { return playing.count.load() > before + 10; }, 5));
    EXPECT_FALSE(playing.ended.load());
    EXPECT_LT(playing.longestGapMs.load(), 1000);
    EXPECT_LT(abusers.wrongAnswered.load(), 50);
    std::printf("churned %d, abusers reconnected %d times, %d of %d wrong logins answered, longest gap %.0f ms\n",
                abusers.churned.load(), abusers.reopened.load(), abusers.wrongAnswered.load(), abusers.wrongSent.load(),
                playing.longestGapMs.load());
}

TEST_F(RtspAbuseTest, ConnectionsThatDoNotPlayAreClosedInTimeAndPlayersNever) {
    PlayingReceiver playing(port);
    double start = nowMs();
    int silent = connectTo(port);
    RawClient loggedIn(port); // logs in, then waits without playing
    loggedIn.send("DESCRIBE rtsp://127.0.0.1/live RTSP/1.0\r\nCSeq: 2\r\n\r\n");
    EXPECT_EQ(loggedIn.answer().rfind("RTSP/1.0 200 OK\r\n", 0), 0u);
    // A request that takes a byte every half second never ends in time.
    std::atomic<double> slowClosedAt{0};
    std::thread slow([&] {
        int fd = connectTo(port);
        const std::string request = "OPTIONS * RTSP/1.0\r\nCSeq: 1\r\nX-Slow: " + std::string(100, 'a') + "\r\n\r\n";
        for (char byte : request) {
            if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1)
                break;
            pollfd waiting{fd, POLLIN, 0};
            if (poll(&waiting, 1, 500) > 0)
                break;
        }
        slowClosedAt = (nowMs() - start) / 1000;
        close(fd);
    });
    EXPECT_TRUE(closedWithin(silent, 40));
    double silentClosedAt = (nowMs() - start) / 1000;
    EXPECT_TRUE(closedWithin(loggedIn.socket, 5));
    slow.join();
    std::printf("closed after %.1f s (slow request) and %.1f s (never played)\n", slowClosedAt.load(), silentClosedAt);
    EXPECT_GT(slowClosedAt.load(), 9.5);
    EXPECT_LT(slowClosedAt.load(), 15);
    EXPECT_GT(silentClosedAt, 29.5);
    EXPECT_FALSE(playing.ended.load());
    size_t before = playing.count.load();
    EXPECT_TRUE(eventually([&] { return playing.count.load() > before + 10; }, 5));
    close(silent);
}

} // namespace
} // namespace vdt
