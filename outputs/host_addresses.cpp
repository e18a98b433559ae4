// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// This computer's addresses, for the Output panel's RTSP and SRT addresses. With
// rtsp_server.cpp, the only file here that uses sockets.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "outputs/output.h"

namespace vdt {

std::vector<std::string> listHostAddresses() {
    std::vector<std::string> found, loopback;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return found;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !(entry->ifa_flags & IFF_UP))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        auto* address = reinterpret_cast<sockaddr_in*>(entry->ifa_addr);
        if (!inet_ntop(AF_INET, &address->sin_addr, text, sizeof text))
            continue;
        (entry->ifa_flags & IFF_LOOPBACK ? loopback : found).push_back(text);
    }
    freeifaddrs(list);
    found.insert(found.end(), loopback.begin(), loopback.end());
    return found;
}

std::future<std::vector<std::string>> startHostAddressTask() {
    return std::async(std::launch::async, listHostAddresses);
}

} // namespace vdt
