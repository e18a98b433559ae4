// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The RTSP server's sockets and threads. Map of this file:
//   limits and helpers         sendAll, peerHasLeft, deadlines, logRefusal
//   LoginDelays                each address's wait before a wrong password is answered, and its
//                              share of challenges once it has sent wrong ones
//   RtspServer::Client         one connection: socket, session, queue, threads
//   construction and run       the server thread: listen, serve, wind down
//   serve / fanOut             pictures from the encoded stream to every playing client
//   serveWaiting and after     the accept thread: connections that have not logged in, 64 places,
//                              answered without threads of their own until they log in
//   admit / remove             the logged-in clients' list, 16 live places
//   readRequests / handle      a client's request thread with its deadlines (protocol in rtsp_session.cpp)
//   sendQueued                 a client's send thread
#include "outputs/rtsp_server.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "frame/log.h"
#include "outputs/rtp.h"
#include "outputs/rtsp_session.h"

namespace vdt {

namespace {

constexpr size_t maxClients = 16;
constexpr size_t maxQueued = 12;
constexpr size_t maxSendChunk = 1 << 20;
constexpr auto describeWait = std::chrono::seconds(3);
// Until it plays, a connection must finish each request it starts within
// `requestTimeMs` and must be playing `settleTimeMs` after it came.
constexpr double requestTimeMs = 10000;
constexpr double settleTimeMs = 30000;
constexpr double never = 1e18;

using Buffer = std::shared_ptr<const std::vector<uint8_t>>;

// Blocking send of the whole buffer; false when the peer is gone or stalls
// past the socket's send time-out.
bool sendAll(int socket, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t sent = ::send(socket, data, std::min(size, maxSendChunk), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= size_t(sent);
    }
    return true;
}

// Sends a short answer without waiting; false when it did not go out whole (a
// connection that does not read its answers is not waited for).
bool sendNow(int socket, const std::string& text) {
    return ::send(socket, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL) == ssize_t(text.size());
}

// Closes a connection without a thread of its own. What it sent and was not
// read is read first, as far as it has come, so that the close does not reset
// the connection under the last answer.
void closeWaiting(int socket) {
    char unread[4096];
    for (int chunk = 0; chunk < 64 && recv(socket, unread, sizeof unread, MSG_DONTWAIT) > 0; ++chunk) {
    }
    ::close(socket);
}

// Until it plays, a connection is closed at this time.
double deadlineOf(double connectedAt, double requestStarted) {
    return std::min(connectedAt + settleTimeMs, requestStarted + requestTimeMs);
}

void logDeadline(const std::string& peer, double connectedAt, double requestStarted) {
    bool request = deadlineOf(connectedAt, requestStarted) == requestStarted + requestTimeMs;
    logLine("output", "The RTSP server closed the connection from " + peer +
                          (request ? ": a request took longer than 10 s." : ": it did not start playing within 30 s."));
}

// `failures` is the address's count of wrong passwords so far. Since a guesser
// can send thousands a second, only the first few and then every doubling
// are logged, so that the log still holds what came before.
void logRefusal(const std::string& peer, const RtspRequest& request, const RtspReply& reply, int failures) {
    if (reply.login == Login::Failed && (failures <= 4 || (failures & (failures - 1)) == 0))
        logLine(
            "output",
            "The RTSP server refused a login from " + peer + " for " + request.method + " " +
                withoutSecrets(request.url) +
                (failures > 1 ? " (" + std::to_string(failures) + " wrong passwords from that address so far)." : "."));
    if (request.fault != RequestFault::None)
        logLine("output", "The RTSP server refused a malformed request from " + peer + ": " +
                              reply.text.substr(9, reply.text.find('\r') - 9) + ".");
    else if (reply.text.starts_with("RTSP/1.0 503"))
        logLine("output", "The RTSP server had no parameter sets to describe the stream to " + peer + ".");
}

// True when an accepted connection was closed by its peer before it sent anything.
bool peerHasLeft(int socket) {
    pollfd state{socket, POLLIN | POLLRDHUP, 0};
    if (poll(&state, 1, 0) <= 0 || !(state.revents & (POLLRDHUP | POLLHUP | POLLERR)))
        return false;
    char byte;
    return recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

// How far a connection has come, for choosing whom a newcomer replaces.
enum class Standing : int { Connected, Answered, LoggedIn, Playing };

} // namespace

// Wrong passwords from one address: the first few are answered at once, then
// each further one from that address waits its turn for its answer, a longer
// one after every failure, up to a few seconds. Turns are booked, so that many
// connections from the same address are answered no faster than one. A right
// password is answered at once whatever the address has booked, and changes
// nothing: a mis-set player must not lock out the receivers that share its
// computer or its NAT.
//
// Since a right password is answered at once, a guesser learns that a guess
// was wrong from the silence, and tries again on a new connection. So each
// connection has one guess checked (the server spends its challenge on a wrong
// one), and an address that has sent wrong passwords gets new challenges from
// a share: a few at once, then one a second. A challenge is handed out late,
// never refused, and only when it is sent is it taken from the share, so that
// connections that leave while they wait cost the others nothing.
class RtspServer::LoginDelays {
public:
    static constexpr int freeFailures = 3;
    static constexpr double firstDelayMs = 250, longestDelayMs = 4000;
    static constexpr double forgetAfterMs = 60000;
    static constexpr size_t maxAddresses = 4096;
    static constexpr double challengeIntervalMs = 1000;
    static constexpr int challengeBurst = 4;

    // True when a challenge may go to `address` now; it is taken from the share.
    bool takeChallenge(const std::string& address, double now) {
        std::lock_guard held(lock);
        Entry* entry = find(address, now);
        if (!entry)
            return true;
        double until = std::max(entry->challengesUntil, now) + challengeIntervalMs;
        if (until - now > challengeBurst * challengeIntervalMs)
            return false;
        entry->challengesUntil = until;
        return true;
    }

    // When the share of `address` next has a challenge.
    double nextChallengeAt(const std::string& address, double now) {
        std::lock_guard held(lock);
        Entry* entry = find(address, now);
        if (!entry)
            return now;
        return std::max(now, entry->challengesUntil - (challengeBurst - 1) * challengeIntervalMs);
    }

    // When the next login from `address` may be checked, booked for it; a
    // negative answer when that would be after `latest`.
    double book(const std::string& address, double now, double latest) {
        std::lock_guard held(lock);
        auto found = entries.find(address);
        if (found == entries.end())
            return now;
        Entry& entry = found->second;
        if (now - entry.lastFailure > forgetAfterMs) {
            entries.erase(found);
            return now;
        }
        double at = std::max(now, entry.nextCheck);
        if (at > latest)
            return -1;
        entry.nextCheck = at + delayAfter(entry.failures);
        return at;
    }

    // Counts a wrong password; the address's count so far.
    int failed(const std::string& address, double now) {
        std::lock_guard held(lock);
        if (entries.size() >= maxAddresses && !entries.contains(address))
            forgetOldest(now);
        Entry& entry = entries[address];
        entry.failures += 1;
        entry.lastFailure = now;
        entry.nextCheck = std::max(entry.nextCheck, now + delayAfter(entry.failures));
        return entry.failures;
    }

private:
    struct Entry {
        int failures = 0;
        double lastFailure = 0;
        double nextCheck = 0;
        double challengesUntil = 0; // the share is spent up to here, one interval a challenge
    };

    // Under `lock`: the address's entry while its failures still count.
    Entry* find(const std::string& address, double now) {
        auto found = entries.find(address);
        if (found == entries.end() || now - found->second.lastFailure > forgetAfterMs)
            return nullptr;
        return &found->second;
    }

    static double delayAfter(int failures) {
        if (failures < freeFailures)
            return 0;
        int doublings = std::min(failures - freeFailures, 8);
        return std::min(longestDelayMs, firstDelayMs * double(1 << doublings));
    }

    // The addresses whose failures are too old to count, or else the one that failed longest ago.
    void forgetOldest(double now) {
        std::erase_if(entries, [&](const auto& entry) { return now - entry.second.lastFailure > forgetAfterMs; });
        if (entries.size() < maxAddresses)
            return;
        auto oldest = std::min_element(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return a.second.lastFailure < b.second.lastFailure;
        });
        entries.erase(oldest);
    }

    std::mutex lock;
    std::unordered_map<std::string, Entry> entries; // under `lock`
};

// One accepted connection, shared by the client list and its two threads.
struct RtspServer::Client {
    Client(int socket, std::string peer, uint32_t sessionId, std::string nonce, const std::string& passwordDigest)
        : socket(socket), peer(std::move(peer)), session(sessionId, std::move(nonce), passwordDigest) {}

    const int socket;
    const std::string peer; // the receiver's address, for the log and its login delays
    const double connectedAt = nowMs();
    // The accept thread's while the connection waits to log in, then the request thread's.
    RtspSession session;
    std::string input;             // bytes read and not yet taken as requests
    double requestStarted = never; // when the first byte of the unfinished request came
    FramedRequest loginRequest;    // the request that logged in, answered first by the request thread
    RtspReply delayed;             // a wrong login's answer, due at `dueAt` (accept thread only)
    double dueAt = never;
    bool challengeWaits = false; // accept thread only: `delayed` is a challenge waiting for its share
    bool challenged = false;     // accept thread only: a 401 with this connection's challenge was sent
    std::atomic<Standing> standing{Standing::Connected}; // written by the accept and request threads
    // Started when the client logs in, joined by whoever removes it.
    std::thread requestThread;
    std::thread sendThread;
    std::mutex lock;                 // the client lock, guarding the fields below; taken after the server lock
    std::mutex sendLock;             // taken alone: one message at a time on the socket
    std::condition_variable wake;    // with `lock`: the queue grew or the client died
    std::deque<Buffer> queue;        // under `lock`: pictures cut into interleaved RTP frames
    bool playing = false;            // under `lock`
    bool waitingForKeyframe = false; // under `lock`
    int channel = 0;                 // under `lock`
    std::atomic<bool> dead{false};   // set under `lock`, read anywhere
};

RtspServer::RtspServer(int port, int bitrate, double rate, const std::string& password)
    : RtspServer(port, std::make_shared<EncodedStream>(EncoderSettings{bitrate, rate}), password) {}

RtspServer::RtspServer(int port, std::shared_ptr<EncodedStream> stream, const std::string& password)
    : Output(stream->slot), port(port), bitrate(stream->settings.bitrateMbps), rate(stream->settings.rate),
      stream(std::move(stream)), passwordDigest(receiverPasswordDigest(password)),
      loginDelays(std::make_unique<LoginDelays>()) {
    setStatus("Starting");
    thread = std::jthread([this](std::stop_token stop) { run(stop); });
}

RtspServer::~RtspServer() {
    thread.request_stop();
    thread.join();
}

void RtspServer::run(std::stop_token stop) {
    nameThisThread("vdt-rtsp");
    stopToken = stop;
    if (passwordDigest.empty()) {
        setStatus("Set a password for receivers before starting the server.");
        return;
    }
    ssrcSeed = uint32_t(uint64_t(nowMs() * 1000)) * 0x9E3779B1u;
    int listener = openListener();
    if (listener < 0)
        return;

    setStatus("Waiting for video");
    {
        std::jthread accepting(
            [this, listener](std::stop_token stopAccepting) { serveWaiting(stopAccepting, listener); });
        serve(stop);
        // Without an encoder the port stays open (DESCRIBE answers 503) until the output is stopped.
        std::mutex idleLock;
        std::condition_variable_any idle;
        std::unique_lock held(idleLock);
        idle.wait(held, stop, [] { return false; });
        // The accept thread leaves its poll within 200 ms; only then is the
        // listening socket closed under it.
    }
    ::close(listener);
    removeClients(false);
}

int RtspServer::openListener() {
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(uint16_t(port));
    // A long queue, taken from in one go, so that a flood of connections
    // leaves room for a real receiver's.
    if (listener >= 0 && setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        listen(listener, SOMAXCONN) == 0 && fcntl(listener, F_SETFL, O_NONBLOCK) == 0)
        return listener;
    logLine("output",
            "The RTSP server could not listen on TCP port " + std::to_string(port) + ": " + std::strerror(errno));
    setStatus("Port " + std::to_string(port) + " could not be opened. Another program may be using it.");
    if (listener >= 0)
        ::close(listener);
    return -1;
}

void RtspServer::serve(std::stop_token stop) {
    std::shared_ptr<StreamSubscription> subscription = stream->subscribe();
    uint64_t generation = 0;
    while (!stop.stop_requested()) {
        PicturePtr picture = subscription->next(nowMs() + 100, stop);
        removeClients(true);
        if (!picture && subscription->noEncoder()) {
            setStatus("No working video encoder was found on this computer.");
            return;
        }
        if (!picture)
            continue;
        // A new encoder (a new picture size) has new parameter sets: everyone starts again.
        if (picture->format->generation != generation) {
            generation = picture->format->generation;
            removeClients(false);
        }
        publishFormat(picture->format);
        fanOut(*picture);
        if (picture->repeated)
            recordRepeated();
        else
            recordSent(picture->time);
        updateStatus(picture->format->label);
    }
}

void RtspServer::publishFormat(const std::shared_ptr<const StreamFormat>& newest) {
    {
        std::lock_guard held(serverLock);
        if (format == newest)
            return;
        format = newest;
    }
    formatCame.notify_all();
}

void RtspServer::updateStatus(const std::string& label) {
    int playing = playingCount.load();
    if (InputState input = stream->inputState(); input != InputState::Live)
        setStatus(noInputText(input));
    else if (playing == 0)
        setStatus("Ready for receivers, " + label);
    else
        setStatus("Sending to " + std::to_string(playing) + (playing == 1 ? " receiver, " : " receivers, ") + label);
}

// Cut once into RTP frames, shared by every client on channel 0.
void RtspServer::fanOut(const EncodedPicture& picture) {
    std::vector<NalUnit> units = unitsToSend(picture.data(), picture.size());
    if (units.empty())
        return;
    auto shared = std::make_shared<std::vector<uint8_t>>();
    appendRtpFrames(*shared, units, uint32_t(uint64_t(picture.pts)) + ssrcSeed, ssrcSeed, sequence);

    std::lock_guard held(serverLock);
    for (auto& client : clients) {
        {
            std::lock_guard clientLock(client->lock);
            if (!client->playing || client->dead)
                continue;
            if (client->queue.size() > maxQueued) {
                client->queue.clear();
                client->waitingForKeyframe = true;
                stream->requestKeyPicture();
            }
            if (client->waitingForKeyframe && !picture.key)
                continue;
            client->waitingForKeyframe = false;
            if (client->channel == 0)
                client->queue.push_back(shared);
            else
                client->queue.push_back(std::make_shared<std::vector<uint8_t>>(onChannel(*shared, client->channel)));
        }
        client->wake.notify_one();
    }
}

// The accept thread: takes new connections and answers those that have not
// logged in, each in turn, so that a flood of them costs no threads and a
// receiver that logs in is handed to threads of its own at once.
void RtspServer::serveWaiting(std::stop_token stop, int listener) {
    nameThisThread("vdt-rtsp-accept");
    std::vector<pollfd> polled;
    while (!stop.stop_requested()) {
        double now = nowMs(), wake = now + 200;
        polled.assign(1, pollfd{listener, POLLIN, 0});
        for (const auto& client : waiting) {
            bool delayed = client->dueAt < never;
            wake = std::min(wake, delayed ? client->dueAt : deadlineOf(client->connectedAt, client->requestStarted));
            polled.push_back({client->socket, short(delayed ? POLLRDHUP : POLLIN), 0});
        }
        if (poll(polled.data(), polled.size(), int(std::ceil(std::clamp(wake - now, 0.0, 200.0)))) < 0 &&
            errno != EINTR)
            break;
        std::vector<std::shared_ptr<Client>> still;
        for (size_t i = 0; i < waiting.size(); ++i) {
            const std::shared_ptr<Client>& client = waiting[i];
            Next next = stepWaiting(*client, polled[i + 1].revents);
            if (next == Next::Wait)
                still.push_back(client);
            else if (next == Next::Admit)
                admit(client);
            else
                closeWaiting(client->socket);
        }
        waiting = std::move(still);
        if (polled[0].revents & POLLIN)
            acceptWaiting(stop, listener);
    }
    for (const auto& client : waiting)
        closeWaiting(client->socket);
    waiting.clear();
}

void RtspServer::acceptWaiting(std::stop_token stop, int listener) {
    for (int taken = 0; taken < 256 && !stop.stop_requested(); ++taken) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        int socket = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (socket < 0) {
            if (errno != acceptError && errno != EAGAIN && errno != EINTR && errno != ECONNABORTED) {
                acceptError = errno;
                logLine("output",
                        std::string("The RTSP server could not accept a connection: ") + std::strerror(errno));
            }
            return;
        }
        // One that is gone already takes no place; while every receiver's place
        // plays, nobody else could get in.
        std::string nonce;
        if (peerHasLeft(socket) || everyPlacePlays() || (nonce = newNonce()).empty()) {
            ::close(socket);
            continue;
        }
        int on = 1;
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        timeval sendTimeout{4, 0};
        setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
        char text[INET_ADDRSTRLEN] = "?";
        inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        clientNumber += 1;
        auto client =
            std::make_shared<Client>(socket, text, (clientNumber * 0x9E3779B1u) ^ ssrcSeed, nonce, passwordDigest);
        // What came with the connection is answered before the next one is
        // taken, so that a flood that asks and leaves takes no places.
        if (Next next = stepWaiting(*client, POLLIN); next != Next::Wait) {
            if (next == Next::Admit)
                admit(client);
            else
                closeWaiting(socket);
            continue;
        }
        if (waiting.size() >= waitingPlaces) {
            size_t replaced = leastWantedWaiting();
            closeWaiting(waiting[replaced]->socket);
            waiting.erase(waiting.begin() + long(replaced));
        }
        waiting.push_back(client);
    }
}

// The waiting connection that gives way to a newcomer: of the address holding
// the most places, the one that has come least far, the oldest of those.
size_t RtspServer::leastWantedWaiting() const {
    std::unordered_map<std::string, int> places;
    for (const auto& client : waiting)
        places[client->peer] += 1;
    auto rank = [&](const Client& client) { return std::pair(-places[client.peer], int(client.standing.load())); };
    size_t chosen = 0;
    for (size_t i = 1; i < waiting.size(); ++i)
        if (rank(*waiting[i]) < rank(*waiting[chosen]))
            chosen = i;
    return chosen;
}

// One pass over a waiting connection: its delayed answer when due, what it sent, its deadline.
RtspServer::Next RtspServer::stepWaiting(Client& client, short events) {
    double now = nowMs();
    if (client.dueAt < never) {
        // One that stopped sending while it waited is not answered, nor does it take a challenge.
        if (events & (POLLHUP | POLLERR | POLLRDHUP))
            return Next::Close;
        if (client.dueAt > now)
            return Next::Wait;
        if (client.challengeWaits && (olderAwaitsChallenge(client) || !loginDelays->takeChallenge(client.peer, now))) {
            double latest = client.connectedAt + settleTimeMs;
            if (now >= latest) {
                logDeadline(client.peer, client.connectedAt, never);
                return Next::Close;
            }
            client.dueAt = std::min(latest, loginDelays->nextChallengeAt(client.peer, now));
            return Next::Wait;
        }
        client.dueAt = never;
        client.challengeWaits = false;
        if (!sendNow(client.socket, client.delayed.text) || !client.delayed.keep)
            return Next::Close;
    } else if (events & (POLLIN | POLLHUP | POLLERR)) {
        // Everything that has come, a few requests' worth at most. A peer that
        // has stopped sending is not answered: no receiver does that.
        char received[4096];
        while (client.input.size() < 4 * maxHeaderBytes) {
            ssize_t count = recv(client.socket, received, sizeof received, MSG_DONTWAIT);
            if (count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return Next::Close;
            if (count < 0)
                break;
            if (client.input.empty())
                client.requestStarted = now;
            client.input.append(received, size_t(count));
        }
    }
    if (Next next = answerWaiting(client); next != Next::Wait)
        return next;
    if (client.input.empty())
        client.requestStarted = never;
    if (client.dueAt == never && now >= deadlineOf(client.connectedAt, client.requestStarted)) {
        logDeadline(client.peer, client.connectedAt, client.requestStarted);
        return Next::Close;
    }
    return Next::Wait;
}

// Answers the whole requests a waiting connection has sent, until one logs in
// (Admit) or a wrong login's answer has to wait.
RtspServer::Next RtspServer::answerWaiting(Client& client) {
    while (client.dueAt == never) {
        FramedRequest framed = takeRequest(client.input);
        if (framed.header.empty() && framed.fault == RequestFault::None)
            return Next::Wait;
        double now = nowMs();
        client.requestStarted = client.input.empty() ? never : now;
        RtspRequest request = parseRequest(framed);
        if (client.session.login(request) == Login::Passed) {
            client.loginRequest = std::move(framed);
            return Next::Admit;
        }
        RtspReply reply = client.session.answer(request);
        client.standing = Standing::Answered;
        double turn = now;
        int failures = 0;
        if (reply.login == Login::Failed) {
            client.session.spendNonce();
            turn = loginDelays->book(client.peer, now, client.connectedAt + settleTimeMs);
            failures = loginDelays->failed(client.peer, now);
        }
        logRefusal(client.peer, request, reply, failures);
        // Only an unsigned request that is answered with a 401 carries the
        // connection's challenge; a wrong login's answer carries a spent one.
        bool firstChallenge = !client.challenged && reply.login == Login::None && request.fault == RequestFault::None;
        client.challenged = client.challenged || firstChallenge || reply.login == Login::Failed;
        if (reply.login == Login::Failed) {
            if (turn < 0)
                return Next::Close;
            if (turn > now) {
                client.delayed = std::move(reply);
                client.dueAt = turn;
                return Next::Wait;
            }
        }
        if (firstChallenge && (olderAwaitsChallenge(client) || !loginDelays->takeChallenge(client.peer, now))) {
            client.delayed = std::move(reply);
            client.challengeWaits = true;
            client.dueAt = loginDelays->nextChallengeAt(client.peer, now);
            return Next::Wait;
        }
        if (!sendNow(client.socket, reply.text) || !reply.keep)
            return Next::Close;
    }
    return Next::Wait;
}

// Challenges from an address's share go to its connections in the order they came.
bool RtspServer::olderAwaitsChallenge(const Client& client) const {
    return std::any_of(waiting.begin(), waiting.end(), [&](const auto& other) {
        return other.get() != &client && other->challengeWaits && other->peer == client.peer &&
               other->connectedAt < client.connectedAt;
    });
}

// A connection that logged in gets its threads and a live place; when all
// are taken, the place of one that is not playing.
void RtspServer::admit(const std::shared_ptr<Client>& client) {
    removeClients(true);
    std::shared_ptr<Client> replaced;
    {
        std::lock_guard held(serverLock);
        size_t live = std::count_if(clients.begin(), clients.end(), [](const auto& c) { return !c->dead.load(); });
        if (live >= maxClients && !(replaced = takeLeastSettled())) {
            ::close(client->socket);
            return;
        }
        client->standing = Standing::LoggedIn;
        client->requestThread = std::thread([this, client] { readRequests(client); });
        client->sendThread = std::thread([this, client] { sendQueued(client); });
        clients.push_back(client);
    }
    if (replaced)
        drop(*replaced);
}

bool RtspServer::everyPlacePlays() {
    std::lock_guard held(serverLock);
    return size_t(std::count_if(clients.begin(), clients.end(), [](const auto& c) {
               return !c->dead.load() && c->standing.load() == Standing::Playing;
           })) >= maxClients;
}

// Under the server lock: out of the list, the live connection that is not
// playing and has come least far, the oldest of those; null when all play.
std::shared_ptr<RtspServer::Client> RtspServer::takeLeastSettled() {
    auto chosen = clients.end();
    for (auto it = clients.begin(); it != clients.end(); ++it) {
        Standing standing = (*it)->standing.load();
        if ((*it)->dead.load() || standing == Standing::Playing)
            continue;
        if (chosen == clients.end() || standing < (*chosen)->standing.load())
            chosen = it;
    }
    if (chosen == clients.end())
        return nullptr;
    std::shared_ptr<Client> taken = *chosen;
    clients.erase(chosen);
    return taken;
}

void RtspServer::removeClients(bool onlyDead) {
    std::vector<std::shared_ptr<Client>> removed;
    {
        std::lock_guard held(serverLock);
        for (auto it = clients.begin(); it != clients.end();) {
            if (!onlyDead || (*it)->dead.load()) {
                removed.push_back(*it);
                it = clients.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& client : removed)
        drop(*client);
}

// A client already out of the list: ends its threads and closes its socket.
void RtspServer::drop(Client& client) {
    markDead(client);
    shutdown(client.socket, SHUT_RDWR);
    client.requestThread.join();
    client.sendThread.join();
    ::close(client.socket);
}

// Wakes both of the client's threads, and a DESCRIBE waiting on its behalf.
void RtspServer::markDead(Client& client) {
    {
        std::lock_guard held(client.lock);
        client.dead = true;
    }
    client.wake.notify_all();
    { std::lock_guard held(serverLock); }
    formatCame.notify_all();
}

void RtspServer::readRequests(const std::shared_ptr<Client>& client) {
    nameThisThread("vdt-rtsp-read");
    std::string input = std::move(client->input);
    double requestStarted = client->requestStarted;
    bool ending = !handle(*client, client->loginRequest);
    char received[4096];
    while (!ending && !client->dead && !stopToken.stop_requested()) {
        // Whole requests already read are answered before more is read.
        if (FramedRequest framed = takeRequest(input); !framed.header.empty() || framed.fault != RequestFault::None) {
            ending = !handle(*client, framed);
            requestStarted = input.empty() ? never : nowMs();
            continue;
        }
        if (input.empty())
            requestStarted = never;
        bool playing = client->standing.load() == Standing::Playing;
        double deadline = playing ? never : deadlineOf(client->connectedAt, requestStarted);
        double now = nowMs();
        if (now >= deadline) {
            logDeadline(client->peer, client->connectedAt, requestStarted);
            break;
        }
        pollfd waiting{client->socket, POLLIN, 0};
        int ready = poll(&waiting, 1, int(std::clamp(deadline - now, 1.0, 1000.0)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        ssize_t count = recv(client->socket, received, sizeof received, 0);
        if (count <= 0)
            break;
        if (input.empty())
            requestStarted = nowMs();
        input.append(received, size_t(count));
    }
    {
        std::lock_guard held(client->lock);
        if (client->playing) {
            playingCount.fetch_sub(1);
            client->playing = false;
        }
    }
    markDead(*client);
}

// Waits for this address's turn to have a login checked; false when the
// connection ends first or would have to wait past its time to start playing.
bool RtspServer::waitForLoginTurn(Client& client) {
    double latest = client.standing.load() == Standing::Playing ? never : client.connectedAt + settleTimeMs;
    double turn = loginDelays->book(client.peer, nowMs(), latest);
    if (turn < 0)
        return false;
    std::unique_lock held(client.lock);
    auto wait = std::chrono::duration<double, std::milli>(turn - nowMs());
    client.wake.wait_for(held, std::chrono::duration_cast<std::chrono::steady_clock::duration>(wait),
                         [&] { return client.dead.load(); });
    return !client.dead && !stopToken.stop_requested();
}

std::shared_ptr<const StreamFormat> RtspServer::waitForParameterSets(Client& client) {
    stream->requestKeyPicture();
    std::unique_lock held(serverLock);
    formatCame.wait_for(held, stopToken, describeWait,
                        [&] { return (format && format->hasParameterSets()) || client.dead.load(); });
    return format;
}

bool RtspServer::handle(Client& client, const FramedRequest& framed) {
    RtspRequest request = parseRequest(framed);
    // Only a wrong password waits for its address's turn.
    if (client.session.login(request) == Login::Failed && !waitForLoginTurn(client))
        return false;
    std::shared_ptr<const StreamFormat> described;
    if (client.session.wantsParameterSets(request))
        described = waitForParameterSets(client);
    RtspReply reply = client.session.answer(request, described.get());
    int failures = 0;
    if (reply.login == Login::Failed) {
        client.session.spendNonce();
        failures = loginDelays->failed(client.peer, nowMs());
    }
    logRefusal(client.peer, request, reply, failures);
    if (reply.channel >= 0) {
        std::lock_guard held(client.lock);
        client.channel = reply.channel;
    }
    // How far the client has come counts from before it sees the answer, so that
    // a newcomer it lets in after the answer cannot take its place.
    Standing reached = reply.startsPlaying            ? Standing::Playing
                       : reply.login == Login::Passed ? Standing::LoggedIn
                                                      : Standing::Answered;
    if (client.standing.load() < reached)
        client.standing = reached;
    bool sent;
    {
        std::lock_guard sending(client.sendLock);
        sent = sendAll(client.socket, reinterpret_cast<const uint8_t*>(reply.text.data()), reply.text.size());
    }
    if (!sent)
        return false;
    if (reply.startsPlaying) {
        {
            std::lock_guard held(client.lock);
            if (!client.playing) {
                client.playing = true;
                client.waitingForKeyframe = true;
                playingCount.fetch_add(1);
            }
        }
        stream->requestKeyPicture();
    }
    return reply.keep;
}

void RtspServer::sendQueued(const std::shared_ptr<Client>& client) {
    nameThisThread("vdt-rtsp-send");
    while (!client->dead) {
        Buffer buffer;
        {
            std::unique_lock held(client->lock);
            client->wake.wait_for(held, std::chrono::milliseconds(200),
                                  [&] { return client->dead.load() || !client->queue.empty(); });
            if (client->dead || client->queue.empty())
                continue;
            buffer = std::move(client->queue.front());
            client->queue.pop_front();
        }
        bool sent;
        {
            std::lock_guard sending(client->sendLock);
            sent = sendAll(client->socket, buffer->data(), buffer->size());
        }
        if (!sent)
            markDead(*client);
    }
}

} // namespace vdt
