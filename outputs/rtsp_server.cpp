// The RTSP server's sockets and threads. Map of this file:
//   sending helpers            sendAll
//   RtspServer::Client         one connection: socket, session, queue, threads
//   construction and run       the server thread: listen, serve, wind down
//   serve / fanOut             pictures from the encoded stream to every playing client
//   accept / add / remove      the accept thread and the client list
//   readRequests / handle      a client's request thread (protocol in rtsp_session.cpp)
//   sendQueued                 a client's send thread
#include "outputs/rtsp_server.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <vector>

#include <arpa/inet.h>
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

} // namespace

// One accepted connection, shared by the client list and its two threads.
struct RtspServer::Client {
    Client(int socket, std::string peer, uint32_t sessionId, std::string nonce, const std::string& passwordDigest)
        : socket(socket), peer(std::move(peer)), session(sessionId, std::move(nonce), passwordDigest) {}

    const int socket;
    const std::string peer; // the receiver's address, for the log
    RtspSession session;    // request thread only
    // Started by the accept thread, joined by whoever removes the client.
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
      stream(std::move(stream)), passwordDigest(receiverPasswordDigest(password)) {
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
            [this, listener](std::stop_token stopAccepting) { acceptClients(stopAccepting, listener); });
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
    if (listener >= 0 && setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listener, 8) == 0)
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
    if (playing == 0)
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

void RtspServer::acceptClients(std::stop_token stop, int listener) {
    nameThisThread("vdt-rtsp-accept");
    int lastError = 0;
    while (!stop.stop_requested()) {
        pollfd waiting{listener, POLLIN, 0};
        if (poll(&waiting, 1, 200) <= 0 || !(waiting.revents & POLLIN))
            continue;
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        int socket = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (socket >= 0) {
            char text[INET_ADDRSTRLEN] = "?";
            inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
            addClient(socket, text);
        } else if (errno != lastError && errno != EAGAIN && errno != EINTR && errno != ECONNABORTED) {
            lastError = errno;
            logLine("output", std::string("The RTSP server could not accept a connection: ") + std::strerror(errno));
        }
    }
}

void RtspServer::addClient(int socket, const std::string& peer) {
    std::lock_guard held(serverLock);
    std::string nonce = clients.size() < maxClients ? newNonce() : "";
    if (nonce.empty()) {
        ::close(socket);
        return;
    }
    int on = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    timeval sendTimeout{4, 0};
    setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
    clientNumber += 1;
    auto client =
        std::make_shared<Client>(socket, peer, (clientNumber * 0x9E3779B1u) ^ ssrcSeed, nonce, passwordDigest);
    client->requestThread = std::thread([this, client] { readRequests(client); });
    client->sendThread = std::thread([this, client] { sendQueued(client); });
    clients.push_back(client);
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
    for (auto& client : removed) {
        markDead(*client);
        shutdown(client->socket, SHUT_RDWR);
        client->requestThread.join();
        client->sendThread.join();
        ::close(client->socket);
    }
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
    std::string input;
    char received[4096];
    bool ending = false;
    while (!ending && !client->dead && !stopToken.stop_requested()) {
        ssize_t count = recv(client->socket, received, sizeof received, 0);
        if (count <= 0)
            break;
        input.append(received, size_t(count));
        for (std::string header; !ending && !(header = takeRequest(input)).empty();)
            ending = !handle(*client, header);
        if (input.size() > maxWaitingBytes)
            break;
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

std::shared_ptr<const StreamFormat> RtspServer::waitForParameterSets(Client& client) {
    stream->requestKeyPicture();
    std::unique_lock held(serverLock);
    formatCame.wait_for(held, stopToken, describeWait,
                        [&] { return (format && format->hasParameterSets()) || client.dead.load(); });
    return format;
}

bool RtspServer::handle(Client& client, const std::string& header) {
    RtspRequest request = parseRequest(header);
    std::shared_ptr<const StreamFormat> described;
    if (client.session.wantsParameterSets(request))
        described = waitForParameterSets(client);
    RtspReply reply = client.session.answer(request, described.get());
    if (reply.text.starts_with("RTSP/1.0 401") && !findHeader(header, "Authorization").empty())
        logLine("output", "The RTSP server refused a login from " + client.peer + " for " + request.method + " " +
                              withoutSecrets(request.url) + ".");
    else if (reply.text.starts_with("RTSP/1.0 503"))
        logLine("output", "The RTSP server had no parameter sets to describe the stream to " + client.peer + ".");
    if (reply.channel >= 0) {
        std::lock_guard held(client.lock);
        client.channel = reply.channel;
    }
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
