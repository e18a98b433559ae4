// Map: keys and errors; the shared state between the server's threads and the
// operator's; the routes; the HTTP session (reading, access, answering); the
// event session (the WebSocket); the listener and the threads' owner.
#include "remote/remote_server.h"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "frame/log.h"

namespace vdt {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Json = nlohmann::json;

RemoteAnswer remoteError(int status, const std::string& text) {
    return {status, Json{{"error", text}}};
}

std::string newAccessKey() {
    unsigned char bytes[32];
    size_t have = 0;
    while (have < sizeof bytes) {
        ssize_t got = getrandom(bytes + have, sizeof bytes - have, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            logLine("remote", std::string("getrandom: ") + std::strerror(errno));
            throw std::runtime_error("The system gave no random numbers for the access key.");
        }
        have += size_t(got);
    }
    static const char digits[] = "0123456789abcdef";
    std::string key;
    for (unsigned char byte : bytes) {
        key += digits[byte >> 4];
        key += digits[byte & 15];
    }
    return key;
}

bool sameKey(const std::string& given, const std::string& key) {
    // Every byte of the key is looked at whatever the given text is.
    unsigned difference = given.size() == key.size() ? 0 : 1;
    for (size_t i = 0; i < key.size(); i++) {
        unsigned char a = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        difference |= a ^ static_cast<unsigned char>(key[i]);
    }
    return difference == 0 && !key.empty();
}

namespace {

std::string dumped(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

class EventSession;

} // namespace

struct RemoteServer::Shared {
    // Fixed once the server runs.
    int port = 0;
    RemoteReach reach = RemoteReach::ThisComputer;
    std::string key;

    std::mutex mutex;
    std::vector<RemoteCommand> commands;                  // under mutex
    Json state = Json::object(), status = Json::object(); // under mutex
    std::string stateText;                                // under mutex: the state last sent
    std::vector<std::weak_ptr<EventSession>> events;      // under mutex
    std::set<std::string> logins;                         // under mutex: the page's cookies
    std::atomic<uint64_t> wrongKeys{0};

    void broadcast(const std::string& text);
};

namespace {

const char* const sessionCookie = "verdanta_session";
const char* const keyNeeded = "This needs the access key that the Output panel of Verdanta shows.";

// --- The routes ---------------------------------------------------------

bool isNumber(std::string_view text) {
    return !text.empty() && text.size() <= 6 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The methods a path takes, "" for no such path.
std::string methodsOf(std::string_view path) {
    static const std::pair<const char*, const char*> fixed[] = {
        {"/", "GET"},
        {"/api/status", "GET"},
        {"/api/graphics", "GET, POST"},
        {"/api/scoreboard", "GET, PATCH"},
        {"/api/on-air", "POST"},
        {"/api/off-air", "POST"},
        {"/api/setup/open", "POST"},
        {"/api/setup/save", "POST"},
        {"/api/login", "POST"},
        {"/api/events", "GET"},
    };
    for (auto& [known, methods] : fixed)
        if (path == known)
            return methods;
    if (path.starts_with("/api/graphics/") && isNumber(path.substr(14)))
        return "PATCH";
    for (const char* output : {"srt", "rtsp", "ndi"})
        for (const char* step : {"start", "stop"})
            if (path == std::string("/api/outputs/") + output + "/" + step)
                return "POST";
    return "";
}

bool takes(const std::string& methods, std::string_view method) {
    size_t at = methods.find(method);
    return at != std::string::npos && (at + method.size() == methods.size() || methods[at + method.size()] == ',');
}

// Requests to the server on this computer must name it: a page elsewhere
// cannot reach it through a name that only points here.
bool namesThisComputer(std::string_view host) {
    for (std::string_view name : {"127.0.0.1", "localhost", "[::1]"})
        if (host == name || (host.starts_with(name) && host.size() > name.size() && host[name.size()] == ':'))
            return true;
    return false;
}

std::string cookieValue(std::string_view cookies, std::string_view name) {
    while (!cookies.empty()) {
        size_t end = cookies.find(';');
        std::string_view part = cookies.substr(0, end);
        while (!part.empty() && part.front() == ' ')
            part.remove_prefix(1);
        if (part.size() > name.size() && part.starts_with(name) && part[name.size()] == '=')
            return std::string(part.substr(name.size() + 1));
        if (end == std::string_view::npos)
            break;
        cookies.remove_prefix(end + 1);
    }
    return {};
}

std::string_view view(beast::string_view text) {
    return {text.data(), text.size()};
}

struct Reply {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

Reply jsonReply(const RemoteAnswer& answer) {
    return {answer.status, "application/json", dumped(answer.body), {}};
}

// --- The event session: one WebSocket client -----------------------------

class EventSession : public std::enable_shared_from_this<EventSession> {
public:
    EventSession(tcp::socket&& socket, std::shared_ptr<RemoteServer::Shared> shared)
        : ws(std::move(socket)), shared(std::move(shared)) {}

    void run(http::request<http::string_body> request) {
        ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        ws.read_message_max(64 * 1024);
        ws.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
            if (!ec)
                self->opened();
        });
    }

    // Any thread.
    void send(std::string text) {
        net::post(ws.get_executor(), [self = shared_from_this(), text = std::move(text)]() mutable {
            if (self->closing)
                return;
            if (self->queue.size() >= 64) { // a client this far behind is let go
                self->closing = true;
                self->ws.async_close(websocket::close_code::policy_error, [self](beast::error_code) {});
                return;
            }
            self->queue.push_back(std::move(text));
            if (self->queue.size() == 1)
                self->write();
        });
    }

private:
    void opened() {
        std::string status, state;
        {
            std::lock_guard lock(shared->mutex);
            shared->events.push_back(weak_from_this());
            status = dumped(Json{{"type", "status"}, {"status", shared->status}});
            state = dumped(Json{{"type", "change"}, {"state", shared->state}});
        }
        send(std::move(state));
        send(std::move(status));
        read();
    }

    void read() {
        ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec)
                return;                                // closed; the queue's handlers end with it
            self->buffer.consume(self->buffer.size()); // the client has nothing to say
            self->read();
        });
    }

    void write() {
        ws.text(true);
        ws.async_write(net::buffer(queue.front()), [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec)
                return;
            self->queue.pop_front();
            if (!self->queue.empty())
                self->write();
        });
    }

    websocket::stream<beast::tcp_stream> ws;
    std::shared_ptr<RemoteServer::Shared> shared;
    beast::flat_buffer buffer;
    std::deque<std::string> queue; // on the session's strand
    bool closing = false;          // on the session's strand
};

// --- The HTTP session: one connection ------------------------------------

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket&& socket, std::shared_ptr<RemoteServer::Shared> shared)
        : stream(std::move(socket)), shared(std::move(shared)) {}

    void start() {
        net::dispatch(stream.get_executor(), [self = shared_from_this()] { self->read(); });
    }

private:
    using Request = http::request<http::string_body>;

    void read() {
        parser.emplace();
        parser->body_limit(remoteBodyLimit);
        stream.expires_after(std::chrono::seconds(60));
        http::async_read(stream, buffer, *parser,
                         [self = shared_from_this()](beast::error_code ec, size_t) { self->onRead(ec); });
    }

    void onRead(beast::error_code ec) {
        if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == net::error::operation_aborted)
            return close();
        if (ec == http::error::body_limit)
            return send(jsonReply(remoteError(413, "The body is larger than 1 MiB.")), 11, false);
        if (ec && ec.category() == http::make_error_code(http::error::bad_target).category())
            return send(jsonReply(remoteError(400, "The request could not be read.")), 11, false);
        if (ec)
            return close();
        Request request = parser->release();
        handle(std::move(request));
    }

    void close() {
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }

    // After an answer that ends the connection early (a body too large), what
    // the client still sends is read and dropped for a while, so that closing
    // does not reset the connection before the client has read the answer.
    void drainAndClose() {
        close();
        stream.expires_after(std::chrono::seconds(5));
        drain(std::make_shared<std::vector<char>>(64 * 1024), 0);
    }

    void drain(std::shared_ptr<std::vector<char>> sink, size_t drained) {
        stream.async_read_some(net::buffer(*sink),
                               [self = shared_from_this(), sink, drained](beast::error_code ec, size_t got) {
                                   if (!ec && drained + got < 64 * remoteBodyLimit)
                                       self->drain(sink, drained + got);
                               });
    }

    enum class Access { Allowed, Missing, Wrong };

    Access accessOf(const Request& request) const {
        if (shared->reach == RemoteReach::ThisComputer)
            return Access::Allowed;
        std::string_view authorization = view(request[http::field::authorization]);
        if (!authorization.empty()) {
            if (authorization.starts_with("Bearer ") && sameKey(std::string(authorization.substr(7)), shared->key))
                return Access::Allowed;
            return Access::Wrong;
        }
        std::string login = cookieValue(view(request[http::field::cookie]), sessionCookie);
        if (login.empty())
            return Access::Missing;
        std::lock_guard lock(shared->mutex);
        bool known = false;
        for (const std::string& token : shared->logins)
            known |= sameKey(login, token);
        return known ? Access::Allowed : Access::Wrong;
    }

    // A wrong or missing key is answered after a second, so that keys cannot
    // be tried quickly.
    void refuse(const Request& request, bool wrong) {
        if (wrong)
            shared->wrongKeys++;
        auto timer = std::make_shared<net::steady_timer>(stream.get_executor(), std::chrono::seconds(1));
        unsigned version = request.version();
        bool keepAlive = request.keep_alive();
        timer->async_wait([self = shared_from_this(), timer, version, keepAlive](beast::error_code) {
            Reply reply = jsonReply(remoteError(401, keyNeeded));
            reply.headers.push_back({"WWW-Authenticate", "Bearer"});
            self->send(std::move(reply), version, keepAlive);
        });
    }

    void handle(Request request) {
        unsigned version = request.version();
        bool keepAlive = request.keep_alive();
        std::string_view target = view(request.target());
        std::string path(target.substr(0, target.find('?')));
        std::string method(request.method_string());

        if (shared->reach == RemoteReach::ThisComputer && !namesThisComputer(view(request[http::field::host])))
            return send(jsonReply(remoteError(403, "Only this computer may use the remote control. Choose \"Anyone "
                                                   "on the network\" in the Output panel to let others in.")),
                        version, false);
        std::string methods = methodsOf(path);
        if (methods.empty())
            return send(jsonReply(remoteError(404, "There is nothing at " + path + ".")), version, keepAlive);
        if (!takes(methods, method)) {
            Reply reply = jsonReply(remoteError(405, path + " takes " + methods + ", not " + method + "."));
            reply.headers.push_back({"Allow", methods});
            return send(std::move(reply), version, keepAlive);
        }
        bool open = path == "/" || path == "/api/login";
        Access access = accessOf(request);
        if (!open && access != Access::Allowed)
            return refuse(request, access == Access::Wrong);

        if (path == "/api/events") {
            if (!websocket::is_upgrade(request))
                return send(jsonReply(remoteError(400, "Connect to /api/events with a WebSocket.")), version,
                            keepAlive);
            stream.expires_never();
            std::make_shared<EventSession>(stream.release_socket(), shared)->run(std::move(request));
            return;
        }
        if (method == "GET")
            return send(readingReply(path), version, keepAlive);

        // A page elsewhere cannot send JSON here without asking first, which
        // this server never allows.
        std::string_view type = view(request[http::field::content_type]);
        if (!type.starts_with("application/json"))
            return send(jsonReply(remoteError(415, "Send the body as JSON, with Content-Type: application/json.")),
                        version, keepAlive);
        Json body = Json::object();
        if (!request.body().empty()) {
            body = Json::parse(request.body(), nullptr, false);
            if (body.is_discarded())
                return send(jsonReply(remoteError(400, "The body is not valid JSON.")), version, keepAlive);
            if (!body.is_object())
                return send(jsonReply(remoteError(400, "The body must be a JSON object.")), version, keepAlive);
        }
        if (path == "/api/login")
            return send(login(body), version, keepAlive);

        RemoteCommand command{method, path, std::move(body), {}};
        command.answer = [self = shared_from_this(), version, keepAlive](RemoteAnswer answer) {
            net::post(self->stream.get_executor(), [self, version, keepAlive, answer = std::move(answer)] {
                self->send(jsonReply(answer), version, keepAlive);
            });
        };
        std::lock_guard lock(shared->mutex);
        shared->commands.push_back(std::move(command));
    }

    Reply readingReply(const std::string& path) {
        if (path == "/") {
            Reply page{200, "text/html; charset=utf-8", remotePage, {}};
            page.headers.push_back({"Content-Security-Policy",
                                    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                                    "connect-src 'self'; img-src 'self'; frame-ancestors 'none'"});
            return page;
        }
        std::lock_guard lock(shared->mutex);
        if (path == "/api/status")
            return jsonReply({200, shared->status});
        if (path == "/api/graphics")
            return jsonReply({200, shared->state.value("graphics", Json::array())});
        Json board = shared->state.value("scoreboard", Json());
        if (board.is_null())
            return jsonReply(remoteError(404, "There is no scoreboard. Add one in the Graphics panel."));
        return jsonReply({200, board});
    }

    Reply login(const Json& body) {
        auto key = body.find("key");
        if (key == body.end() || !key->is_string())
            return jsonReply(remoteError(400, "\"key\" must be the access key, as text."));
        if (shared->reach == RemoteReach::ThisComputer)
            return jsonReply({200, Json{{"loggedIn", true}}});
        if (!sameKey(key->get<std::string>(), shared->key)) {
            shared->wrongKeys++;
            pendingLoginFailure = true;
            return jsonReply(remoteError(401, "That is not the access key."));
        }
        std::string token = newAccessKey();
        {
            std::lock_guard lock(shared->mutex);
            shared->logins.insert(token);
        }
        Reply reply = jsonReply({200, Json{{"loggedIn", true}}});
        reply.headers.push_back(
            {"Set-Cookie", std::string(sessionCookie) + "=" + token + "; HttpOnly; SameSite=Strict; Path=/"});
        return reply;
    }

    void send(Reply reply, unsigned version, bool keepAlive) {
        if (std::exchange(pendingLoginFailure, false)) {
            // A wrong key at the login waits like any other.
            auto timer = std::make_shared<net::steady_timer>(stream.get_executor(), std::chrono::seconds(1));
            timer->async_wait([self = shared_from_this(), timer, reply = std::move(reply), version, keepAlive](
                                  beast::error_code) mutable { self->send(std::move(reply), version, keepAlive); });
            return;
        }
        auto response = std::make_shared<http::response<http::string_body>>(http::status(reply.status), version);
        response->set(http::field::server, "Verdanta");
        response->set(http::field::content_type, reply.contentType);
        response->set(http::field::cache_control, "no-store");
        response->set("X-Content-Type-Options", "nosniff");
        for (auto& [field, value] : reply.headers)
            response->set(field, value);
        response->body() = std::move(reply.body);
        response->keep_alive(keepAlive);
        response->prepare_payload();
        http::async_write(stream, *response, [self = shared_from_this(), response](beast::error_code ec, size_t) {
            if (ec)
                return;
            if (!response->keep_alive())
                return self->drainAndClose();
            self->read();
        });
    }

    beast::tcp_stream stream;
    std::shared_ptr<RemoteServer::Shared> shared;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::string_body>> parser;
    bool pendingLoginFailure = false; // on the session's strand
};

} // namespace

void RemoteServer::Shared::broadcast(const std::string& text) {
    std::vector<std::shared_ptr<EventSession>> clients;
    {
        std::lock_guard lock(mutex);
        std::erase_if(events, [](const std::weak_ptr<EventSession>& client) { return client.expired(); });
        for (auto& client : events)
            if (auto alive = client.lock())
                clients.push_back(std::move(alive));
    }
    for (auto& client : clients)
        client->send(text);
}

// --- The listener and the threads' owner ---------------------------------

struct RemoteServer::Threads {
    static constexpr int count = 2;
    net::io_context io{count};
    tcp::acceptor acceptor{io};
    net::steady_timer tick{io};
    std::shared_ptr<Shared> shared;
    std::vector<std::jthread> threads; // started last, joined first

    explicit Threads(std::shared_ptr<Shared> shared) : shared(std::move(shared)) {}

    ~Threads() {
        io.stop();
        threads.clear(); // joins
        std::lock_guard lock(shared->mutex);
        shared->commands.clear(); // their sessions go while the io_context still exists
        shared->events.clear();
    }

    void listen(int port, RemoteReach reach) {
        auto address = reach == RemoteReach::Network ? net::ip::address_v4::any() : net::ip::address_v4::loopback();
        tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
        beast::error_code ec;
        acceptor.open(endpoint.protocol(), ec);
        if (!ec)
            acceptor.set_option(net::socket_base::reuse_address(true), ec);
        if (!ec)
            acceptor.bind(endpoint, ec);
        if (!ec)
            acceptor.listen(net::socket_base::max_listen_connections, ec);
        if (ec) {
            logLine("remote", "Listening on port " + std::to_string(port) + ": " + ec.message());
            throw std::runtime_error("The remote control could not use port " + std::to_string(port) +
                                     ". Another program may be using it: choose another port.");
        }
    }

    void accept() {
        acceptor.async_accept(net::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
            if (!ec)
                std::make_shared<HttpSession>(std::move(socket), shared)->start();
            else if (ec == net::error::operation_aborted)
                return;
            accept();
        });
    }

    void everySecond() {
        tick.expires_after(std::chrono::seconds(1));
        tick.async_wait([this](beast::error_code ec) {
            if (ec)
                return;
            std::string text;
            {
                std::lock_guard lock(shared->mutex);
                text = dumped(Json{{"type", "status"}, {"status", shared->status}});
            }
            shared->broadcast(text);
            everySecond();
        });
    }

    void start() {
        accept();
        everySecond();
        for (int i = 0; i < count; i++)
            threads.emplace_back([this] { io.run(); });
    }
};

RemoteServer::RemoteServer(int port, RemoteReach reach, const std::string& key) : shared(std::make_shared<Shared>()) {
    if (reach == RemoteReach::Network && key.empty())
        throw std::runtime_error("The remote control needs an access key on the network.");
    shared->port = port;
    shared->reach = reach;
    shared->key = key;
    threads = std::make_unique<Threads>(shared);
    threads->listen(port, reach);
    shared->port = threads->acceptor.local_endpoint().port();
    threads->start();
}

RemoteServer::~RemoteServer() = default;

std::vector<RemoteCommand> RemoteServer::takeCommands() {
    std::lock_guard lock(shared->mutex);
    return std::exchange(shared->commands, {});
}

void RemoteServer::publish(const Json& state, const Json& status) {
    std::string text = dumped(state);
    bool changed = false;
    {
        std::lock_guard lock(shared->mutex);
        shared->status = status;
        if (text != shared->stateText) {
            shared->stateText = text;
            shared->state = state;
            changed = true;
        }
    }
    if (changed)
        shared->broadcast("{\"type\":\"change\",\"state\":" + text + "}");
}

int RemoteServer::port() const {
    return shared->port;
}

RemoteReach RemoteServer::reach() const {
    return shared->reach;
}

uint64_t RemoteServer::wrongKeys() const {
    return shared->wrongKeys.load();
}

size_t RemoteServer::eventClients() const {
    std::lock_guard lock(shared->mutex);
    size_t alive = 0;
    for (auto& client : shared->events)
        alive += client.expired() ? 0 : 1;
    return alive;
}

} // namespace vdt
