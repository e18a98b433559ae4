// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The remote control's server alone, with real clients on loopback: what it
// decides on a request's header before any body, the WebSocket's origins and
// pings, and its connections when many stay idle or descriptors run out.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "remote/remote_request.h"
#include "remote/remote_server.h"

using namespace vdt;
namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Json = nlohmann::json;

namespace {

// A raw connection from a loopback address of its own choice, for requests
// written by hand and for connections that only sit there.
class RawClient {
public:
    // Connects at once to a port other than 0; with 0 it waits for connect().
    RawClient(int port, const char* from = "127.0.0.1") : socket(io) {
        socket.open(tcp::v4());
        socket.bind(tcp::endpoint(net::ip::make_address(from), 0));
        if (port)
            connect(port);
    }

    void connect(int port) {
        socket.connect(tcp::endpoint(net::ip::address_v4::loopback(), static_cast<unsigned short>(port)));
    }

    void send(const std::string& bytes) { net::write(socket, net::buffer(bytes)); }

    // The answer's head and what came with it within `seconds`; empty when
    // the server closed first or nothing came.
    std::string answer(double seconds = 5) {
        std::string got;
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        socket.non_blocking(true);
        char bytes[4096];
        while (std::chrono::steady_clock::now() < until && got.find("\r\n\r\n") == std::string::npos) {
            beast::error_code ec;
            size_t n = socket.read_some(net::buffer(bytes), ec);
            if (ec == net::error::would_block) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            if (ec)
                break;
            got.append(bytes, n);
        }
        return got;
    }

    // Whether the server closed the connection within `seconds`.
    bool closedWithin(double seconds) {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        socket.non_blocking(true);
        char byte;
        while (std::chrono::steady_clock::now() < until) {
            beast::error_code ec;
            socket.read_some(net::buffer(&byte, 1), ec);
            if (ec && ec != net::error::would_block)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

private:
    net::io_context io;
    tcp::socket socket;
};

bool waitFor(const std::function<bool()>& done, double seconds = 5) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return done();
}

// --- Bodies and the key --------------------------------------------------

std::string nested(size_t depth) {
    return "{\"look\": " + std::string(depth, '[') + std::string(depth, ']') + "}";
}

TEST(RemoteBody, IsReadAsAnObjectOfLimitedDepth) {
    struct Case {
        std::string text;
        const char* says; // "" when taken
    };
    const Case cases[] = {
        {"", ""},
        {R"({"look": {"strength": 0.5}})", ""},
        {nested(remoteBodyDepth - 1), ""},
        {nested(remoteBodyDepth), "nests deeper than 16 levels"},
        {nested(150'000), "nests deeper than 16 levels"},               // once past the copy's stack
        {"{\"a\": " + std::string(150'000, '[') + "1", "nests deeper"}, // unfinished, too
        {"[1, 2]", "must be a JSON object"},
        {"{not json", "not valid JSON"},
    };
    for (const Case& c : cases) {
        Json body;
        std::optional<RemoteAnswer> refusal = readRemoteBody(c.text, body);
        std::string what = c.text.substr(0, 40);
        if (*c.says == 0) {
            EXPECT_FALSE(refusal) << what << ": " << refusal->body.dump();
            EXPECT_TRUE(body.is_object()) << what;
        } else {
            ASSERT_TRUE(refusal) << what;
            EXPECT_EQ(refusal->status, 400);
            EXPECT_NE(refusal->body["error"].get<std::string>().find(c.says), std::string::npos)
                << what << ": " << refusal->body.dump();
        }
    }
}

// On the network a request without the right key is refused on its header:
// its body is never waited for, so a flood of large bodies costs no memory.
TEST(RemoteKeyFirst, RefusesOnTheHeaderWithoutWaitingForTheBody) {
    const std::string key = newAccessKey();
    RemoteServer server(0, RemoteReach::Network, key);
    struct Case {
        const char* authorization;
        const char* target;
        int status;
    };
    const Case cases[] = {
        {"", "/api/off-air", 401},
        {"Bearer 0123", "/api/scoreboard", 401},
        {"Basic abc", "/api/setup/save", 401},
        {"", "/api/nothing", 404},
    };
    for (const Case& c : cases) {
        RawClient client(server.port());
        std::string method = std::string(c.target) == "/api/scoreboard" ? "PATCH" : "POST";
        std::string head =
            method + " " + c.target + " HTTP/1.1\r\nHost: 192.0.2.1\r\nContent-Type: application/json\r\n";
        if (*c.authorization)
            head += std::string("Authorization: ") + c.authorization + "\r\n";
        client.send(head + "Content-Length: " + std::to_string(remoteBodyLimit - 1) + "\r\n\r\n{");
        std::string answer = client.answer(5);
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 " + std::to_string(c.status))) << c.target << ": " << answer;
        EXPECT_NE(answer.find("Connection: close"), std::string::npos) << "the unread body ends the connection";
    }
    // With the key the body is read and the request answered.
    RawClient login(server.port());
    std::string body = Json{{"key", key}}.dump();
    login.send("POST /api/login HTTP/1.1\r\nHost: 192.0.2.1\r\nContent-Type: application/json\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_TRUE(login.answer().starts_with("HTTP/1.1 200"));
}

// --- The WebSocket -------------------------------------------------------

struct EventsClient {
    net::io_context io;
    websocket::stream<beast::tcp_stream> ws{io};
    beast::error_code failure;

    EventsClient(int port, const std::string& origin, const std::string& host) {
        beast::get_lowest_layer(ws).connect(
            tcp::endpoint(net::ip::address_v4::loopback(), static_cast<unsigned short>(port)));
        beast::get_lowest_layer(ws).expires_after(std::chrono::seconds(10));
        ws.set_option(websocket::stream_base::decorator([origin](websocket::request_type& request) {
            if (!origin.empty())
                request.set(http::field::origin, origin);
        }));
        ws.handshake(host, "/api/events", failure);
        beast::get_lowest_layer(ws).expires_never();
    }
};

TEST(RemoteEvents, TakeOnlyTheProgramsOwnOriginOrNone) {
    RemoteServer server(0, RemoteReach::ThisComputer, "");
    std::string port = std::to_string(server.port());
    struct Case {
        std::string origin, host;
        bool taken;
    };
    const Case cases[] = {
        {"", "127.0.0.1:" + port, true},
        {"http://127.0.0.1:" + port, "127.0.0.1:" + port, true},
        {"http://localhost:" + port, "localhost:" + port, true},
        {"http://evil.example", "127.0.0.1:" + port, false},
        {"null", "127.0.0.1:" + port, false},
        {"http://127.0.0.1:" + port + ".evil.example", "127.0.0.1:" + port, false},
        {"http://localhost:" + port, "127.0.0.1:" + port, false},
        {"https://127.0.0.1:" + port, "127.0.0.1:" + port, false},
    };
    for (const Case& c : cases) {
        EventsClient client(server.port(), c.origin, c.host);
        EXPECT_EQ(!client.failure, c.taken) << "Origin \"" << c.origin << "\": " << client.failure.message();
        if (!client.failure) {
            beast::flat_buffer first;
            client.ws.read(first);
            EXPECT_NE(beast::buffers_to_string(first.data()).find("\"type\":\"change\""), std::string::npos);
        }
    }
}

// A client that only listens and never pings stays, since the server pings
// it; the events go on arriving long after its silence limit.
TEST(RemoteEvents, AListenOnlyClientIsPingedAndStays) {
    RemoteLimits limits;
    limits.eventSilence = std::chrono::milliseconds(1500);
    RemoteServer server(0, RemoteReach::ThisComputer, "", limits);
    EventsClient client(server.port(), "", "127.0.0.1:" + std::to_string(server.port()));
    ASSERT_FALSE(client.failure) << client.failure.message();
    int pings = 0;
    client.ws.control_callback([&pings](websocket::frame_type kind, beast::string_view) {
        pings += kind == websocket::frame_type::ping ? 1 : 0;
    });
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int messages = 0;
    beast::error_code ec;
    while (!ec && std::chrono::steady_clock::now() < until) {
        beast::flat_buffer buffer;
        beast::get_lowest_layer(client.ws).expires_after(std::chrono::seconds(3));
        client.ws.read(buffer, ec); // answers the server's pings as it reads
        messages += ec ? 0 : 1;
    }
    EXPECT_FALSE(ec) << "dropped after " << messages << " messages: " << ec.message();
    EXPECT_GE(pings, 1);
    EXPECT_EQ(server.eventClients(), 1u);
}

// --- Connections ---------------------------------------------------------

std::string statusRequest() {
    return "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

// A new connection beyond a limit closes the oldest one waiting for a
// request, of its own address when that address is at its limit; busy
// connections (WebSocket clients) are never closed, and when nothing waits the
// newcomer is told so.
TEST(RemoteConnections, ANewcomerBeyondALimitClosesTheOldestWaiting) {
    struct Case {
        const char* what;
        size_t connections, perAddress;
        std::vector<const char*> idle; // connected in this order, each waiting for a request
        int events;                    // WebSocket clients after those
        const char* from;              // the newcomer's address
        int closed;                    // which idle one goes, -1 none
        const char* answer;            // the newcomer's status line
    };
    const Case cases[] = {
        {"its own address at the limit",
         8,
         2,
         {"127.0.0.2", "127.0.0.3", "127.0.0.2"},
         0,
         "127.0.0.2",
         0,
         "HTTP/1.1 200"},
        {"all at the limit", 3, 3, {"127.0.0.2", "127.0.0.3", "127.0.0.3"}, 0, "127.0.0.4", 0, "HTTP/1.1 200"},
        {"under both limits", 8, 8, {"127.0.0.2", "127.0.0.3"}, 0, "127.0.0.2", -1, "HTTP/1.1 200"},
        {"none waiting", 2, 2, {}, 2, "127.0.0.1", -1, "HTTP/1.1 503"},
    };
    for (const Case& c : cases) {
        RemoteLimits limits;
        limits.connections = c.connections;
        limits.perAddress = c.perAddress;
        RemoteServer server(0, RemoteReach::ThisComputer, "", limits);
        std::vector<std::unique_ptr<RawClient>> idle;
        for (const char* from : c.idle) {
            idle.push_back(std::make_unique<RawClient>(server.port(), from));
            // In order: each is counted before the next comes.
            ASSERT_TRUE(waitFor([&] { return server.connections() == idle.size(); })) << c.what;
        }
        std::vector<std::unique_ptr<EventsClient>> events;
        for (int i = 0; i < c.events; i++) {
            events.push_back(
                std::make_unique<EventsClient>(server.port(), "", "127.0.0.1:" + std::to_string(server.port())));
            ASSERT_FALSE(events.back()->failure) << c.what;
        }
        RawClient newcomer(server.port(), c.from);
        newcomer.send(statusRequest());
        std::string answer = newcomer.answer();
        EXPECT_TRUE(answer.starts_with(c.answer)) << c.what << ": " << answer;
        for (size_t i = 0; i < idle.size(); i++)
            EXPECT_EQ(idle[i]->closedWithin(i == size_t(c.closed) ? 2 : 0.05), i == size_t(c.closed))
                << c.what << ": idle connection " << i;
        EXPECT_LE(server.connections(), c.connections) << c.what;
        EXPECT_EQ(server.eventClients(), size_t(c.events)) << c.what;
    }
}

// Idle connections held by another process, so that only the server's side
// counts against this process's descriptors.
class IdleHolder {
public:
    IdleHolder(int count) {
        if (pipe(toChild) != 0 || pipe(fromChild) != 0)
            throw std::runtime_error("pipe");
        child = fork();
        if (child == 0)
            hold(count);
        close(toChild[0]);
        close(fromChild[1]);
    }
    ~IdleHolder() {
        close(toChild[1]); // the child lets go
        close(fromChild[0]);
        int status = 0;
        waitpid(child, &status, 0);
    }

    // Gives the port; true once every connection is made.
    bool connect(int port) {
        if (write(toChild[1], &port, sizeof port) != sizeof port)
            return false;
        char done = 0;
        return read(fromChild[0], &done, 1) == 1 && done == 'y';
    }

private:
    [[noreturn]] void hold(int count) {
        close(toChild[1]);
        close(fromChild[0]);
        rlimit most{};
        getrlimit(RLIMIT_NOFILE, &most);
        most.rlim_cur = most.rlim_max;
        setrlimit(RLIMIT_NOFILE, &most);
        int port = 0;
        if (read(toChild[0], &port, sizeof port) != sizeof port)
            _exit(1);
        net::io_context io;
        std::vector<tcp::socket> sockets;
        beast::error_code ec;
        for (int i = 0; i < count && !ec; i++) {
            sockets.emplace_back(io);
            sockets.back().connect(tcp::endpoint(net::ip::address_v4::loopback(), static_cast<unsigned short>(port)),
                                   ec);
        }
        char done = ec ? 'n' : 'y';
        if (write(fromChild[1], &done, 1) != 1)
            _exit(1);
        char ignored;
        while (read(toChild[0], &ignored, 1) > 0) {
        }
        _exit(0);
    }

    int toChild[2] = {-1, -1}, fromChild[2] = {-1, -1};
    pid_t child = -1;
};

size_t openDescriptors() {
    return size_t(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

// 1100 idle connections with the desktop's usual limit of 1024 descriptors,
// and with a limit the server's own cap would pass: a real client still gets
// its answer, and the server keeps no more connections than it may.
TEST(RemoteConnections, ARealClientGetsInPastIdleConnectionsAndRunningOutOfDescriptors) {
    rlimit before{};
    getrlimit(RLIMIT_NOFILE, &before);
    struct Case {
        const char* what;
        rlim_t limit;
    };
    const Case cases[] = {
        {"1024 descriptors", 1024},
        {"the descriptors run out first", rlim_t(openDescriptors() + 40)},
    };
    for (const Case& c : cases) {
        if (before.rlim_max < c.limit)
            GTEST_SKIP() << "the hard limit of descriptors is " << before.rlim_max;
        IdleHolder holder(1100);
        rlimit limit = before;
        limit.rlim_cur = c.limit;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
        {
            RemoteServer server(0, RemoteReach::ThisComputer, "");
            server.publish(Json::object(), Json{{"onAir", true}});
            // The client's own descriptor is had before the server takes the rest.
            RawClient client(0);
            ASSERT_TRUE(holder.connect(server.port())) << c.what;
            auto start = std::chrono::steady_clock::now();
            client.connect(server.port());
            client.send(statusRequest());
            std::string answer = client.answer(10);
            double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << c.what << ": " << answer;
            EXPECT_NE(answer.find("{\"onAir\":true}"), std::string::npos) << c.what << ": " << answer;
            EXPECT_LE(server.connections(), RemoteLimits{}.connections) << c.what;
            std::printf("%s: /api/status answered in %.0f ms past 1100 idle connections\n", c.what, ms);
        }
        setrlimit(RLIMIT_NOFILE, &before);
    }
}

} // namespace
