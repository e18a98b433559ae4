// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// A receiver written by hand for the RTSP server's tests, to send exactly the
// bytes a test needs.
#pragma once

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "outputs/rtsp_session.h"

namespace vdt::test {

constexpr const char* testPassword = "touch line 7";
constexpr const char* testPasswordInUrl = "touch%20line%207";

// A receiver written by hand, to send exactly the bytes a test needs. Given a
// password it logs in first and signs every request it sends.
class RawClient {
public:
    // `from` is the loopback address the connection comes from.
    explicit RawClient(int port, const char* password = testPassword, int receiveBuffer = 0,
                       const char* from = nullptr) {
        socket = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0)
            setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        if (from) {
            sockaddr_in source{};
            source.sin_family = AF_INET;
            inet_pton(AF_INET, from, &source.sin_addr);
            bind(socket, reinterpret_cast<sockaddr*>(&source), sizeof source);
        }
        timeval timeout{10, 0};
        setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(port));
        connected = ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (connected && password)
            logIn(password);
    }
    ~RawClient() { close(socket); }

    // Takes the connection's challenge from the answer to an unsigned request.
    void logIn(const std::string& password) {
        sendRaw("OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n\r\n");
        std::string challenge = findHeader(answer(), "WWW-Authenticate");
        size_t at = challenge.find("nonce=\"");
        ASSERT_NE(at, std::string::npos) << challenge;
        nonce = challenge.substr(at + 7, challenge.find('"', at + 7) - at - 7);
        passwordDigest = md5Hex(std::string("verdanta:Verdanta:") + password);
    }

    // The request with an Authorization line after its request line.
    std::string withLogin(const std::string& request) const {
        size_t space = request.find(' ');
        std::string method = request.substr(0, space);
        std::string url = request.substr(space + 1, request.find(' ', space + 1) - space - 1);
        std::string response = md5Hex(passwordDigest + ":" + nonce + ":" + md5Hex(method + ":" + url));
        size_t line = request.find("\r\n") + 2;
        return request.substr(0, line) + "Authorization: Digest username=\"verdanta\", realm=\"Verdanta\", nonce=\"" +
               nonce + "\", uri=\"" + url + "\", response=\"" + response + "\"\r\n" + request.substr(line);
    }

    void sendRaw(const std::string& text) {
        ASSERT_EQ(::send(socket, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
    }
    void send(const std::string& request) { sendRaw(nonce.empty() ? request : withLogin(request)); }

    // The next RTSP answer, with its body; interleaved frames before it are kept.
    std::string answer() {
        for (;;) {
            if (!buffer.empty() && buffer[0] == '$') {
                if (!takeInterleaved())
                    return "";
                continue;
            }
            size_t end = buffer.find("\r\n\r\n");
            if (end != std::string::npos) {
                size_t length = size_t(std::atoi(findHeader(buffer.substr(0, end + 2), "Content-Length").c_str()));
                if (buffer.size() >= end + 4 + length) {
                    std::string text = buffer.substr(0, end + 4 + length);
                    buffer.erase(0, text.size());
                    return text;
                }
            }
            if (!receive())
                return "";
        }
    }

    // Reads interleaved frames until `count` have come; false when the connection ends first.
    bool readFrames(size_t count) {
        while (frames.size() < count) {
            if (!buffer.empty() && buffer[0] != '$')
                return false;
            if (!takeInterleaved())
                return false;
        }
        return true;
    }

    // True when the server closed the connection.
    bool closedByServer() {
        char byte;
        return recv(socket, &byte, 1, 0) == 0;
    }

    std::string play(const std::string& transport) {
        send("SETUP rtsp://127.0.0.1/live/track0 RTSP/1.0\r\nCSeq: 3\r\nTransport: " + transport + "\r\n\r\n");
        std::string setup = answer();
        send("PLAY rtsp://127.0.0.1/live/ RTSP/1.0\r\nCSeq: 4\r\n\r\n");
        EXPECT_EQ(answer().rfind("RTSP/1.0 200 OK\r\nCSeq: 4\r\n", 0), 0u);
        return setup;
    }

    int socket = -1;
    bool connected = false;
    std::string nonce, passwordDigest;
    std::string buffer;
    std::vector<std::pair<int, std::vector<uint8_t>>> frames; // channel, RTP packet

private:
    bool receive() {
        char data[65536];
        ssize_t count = recv(socket, data, sizeof data, 0);
        if (count <= 0)
            return false;
        buffer.append(data, size_t(count));
        return true;
    }
    bool takeInterleaved() {
        while (buffer.size() < 4 || buffer.size() < 4 + (size_t(uint8_t(buffer[2])) << 8 | uint8_t(buffer[3])))
            if (!receive())
                return false;
        size_t length = size_t(uint8_t(buffer[2])) << 8 | uint8_t(buffer[3]);
        frames.push_back(
            {uint8_t(buffer[1]), std::vector<uint8_t>(buffer.begin() + 4, buffer.begin() + 4 + long(length))});
        buffer.erase(0, 4 + length);
        return true;
    }
};

} // namespace vdt::test
