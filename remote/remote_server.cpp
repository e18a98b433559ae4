// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Map: keys and errors; the routes and the plan of a request from its header;
// reading a body; the shared state between the server's threads and the
// operator's, with the open connections; the event session (the WebSocket);
// the HTTP session (header, access, body, answer); the listener and the
// threads' owner.
#include "remote/remote_server.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "frame/frame.h"
#include "frame/log.h"
#include "remote/remote_request.h"

namespace vdt {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Json = nlohmann::json;

// The text goes to the client under "error", so jsonReply(remoteError(404, "x")) sends
// {"error":"x"} with status 404.
RemoteAnswer remoteError(int status, const std::string& text) {
    return {status, Json{{"error", text}}};
}

// Also mints the login cookies' tokens, not only access keys. The 32 random bytes become 64
// lowercase hex digits, so the result can stand in a header or a cookie without quoting. It throws
// when the system gives no random bytes, so a caller gets a full key or none.
std::string newAccessKey() {
    unsigned char bytes[32];
    size_t have = 0;
    while (have < sizeof bytes) {
        ssize_t got = getrandom(bytes + have, sizeof bytes - have, 0);
        // A signal can interrupt the call before it gave anything; that is no failure, so the loop
        // asks again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            logLine("remote", std::string("getrandom: ") + std::strerror(errno));
            throw std::runtime_error("The system gave no random numbers for the access key.");
        }
        // getrandom may give fewer bytes than asked for. The next round fills in from where this
        // one ended, so no byte of the key is left unset.
        have += size_t(got);
    }
    static const char digits[] = "0123456789abcdef";
    std::string key;
    for (unsigned char byte : bytes) {
        // High half first: the byte 0xa7 becomes "a7".
        key += digits[byte >> 4];
        key += digits[byte & 15];
    }
    return key;
}

bool sameKey(const std::string& given, const std::string& key) {
    // Every byte of the key is looked at whatever the given text is.
    unsigned difference = given.size() == key.size() ? 0 : 1;
    // The loop runs over the key's length, with zeros in place of what a short text lacks, so its
    // length does not depend on the given text. A longer text that begins with the whole key still
    // fails, because the differing sizes have already set the difference to 1.
    for (size_t i = 0; i < key.size(); i++) {
        unsigned char a = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        difference |= a ^ static_cast<unsigned char>(key[i]);
    }
    // An empty key matches nothing, not even an empty text; without this test the two would
    // compare equal.
    return difference == 0 && !key.empty();
}

// --- The routes and the plan of a request --------------------------------

namespace {

// Compact JSON. Text that is not valid UTF-8 gets replacement characters; with the library's
// default handler dump would throw instead, here inside a network handler.
std::string dumped(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The result points into the given text, so it is good only while the header it came from lives. A
// field that is absent gives an empty view.
std::string_view view(beast::string_view text) {
    return {text.data(), text.size()};
}

// Six digits at most keep the value at or below 999999, which fits an int. Signs, spaces and the
// empty text fail; leading zeros pass.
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
    // Paths are compared whole: "/api/status/" is not "/api/status" and falls through to "".
    for (auto& [known, methods] : fixed)
        if (path == known)
            return methods;
    // The prefix is 14 characters long, so "/api/graphics/12" leaves "12" and takes PATCH, while
    // "/api/graphics/" leaves nothing and is no path at all.
    if (path.starts_with("/api/graphics/") && isNumber(path.substr(14)))
        return "PATCH";
    for (const char* output : {"srt", "rtsp", "ndi"})
        for (const char* step : {"start", "stop"})
            if (path == std::string("/api/outputs/") + output + "/" + step)
                return "POST";
    return "";
}

// Looks for the method as a whole entry of a list such as "GET, PATCH". PATCH is found at 5, after
// a space and up to the end, so it counts; "GE" is found at 0 but is followed by "T", so it does
// not. The lists must keep the form of a comma and one space for this to work.
bool takes(const std::string& methods, std::string_view method) {
    size_t at = methods.find(method);
    return at != std::string::npos && (at == 0 || methods[at - 1] == ' ') &&
           (at + method.size() == methods.size() || methods[at + method.size()] == ',');
}

// Requests to the server on this computer must name it: a page elsewhere
// cannot reach it through a name that only points here.
bool namesThisComputer(std::string_view host) {
    // After the name only the end or a colon may follow: "localhost:8080" passes, a longer name
    // that merely begins with "localhost" does not.
    for (std::string_view name : {"127.0.0.1", "localhost", "[::1]"})
        if (host == name || (host.starts_with(name) && host.size() > name.size() && host[name.size()] == ':'))
            return true;
    return false;
}

// Takes the plan by value and gives it back, so the path, the method and any refusalHeaders set
// before the call stay in the refused plan.
RequestPlan refused(RequestPlan plan, int status, const std::string& text, bool closes = false) {
    plan.kind = RequestPlan::Kind::Refused;
    plan.refusal = remoteError(status, text);
    plan.refusalCloses = closes;
    return plan;
}

} // namespace

void limitRequest(RemoteRequestParser& parser) {
    parser.header_limit(remoteHeaderLimit);
    parser.body_limit(remoteBodyLimit);
}

// The checks run in a fixed order and the first that fails gives the answer: host, path, method,
// then what the kind of request needs. The access key is not looked at here, so an unknown path is
// a 404 and a wrong method a 405 even for a client without a key.
RequestPlan planRequest(const RemoteRequestHeader& header, RemoteReach reach) {
    RequestPlan plan;
    std::string_view target = view(header.target());
    // Without a "?" find gives npos and substr keeps the whole target. The routes see no query:
    // "/api/status?x=1" is "/api/status".
    plan.path = std::string(target.substr(0, target.find('?')));
    plan.method = std::string(header.method_string());
    std::string_view host = view(header[http::field::host]);

    if (reach == RemoteReach::ThisComputer && !namesThisComputer(host))
        return refused(std::move(plan), 403,
                       "Only this computer may use the remote control. Choose \"Anyone on the network\" in the "
                       "Output panel to let others in.",
                       true);
    std::string methods = methodsOf(plan.path);
    if (methods.empty())
        return refused(std::move(plan), 404, "There is nothing at " + plan.path + ".");
    if (!takes(methods, plan.method)) {
        std::string text = plan.path + " takes " + methods + ", not " + plan.method + ".";
        // A 405 answer has to name the methods that the path does take; onHeader copies these
        // headers into the reply.
        plan.refusalHeaders.push_back({"Allow", methods});
        return refused(std::move(plan), 405, text);
    }
    // The login must work without a key, since it is where a client trades the key for a cookie,
    // and the page is served to anyone who may connect.
    plan.needsKey = plan.path != "/" && plan.path != "/api/login";
    if (plan.path == "/api/events") {
        // A browser names the page a WebSocket comes from; only our own page
        // may follow the events (scripts name none).
        std::string_view origin = view(header[http::field::origin]);
        if (!origin.empty() && origin != "http://" + std::string(host))
            return refused(std::move(plan), 403, "Only the remote control's own page may follow its events.", true);
        if (!websocket::is_upgrade(header))
            return refused(std::move(plan), 400, "Connect to /api/events with a WebSocket.");
        plan.kind = RequestPlan::Kind::Events;
        return plan;
    }
    // methodsOf has already bound the method to the path, so whatever is left after the GETs is a
    // request that changes something and carries a body.
    if (plan.method == "GET") {
        plan.kind = plan.path == "/" ? RequestPlan::Kind::Page : RequestPlan::Kind::Reading;
        return plan;
    }
    // A page elsewhere cannot send JSON here without asking first, which
    // this server never allows.
    if (!view(header[http::field::content_type]).starts_with("application/json"))
        return refused(std::move(plan), 415, "Send the body as JSON, with Content-Type: application/json.");
    plan.kind = plan.path == "/api/login" ? RequestPlan::Kind::Login : RequestPlan::Kind::Command;
    return plan;
}

std::optional<RemoteAnswer> readRemoteBody(std::string_view text, Json& body) {
    // Set before any check, so the caller holds an empty object, not an old value, when the body
    // is empty or refused.
    body = Json::object();
    if (text.empty())
        return {};
    bool tooDeep = false;
    Json::parser_callback_t limit = [&tooDeep](int depth, Json::parse_event_t event, Json&) {
        bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        // The outermost object arrives with depth 0, so 16 nested levels have depths 0 to 15 and
        // pass; the seventeenth arrives with depth 16 and is refused.
        if (opens && depth >= remoteBodyDepth)
            tooDeep = true;
        return !tooDeep; // nothing more is built once the body is too deep
    };
    // The last argument turns exceptions off: a syntax error gives a discarded value, which is
    // tested below.
    Json parsed = Json::parse(text, limit, false);
    // Asked before is_discarded, because the callback's refusal leaves a discarded value too and
    // the client would then be told that its JSON is invalid.
    if (tooDeep)
        return remoteError(400, "The body nests deeper than " + std::to_string(remoteBodyDepth) + " levels.");
    if (parsed.is_discarded())
        return remoteError(400, "The body is not valid JSON.");
    if (!parsed.is_object())
        return remoteError(400, "The body must be a JSON object.");
    body = std::move(parsed);
    return {};
}

// --- The shared state ------------------------------------------------------

namespace {

class EventSession;

// An open connection, which the server may close to make room.
class Connection {
public:
    virtual ~Connection() = default;
    // Any thread: the connection closes on its own strand.
    virtual void closeSoon() = 0;
};

} // namespace

// The server, its threads and each session hold this together, so it lasts until the last session
// is gone. There are two locks: `mutex` for what the operator and the clients exchange,
// `connectionsMutex` for the places. ~Threads drops sessions while it holds `mutex`, and their
// destructors take `connectionsMutex`; so do not take `mutex` while holding `connectionsMutex`.
struct RemoteServer::Shared {
    // Fixed once the server runs.
    int port = 0;
    RemoteReach reach = RemoteReach::ThisComputer;
    std::string key;
    RemoteLimits limits;

    std::mutex mutex;
    std::vector<RemoteCommand> commands;                  // under mutex
    Json state = Json::object(), status = Json::object(); // under mutex
    std::string stateText;                                // under mutex: the state last sent
    // Weak, so that the list does not keep a closed client alive: a session lives by its pending
    // handlers, and broadcast sweeps out the expired entries.
    std::vector<std::weak_ptr<EventSession>> events;      // under mutex
    std::set<std::string> logins;                         // under mutex: the page's cookies
    std::atomic<uint64_t> wrongKeys{0};

    void broadcast(const std::string& text);

    // The open connections by the order they came; `waitingSince` is when a
    // connection began to wait for a request's header, below 0 while it is busy.
    struct Open {
        std::string address;
        double waitingSince = -1;
        std::weak_ptr<Connection> connection;
    };
    mutable std::mutex connectionsMutex;
    std::map<uint64_t, Open> open; // under connectionsMutex
    uint64_t nextId = 1;           // under connectionsMutex
    // Below the limits while the process ran out of descriptors in the last
    // minute: one is kept free for the next accept.
    size_t descriptorCap = SIZE_MAX; // under connectionsMutex
    double descriptorsShortMs = 0;   // under connectionsMutex

    // Registers a connection from `address`, first closing the oldest waiting
    // one where a limit is reached; 0 when there is no room.
    uint64_t admit(const std::string& address, std::weak_ptr<Connection> connection) {
        // Declared outside the locked block on purpose. The last reference to a session may be the
        // one held here, and its destructor calls leave, which takes connectionsMutex: released
        // under the lock, it would deadlock.
        std::vector<std::shared_ptr<Connection>> closing;
        uint64_t id = 0;
        {
            std::lock_guard lock(connectionsMutex);
            size_t fromAddress = 0;
            for (auto& [_, entry] : open)
                fromAddress += entry.address == address ? 1 : 0;
            if (descriptorCap != SIZE_MAX && nowMs() - descriptorsShortMs > 60'000)
                descriptorCap = SIZE_MAX;
            size_t cap = std::min(limits.connections, descriptorCap);
            // The address's own limit comes first, and only a waiting connection from the same
            // address can make room for it. When all of them are busy the newcomer gets no place,
            // and the second test does not run, so no other client is closed for it.
            bool room = fromAddress < limits.perAddress || takeOldestWaiting(&address, closing);
            // A connection taken out for the address has already left the map, so with 8 open and
            // a cap of 8 its going leaves 7 and no second one has to go.
            room = room && (open.size() < cap || takeOldestWaiting(nullptr, closing));
            if (room) {
                // Ids start at 1, which leaves 0 free to mean "no place", as HttpSession uses it.
                // An id is not used again, so a late call for a closed connection cannot touch a
                // newer one.
                id = nextId++;
                // The entry begins as busy; HttpSession::read marks it as waiting once it asks for
                // a header.
                open.emplace(id, Open{address, -1, std::move(connection)});
            }
        }
        for (auto& connection : closing)
            connection->closeSoon();
        return id;
    }

    // Out of descriptors: the oldest waiting connection goes, and fewer are
    // kept for a while. False when none could go.
    bool outOfDescriptors() {
        std::vector<std::shared_ptr<Connection>> closing;
        bool closed = false;
        {
            std::lock_guard lock(connectionsMutex);
            // Counted before one is taken out: with 100 open the cap becomes 99, and once one has
            // gone 99 remain, so the next newcomer must again replace a waiting connection. The
            // floor of 4 keeps the server usable when few are open: with 3 open the cap is 4, not
            // 2. Each new shortage starts the minute again.
            descriptorCap = std::max<size_t>(4, open.size() > 0 ? open.size() - 1 : 0);
            descriptorsShortMs = nowMs();
            closed = takeOldestWaiting(nullptr, closing);
        }
        for (auto& connection : closing)
            connection->closeSoon();
        return closed;
    }

    // An id that is no longer in the map is passed over: a connection closed to make room loses
    // its entry first, and its read handler still comes through here afterwards.
    void waiting(uint64_t id, bool waits) {
        std::lock_guard lock(connectionsMutex);
        if (auto entry = open.find(id); entry != open.end())
            entry->second.waitingSince = waits ? nowMs() : -1;
    }

    // The WebSocket inherits the place with its address, so it goes on counting against both
    // limits. onHeader has marked the entry as busy and nothing marks it as waiting again, so an
    // event client is not closed to make room.
    void handOver(uint64_t id, std::weak_ptr<Connection> connection) {
        std::lock_guard lock(connectionsMutex);
        if (auto entry = open.find(id); entry != open.end())
            entry->second.connection = std::move(connection);
    }

    // Called from the sessions' destructors. Erasing an id that takeOldestWaiting has already
    // removed does nothing.
    void leave(uint64_t id) {
        std::lock_guard lock(connectionsMutex);
        open.erase(id);
    }

private:
    // connectionsMutex held.
    bool takeOldestWaiting(const std::string* address, std::vector<std::shared_ptr<Connection>>& closing) {
        auto oldest = open.end();
        for (auto entry = open.begin(); entry != open.end(); ++entry) {
            const Open& o = entry->second;
            if (o.waitingSince < 0 || (address && o.address != *address))
                continue;
            if (oldest == open.end() || o.waitingSince < oldest->second.waitingSince)
                oldest = entry;
        }
        if (oldest == open.end())
            return false;
        if (auto connection = oldest->second.connection.lock())
            closing.push_back(std::move(connection));
        // The place is free at once, though the socket closes a little later on its strand. It is
        // freed as well when the session has already gone and there is nothing to close.
        open.erase(oldest);
        return true;
    }
};

namespace {

const char* const sessionCookie = "verdanta_session";
const char* const keyNeeded = "This needs the access key that the Output panel of Verdanta shows.";

// Returns the first cookie of that name: "b" in "a=1; b=2" gives "2". An absent cookie and one
// with an empty value both give "".
std::string cookieValue(std::string_view cookies, std::string_view name) {
    while (!cookies.empty()) {
        size_t end = cookies.find(';');
        std::string_view part = cookies.substr(0, end);
        while (!part.empty() && part.front() == ' ')
            part.remove_prefix(1);
        // The size is tested first so that the character after the name exists. Requiring "="
        // there keeps a cookie whose name only begins with this one from matching.
        if (part.size() > name.size() && part.starts_with(name) && part[name.size()] == '=')
            return std::string(part.substr(name.size() + 1));
        if (end == std::string_view::npos)
            break;
        cookies.remove_prefix(end + 1);
    }
    return {};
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

class EventSession : public Connection, public std::enable_shared_from_this<EventSession> {
public:
    // `id` is the place that the HTTP session held; from here on this session gives it back, in
    // its destructor.
    EventSession(tcp::socket&& socket, std::shared_ptr<RemoteServer::Shared> shared, uint64_t id)
        : ws(std::move(socket)), shared(std::move(shared)), id(id) {}
    ~EventSession() override { shared->leave(id); }

    // If the handshake fails, no new work is started: the handler drops the last reference and the
    // destructor frees the place.
    void run(http::request<http::string_body> request) {
        // The server pings a client that says nothing, so that a client that
        // only listens stays; one that answers no ping goes.
        websocket::stream_base::timeout timeout = websocket::stream_base::timeout::suggested(beast::role_type::server);
        timeout.idle_timeout = shared->limits.eventSilence;
        timeout.keep_alive_pings = true;
        ws.set_option(timeout);
        // A longer message from the client makes the read fail, which ends the session.
        ws.read_message_max(64 * 1024);
        ws.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
            if (!ec)
                self->opened();
        });
    }

    // Any thread.
    void send(std::string text) {
        // Posted to the strand, so `queue` and `closing` need no lock although broadcast calls
        // from other threads. The handler holds the session, which therefore outlives the call.
        net::post(ws.get_executor(), [self = shared_from_this(), text = std::move(text)]() mutable {
            if (self->closing)
                return;
            if (self->queue.size() >= 64) { // a client this far behind is let go
                self->closing = true;
                self->ws.async_close(websocket::close_code::policy_error, [self](beast::error_code) {});
                return;
            }
            self->queue.push_back(std::move(text));
            // A WebSocket stream allows one write at a time. Only the text that finds the queue
            // empty starts writing; with one under way the size is 2 or more, and write's handler
            // takes the next in turn.
            if (self->queue.size() == 1)
                self->write();
        });
    }

    // Closes the socket under the WebSocket without a closing handshake, so a client that does not
    // answer cannot hold its descriptor. The pending read and write then fail, and their handlers
    // let go of the session.
    void closeSoon() override {
        net::post(ws.get_executor(), [self = shared_from_this()] {
            beast::error_code ignored;
            beast::get_lowest_layer(self->ws).socket().close(ignored);
        });
    }

private:
    void opened() {
        std::string status, state;
        {
            // The client is registered and its first texts are taken under one lock: a change
            // stored before this is in the text, and one stored later finds the client in the
            // list.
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
        // Reading must go on although the messages are dropped: pings, pongs and the client's
        // close are handled only while a read is pending, and a failed read is how the session
        // learns that the client has gone.
        ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec)
                return;                                // closed; the queue's handlers end with it
            self->buffer.consume(self->buffer.size()); // the client has nothing to say
            self->read();
        });
    }

    void write() {
        ws.text(true);
        // The text stays at the front of the queue until it is written, because the buffer only
        // points at it; a push_back on a deque does not move the other elements. After an error it
        // is not popped, so the queue stays non-empty and send starts no further write.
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
    uint64_t id;
    beast::flat_buffer buffer;
    std::deque<std::string> queue; // on the session's strand
    bool closing = false;          // on the session's strand
};

// --- The HTTP session: one connection ------------------------------------

class HttpSession : public Connection, public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket&& socket, std::shared_ptr<RemoteServer::Shared> shared)
        : stream(std::move(socket)), shared(std::move(shared)) {}
    // The id is 0 once the place has passed to an EventSession, or when there was none, and then
    // there is nothing to give back.
    ~HttpSession() override {
        if (id)
            shared->leave(id);
    }

    // Takes a place among the connections, or answers that there is none.
    void start(const std::string& address) {
        // Done here and not in the constructor, since weak_from_this is empty until a shared_ptr
        // owns the session.
        id = shared->admit(address, weak_from_this());
        net::dispatch(stream.get_executor(), [self = shared_from_this()] {
            if (self->id)
                return self->read();
            // No request has been read, so the answer below goes out as HTTP/1.1 (11) and the
            // connection ends after it.
            self->unplaced = true;
            self->send(jsonReply(remoteError(503, "The remote control has as many connections as it takes. Try "
                                                  "again in a moment.")),
                       11, false);
        });
    }

    void closeSoon() override {
        net::post(stream.get_executor(), [self = shared_from_this()] { self->stream.close(); });
    }

private:
    using Request = http::request<http::string_body>;

    void read() {
        // A parser serves one message, so each request on the connection gets a new one. `buffer`
        // is kept, because it may already hold the start of the next request.
        parser.emplace();
        limitRequest(*parser);
        // The minute covers the header and the body together: reading the body does not set it
        // again. send sets a new one for the answer.
        stream.expires_after(std::chrono::seconds(60));
        // From here until onHeader this connection may be closed to make room for another.
        shared->waiting(id, true);
        http::async_read_header(stream, buffer, *parser,
                                [self = shared_from_this()](beast::error_code ec, size_t) { self->onHeader(ec); });
    }

    // Whether a read's error ended the session, answering first where the client can be told.
    bool failed(beast::error_code ec) {
        if (!ec)
            return false;
        // The order of these tests matters: end_of_stream and body_limit belong to the same
        // category as the last test, and would be answered with 400 if that came first. A client
        // that has closed or timed out gets no answer.
        if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == net::error::operation_aborted)
            close();
        else if (ec == http::error::body_limit)
            send(jsonReply(remoteError(413, "The body is larger than 1 MiB.")), 11, false);
        else if (ec.category() == http::make_error_code(http::error::bad_target).category())
            send(jsonReply(remoteError(400, "The request could not be read.")), 11, false);
        else
            close();
        return true;
    }

    // Everything but the body is judged here, the key included, so that no
    // body is read for a request that is refused.
    void onHeader(beast::error_code ec) {
        // First of all, even on an error: a connection whose request has arrived must not be
        // chosen to make room.
        shared->waiting(id, false);
        if (failed(ec))
            return;
        const auto& header = parser->get();
        unsigned version = header.version();
        // A body left unread ends the connection after the answer.
        bool keepAlive = header.keep_alive() && parser->is_done();
        // Kept in the session, because handle needs the kind and the path after the body has been
        // read, when the header has moved on.
        plan = planRequest(header, shared->reach);
        if (plan.kind == RequestPlan::Kind::Refused) {
            Reply reply = jsonReply(*plan.refusal);
            reply.headers = plan.refusalHeaders;
            return send(std::move(reply), version, keepAlive && !plan.refusalCloses);
        }
        Access access = plan.needsKey ? accessOf(header) : Access::Allowed;
        if (access != Access::Allowed)
            return refuse(version, keepAlive, access == Access::Wrong);
        // The bytes after the header would be a body, while the WebSocket expects frames there, so
        // such a request is refused.
        if (plan.kind == RequestPlan::Kind::Events && !parser->is_done())
            return send(jsonReply(remoteError(400, "Connect to /api/events with a WebSocket.")), version, false);
        if (parser->is_done())
            return handle();
        http::async_read(stream, buffer, *parser, [self = shared_from_this()](beast::error_code ec, size_t) {
            if (!self->failed(ec))
                self->handle();
        });
    }

    // Ends only the sending side, so the client sees the end of the answer. The socket itself
    // closes with the session, once no handler holds it.
    void close() {
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }

    // After an answer that ends the connection early (a body too large), what
    // the client still sends is read and dropped for a while, so that closing
    // does not reset the connection before the client has read the answer.
    void drainAndClose() {
        close();
        // Five seconds for the whole drain, not for each read. It also stops at 64 times the body
        // limit, so a client that keeps sending quickly does not hold the connection longer.
        stream.expires_after(std::chrono::seconds(5));
        drain(std::make_shared<std::vector<char>>(16 * 1024), 0);
    }

    void drain(std::shared_ptr<std::vector<char>> sink, size_t drained) {
        stream.async_read_some(net::buffer(*sink),
                               [self = shared_from_this(), sink, drained](beast::error_code ec, size_t got) {
                                   if (!ec && drained + got < 64 * remoteBodyLimit)
                                       self->drain(sink, drained + got);
                               });
    }

    enum class Access { Allowed, Missing, Wrong };

    Access accessOf(const RemoteRequestHeader& header) const {
        // No key is asked for here: the listener is bound to the loopback address, and planRequest
        // has already refused other host names.
        if (shared->reach == RemoteReach::ThisComputer)
            return Access::Allowed;
        std::string_view authorization = view(header[http::field::authorization]);
        // An Authorization field decides alone: a wrong key there is not made good by a valid
        // cookie. Neither field at all is Missing, which gets the same answer but does not count
        // in wrongKeys.
        if (!authorization.empty()) {
            if (authorization.starts_with("Bearer ") && sameKey(std::string(authorization.substr(7)), shared->key))
                return Access::Allowed;
            return Access::Wrong;
        }
        std::string login = cookieValue(view(header[http::field::cookie]), sessionCookie);
        if (login.empty())
            return Access::Missing;
        std::lock_guard lock(shared->mutex);
        bool known = false;
        // Every token is compared, without stopping at a match, so the time does not tell which
        // one matched.
        for (const std::string& token : shared->logins)
            known |= sameKey(login, token);
        return known ? Access::Allowed : Access::Wrong;
    }

    // A wrong or missing key is answered after a second, so that keys cannot
    // be tried quickly.
    void refuse(unsigned version, bool keepAlive, bool wrong) {
        if (wrong)
            shared->wrongKeys++;
        // The handler holds the timer as well as the session: a timer destroyed early would cancel
        // the wait. Only this connection waits; no thread is blocked.
        auto timer = std::make_shared<net::steady_timer>(stream.get_executor(), std::chrono::seconds(1));
        timer->async_wait([self = shared_from_this(), timer, version, keepAlive](beast::error_code) {
            Reply reply = jsonReply(remoteError(401, keyNeeded));
            reply.headers.push_back({"WWW-Authenticate", "Bearer"});
            self->send(std::move(reply), version, keepAlive);
        });
    }

    // The whole request is in and allowed.
    void handle() {
        Request request = parser->release();
        unsigned version = request.version();
        bool keepAlive = request.keep_alive();
        switch (plan.kind) {
        case RequestPlan::Kind::Events: {
            stream.expires_never();
            // The id is taken out before the session ends; otherwise ~HttpSession would free a
            // place that the WebSocket still uses.
            uint64_t handed = std::exchange(id, 0);
            auto events = std::make_shared<EventSession>(stream.release_socket(), shared, handed);
            // From now on closeSoon must reach the new session, because this one no longer has the
            // socket.
            shared->handOver(handed, events);
            return events->run(std::move(request));
        }
        case RequestPlan::Kind::Page:
        case RequestPlan::Kind::Reading:
            return send(readingReply(plan.path), version, keepAlive);
        default:
            break;
        }
        Json body;
        if (std::optional<RemoteAnswer> refusal = readRemoteBody(request.body(), body))
            return send(jsonReply(*refusal), version, keepAlive);
        if (plan.kind == RequestPlan::Kind::Login)
            return send(login(body), version, keepAlive);

        RemoteCommand command{plan.method, plan.path, std::move(body), {}};
        // The answer may come from the operator's thread, so it is posted to the strand. Until
        // then this function is what keeps the session alive, and no new request is read, so
        // answers cannot overtake each other. A command dropped without an answer closes its
        // connection.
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
            // Only inline scripts and styles are let through: a script or style file that the page
            // loads by address would be blocked unless the policy is widened here.
            page.headers.push_back({"Content-Security-Policy",
                                    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                                    "connect-src 'self'; img-src 'self'; frame-ancestors 'none'"});
            return page;
        }
        // Held until the reply is built, so that publish cannot change the state while it is being
        // turned into text.
        std::lock_guard lock(shared->mutex);
        if (path == "/api/status")
            return jsonReply({200, shared->status});
        if (path == "/api/graphics")
            return jsonReply({200, shared->state.value("graphics", Json::array())});
        // value() works only on an object, so the published state must be one. A missing
        // scoreboard and one that is null both end in the 404.
        Json board = shared->state.value("scoreboard", Json());
        if (board.is_null())
            return jsonReply(remoteError(404, "There is no scoreboard. Add one in the Graphics panel."));
        return jsonReply({200, board});
    }

    Reply login(const Json& body) {
        // readRemoteBody lets only objects through, so find looks for a member; an empty body is
        // an empty object and gets the 400.
        auto key = body.find("key");
        if (key == body.end() || !key->is_string())
            return jsonReply(remoteError(400, "\"key\" must be the access key, as text."));
        // Where no key is needed the login succeeds without a cookie, since accessOf allows such
        // requests anyway.
        if (shared->reach == RemoteReach::ThisComputer)
            return jsonReply({200, Json{{"loggedIn", true}}});
        if (!sameKey(key->get<std::string>(), shared->key)) {
            shared->wrongKeys++;
            // Read by send, which then holds the answer back for a second, as refuse does for the
            // other requests.
            pendingLoginFailure = true;
            return jsonReply(remoteError(401, "That is not the access key."));
        }
        // The cookie carries a token of its own, not the access key. Tokens are kept only in
        // memory, so a login ends with this server.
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
        // The exchange clears the flag, so the second call, from the timer, goes on to write;
        // otherwise the answer would be put off without end.
        if (std::exchange(pendingLoginFailure, false)) {
            // A wrong key at the login waits like any other.
            auto timer = std::make_shared<net::steady_timer>(stream.get_executor(), std::chrono::seconds(1));
            timer->async_wait([self = shared_from_this(), timer, reply = std::move(reply), version, keepAlive](
                                  beast::error_code) mutable { self->send(std::move(reply), version, keepAlive); });
            return;
        }
        // Shared with the write's handler, because async_write only refers to the response and it
        // must last until the write is done.
        auto response = std::make_shared<http::response<http::string_body>>(http::status(reply.status), version);
        response->set(http::field::server, "Verdanta");
        response->set(http::field::content_type, reply.contentType);
        response->set(http::field::cache_control, "no-store");
        response->set("X-Content-Type-Options", "nosniff");
        for (auto& [field, value] : reply.headers)
            response->set(field, value);
        response->body() = std::move(reply.body);
        response->keep_alive(keepAlive);
        // Comes after the body and the keep-alive are set: it works out the Content-Length from
        // the body as it stands.
        response->prepare_payload();
        stream.expires_after(std::chrono::seconds(60));
        http::async_write(stream, *response, [self = shared_from_this(), response](beast::error_code ec, size_t) {
            if (ec)
                return;
            if (self->unplaced) // its descriptor is wanted: no waiting for what the client still sends
                return self->stream.close();
            if (!response->keep_alive())
                return self->drainAndClose();
            // Only now is the next request read, so a connection handles one at a time and
            // `parser` and `plan` belong to that one.
            self->read();
        });
    }

    beast::tcp_stream stream;
    std::shared_ptr<RemoteServer::Shared> shared;
    uint64_t id = 0; // among the open connections; 0 once the WebSocket has it, or without a place
    beast::flat_buffer buffer;
    std::optional<RemoteRequestParser> parser;
    RequestPlan plan;                 // of the request being read
    bool unplaced = false;            // refused for want of room
    bool pendingLoginFailure = false; // on the session's strand
};

} // namespace

// Strong references are gathered under the lock and the texts sent after it, so a client cannot go
// between the check and the send, and the operator's calls do not wait for the sending. Each
// client gets its own copy of the text.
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
    // Declared first and so destroyed last: the acceptor and the timers need it until they are
    // gone.
    net::io_context io{count};
    tcp::acceptor acceptor{io};
    net::steady_timer tick{io};
    net::steady_timer pause{io}; // between accepts while descriptors run out
    std::shared_ptr<Shared> shared;
    // Far in the past, so that the first shortage is logged whatever the clock reads.
    double shortLoggedMs = -1e9;       // on the acceptor's handlers, which run one at a time
    std::vector<std::jthread> threads; // started last, joined first

    explicit Threads(std::shared_ptr<Shared> shared) : shared(std::move(shared)) {}

    ~Threads() {
        // Makes run() return without waiting for pending handlers. Those are destroyed with the
        // io_context, and the sessions they hold go with them; each has its own hold on Shared, so
        // leave still works then.
        io.stop();
        threads.clear(); // joins
        std::lock_guard lock(shared->mutex);
        shared->commands.clear(); // their sessions go while the io_context still exists
        shared->events.clear();
    }

    // Each step runs only if the one before succeeded, so `ec` keeps the first error. A failure is
    // logged with its cause and thrown out of the server's constructor.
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
        // Each socket gets a strand of its own: two threads run the io_context, and the strand
        // keeps the handlers of one session from running at the same time.
        acceptor.async_accept(net::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
            if (ec == net::error::operation_aborted)
                return;
            if (!ec) {
                // The client may have left already. The overload with an error code then gives an
                // unspecified address where the other would throw.
                beast::error_code unknown;
                std::string address = socket.remote_endpoint(unknown).address().to_string();
                std::make_shared<HttpSession>(std::move(socket), shared)->start(address);
                return accept();
            }
            // Out of descriptors the connection stays in the queue and the
            // next accept would fail at once: a waiting connection makes
            // room, and the next try comes a little later, later still when
            // none could go.
            bool madeRoom = false;
            if (ec == net::error::no_descriptors || ec.value() == ENFILE) {
                // With a try every 50 ms a lasting shortage would otherwise write about 200 lines
                // in ten seconds.
                if (nowMs() - shortLoggedMs > 10'000) { // once in a flood
                    shortLoggedMs = nowMs();
                    logLine("remote", "Accepting a connection: " + ec.message());
                }
                madeRoom = shared->outOfDescriptors();
            } else {
                logLine("remote", "Accepting a connection: " + ec.message());
            }
            pause.expires_after(std::chrono::milliseconds(madeRoom ? 2 : 50));
            pause.async_wait([this](beast::error_code waited) {
                if (!waited)
                    accept();
            });
        });
    }

    // The status goes out every second whether it has changed or not, while the state is sent by
    // publish and only on a change. The timer is set again after the broadcast, so two rounds do
    // not overlap.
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
        // The accept and the timer are set going before the threads, because run() returns at once
        // when the io_context has no work.
        accept();
        everySecond();
        for (int i = 0; i < count; i++)
            threads.emplace_back([this] { io.run(); });
    }
};

RemoteServer::RemoteServer(int port, RemoteReach reach, const std::string& key, RemoteLimits limits)
    : shared(std::make_shared<Shared>()) {
    // Checked before a port is opened. sameKey refuses every text against an empty key, so nobody
    // could get in.
    if (reach == RemoteReach::Network && key.empty())
        throw std::runtime_error("The remote control needs an access key on the network.");
    shared->port = port;
    shared->reach = reach;
    shared->key = key;
    shared->limits = limits;
    threads = std::make_unique<Threads>(shared);
    threads->listen(port, reach);
    // Port 0 lets the system choose, so the real port is read back. This must come before start:
    // the threads and port() read these fields without a lock.
    shared->port = threads->acceptor.local_endpoint().port();
    threads->start();
}

// Defaulted here because Threads, whose destructor it runs, is complete only in this file.
RemoteServer::~RemoteServer() = default;

// Hands the commands over in the order they came and leaves an empty list. The caller should call
// each one's answer, since the client's connection waits for it.
std::vector<RemoteCommand> RemoteServer::takeCommands() {
    std::lock_guard lock(shared->mutex);
    return std::exchange(shared->commands, {});
}

// The state is turned into text before the lock is taken, so the server's threads do not wait for
// that. A new status is only stored here; everySecond sends it.
void RemoteServer::publish(const Json& state, const Json& status) {
    std::string text = dumped(state);
    bool changed = false;
    {
        std::lock_guard lock(shared->mutex);
        shared->status = status;
        // Comparing the texts lets the operator publish as often as it likes without flooding the
        // clients. The first call counts as a change, since stateText starts empty and no JSON
        // value is written as empty text.
        if (text != shared->stateText) {
            shared->stateText = text;
            shared->state = state;
            changed = true;
        }
    }
    // The text is already JSON, so it is set into the message as it is and not written a second
    // time. The form must stay the same as that of the "change" text in EventSession::opened.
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

// Counts only the living: broadcast sweeps the list about once a second, so clients that have just
// gone may still be in it.
size_t RemoteServer::eventClients() const {
    std::lock_guard lock(shared->mutex);
    size_t alive = 0;
    for (auto& client : shared->events)
        alive += client.expired() ? 0 : 1;
    return alive;
}

// HTTP connections and event clients together. One that is being closed to make room is no longer
// counted, even if its socket is still open for a moment.
size_t RemoteServer::connections() const {
    std::lock_guard lock(shared->connectionsMutex);
    return shared->open.size();
}

} // namespace vdt
