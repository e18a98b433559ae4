// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// A plain HTTP/1.1 client over Boost.Beast for the remote control's tests:
// one request a connection, to 127.0.0.1.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include "frame/frame.h"

namespace vdt {

struct HttpAnswer {
    int status = 0; // 0 when the connection failed
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    double ms = 0;     // the round trip
    double doneMs = 0; // when the answer was in, on the steady clock

    nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
    std::string header(const std::string& name) const {
        for (auto& [key, value] : headers)
            if (key == name)
                return value;
        return {};
    }
};

struct HttpRequest {
    std::string method = "GET";
    std::string target = "/";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers; // besides Host and Content-Type
    bool json = true; // sent as application/json when it has a method with a body
    std::string host; // "127.0.0.1:PORT" unless given
};

inline HttpAnswer httpCall(int port, const HttpRequest& request) {
    namespace beast = boost::beast;
    namespace http = beast::http;
    using tcp = boost::asio::ip::tcp;
    HttpAnswer answer;
    auto start = std::chrono::steady_clock::now();
    try {
        boost::asio::io_context io;
        beast::tcp_stream stream(io);
        stream.expires_after(std::chrono::seconds(30));
        stream.connect(tcp::endpoint(boost::asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)));
        http::request<http::string_body> out(http::string_to_verb(request.method), request.target, 11);
        out.set(http::field::host, request.host.empty() ? "127.0.0.1:" + std::to_string(port) : request.host);
        if (request.json && request.method != "GET")
            out.set(http::field::content_type, "application/json");
        for (auto& [name, value] : request.headers)
            out.set(name, value);
        out.body() = request.body;
        out.keep_alive(false);
        out.prepare_payload();
        http::write(stream, out);
        beast::flat_buffer buffer;
        http::response_parser<http::string_body> parser;
        parser.body_limit(64 << 20);
        http::read(stream, buffer, parser);
        auto& in = parser.get();
        answer.status = int(in.result_int());
        answer.body = in.body();
        for (auto& field : in)
            answer.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    } catch (const std::exception&) {
        answer.status = 0;
    }
    answer.doneMs = nowMs();
    answer.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return answer;
}

} // namespace vdt
