// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Helpers every test folder may use: polling with an upper bound and free
// loopback ports.
#pragma once

#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "frame/frame.h"

namespace vdt::test {

// Polls `condition` every 20 ms for up to `seconds`; whether it held.
inline bool eventually(const std::function<bool()>& condition, double seconds) {
    double end = nowMs() + seconds * 1000;
    while (!condition()) {
        if (nowMs() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Binds the socket `fd` to a port of the loopback address that nobody uses; the port.
// A suite that leaves thousands of connections closing can run the free ports
// out for a moment: it tries again for up to 2 s rather than hand out port 0.
inline int bindToFreeLoopbackPort(int fd) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int attempt = 0; bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0; ++attempt) {
        if (attempt == 100)
            throw std::runtime_error("No free port on the loopback address came within 2 seconds.");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// A port nobody uses now, TCP or UDP.
inline int freePort(bool udp) {
    int fd = socket(AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM, 0);
    int port = bindToFreeLoopbackPort(fd);
    close(fd);
    return port;
}

} // namespace vdt::test
