#include "outputs/rtsp_server.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/base64.h>
#include <libavutil/md5.h>
}

namespace vdt {

namespace {

constexpr size_t maxPayload = 1400;
constexpr size_t maxClients = 16;
constexpr size_t maxQueued = 12;
constexpr size_t maxSendChunk = 1 << 20;
constexpr size_t maxWaiting = 65536;

using Buffer = std::shared_ptr<const std::vector<uint8_t>>;

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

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

void putBigEndian16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

void putBigEndian32(std::vector<uint8_t>& out, uint32_t value) {
    putBigEndian16(out, value >> 16);
    putBigEndian16(out, value & 0xFFFF);
}

void startRtpFrame(std::vector<uint8_t>& out, size_t payload, bool marker, uint32_t timestamp, uint32_t ssrc,
                   uint16_t& sequence) {
    out.push_back('$');
    out.push_back(0);
    putBigEndian16(out, uint32_t(12 + payload));
    out.push_back(0x80);
    out.push_back(marker ? 0xE0 : 0x60);
    putBigEndian16(out, sequence++);
    putBigEndian32(out, timestamp);
    putBigEndian32(out, ssrc);
}

std::string base64(const std::vector<uint8_t>& bytes) {
    std::string text(AV_BASE64_SIZE(bytes.size()), '\0');
    av_base64_encode(text.data(), int(text.size()), bytes.data(), int(bytes.size()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

std::string hex8(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

std::string hexOf(const uint8_t* bytes, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 15]);
    }
    return text;
}

// Takes as long for every pair of texts of the same length, so that the time
// of an answer tells nothing about how much of a guess was right.
bool sameInConstantTime(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (size_t i = 0; i < a.size(); ++i)
        difference |= uint8_t(a[i] ^ b[i]);
    return difference == 0;
}

// The name=value and name="value" pairs of a Digest credentials value, names
// in lower case.
std::map<std::string, std::string> digestParameters(const std::string& text) {
    std::map<std::string, std::string> parameters;
    size_t at = 0;
    auto skip = [&](const char* characters) {
        while (at < text.size() && std::strchr(characters, text[at]))
            ++at;
    };
    while (at < text.size()) {
        skip(" \t,");
        size_t equals = text.find('=', at);
        if (equals == std::string::npos)
            break;
        std::string name = text.substr(at, equals - at);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
            name.pop_back();
        for (char& c : name)
            c = char(std::tolower(uint8_t(c)));
        at = equals + 1;
        skip(" \t");
        std::string value;
        if (at < text.size() && text[at] == '"') {
            for (++at; at < text.size() && text[at] != '"'; ++at) {
                if (text[at] == '\\' && at + 1 < text.size())
                    ++at;
                value.push_back(text[at]);
            }
            ++at;
        } else {
            size_t end = text.find(',', at);
            value = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
                value.pop_back();
            at = end == std::string::npos ? text.size() : end;
        }
        parameters[name] = value;
    }
    return parameters;
}

} // namespace

struct RtspServer::Client {
    int socket = -1;
    std::thread requestThread;
    std::thread sendThread;
    std::mutex lock;
    std::mutex sendLock;
    std::condition_variable wake;
    std::deque<Buffer> queue;
    bool playing = false;
    bool waitingForKeyframe = false;
    bool setUp = false;
    int channel = 0;
    std::atomic<bool> dead{false};
    uint32_t sessionId = 0;
    std::string nonce; // this connection's Digest challenge
};

std::vector<NalUnit> splitNalUnits(const uint8_t* data, size_t size) {
    std::vector<NalUnit> units;
    auto startCodeAt = [&](size_t i) { return i + 3 <= size && data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1; };
    size_t i = 0;
    while (i < size && !startCodeAt(i))
        ++i;
    while (i < size) {
        size_t begin = i + 3;
        size_t end = begin;
        while (end < size && !startCodeAt(end))
            ++end;
        size_t length = end - begin;
        while (length > 1 && data[begin + length - 1] == 0)
            --length;
        units.push_back({data + begin, length});
        i = end;
    }
    return units;
}

void appendRtpFrames(std::vector<uint8_t>& out, const std::vector<NalUnit>& units, uint32_t timestamp, uint32_t ssrc,
                     uint16_t& sequence) {
    for (size_t u = 0; u < units.size(); ++u) {
        const NalUnit& unit = units[u];
        bool lastUnit = u + 1 == units.size();
        if (unit.size <= maxPayload) {
            startRtpFrame(out, unit.size, lastUnit, timestamp, ssrc, sequence);
            out.insert(out.end(), unit.data, unit.data + unit.size);
            continue;
        }
        uint8_t indicator = (unit.data[0] & 0x60) | 28;
        uint8_t type = unit.data[0] & 0x1F;
        size_t offset = 1;
        while (offset < unit.size) {
            size_t piece = std::min(maxPayload - 2, unit.size - offset);
            bool firstPiece = offset == 1;
            bool lastPiece = offset + piece == unit.size;
            startRtpFrame(out, piece + 2, lastUnit && lastPiece, timestamp, ssrc, sequence);
            out.push_back(indicator);
            out.push_back(uint8_t((firstPiece ? 0x80 : 0) | (lastPiece ? 0x40 : 0) | type));
            out.insert(out.end(), unit.data + offset, unit.data + offset + piece);
            offset += piece;
        }
    }
}

std::string sdpFor(const std::vector<uint8_t>& sps, const std::vector<uint8_t>& pps) {
    char profile[8];
    std::snprintf(profile, sizeof profile, "%02X%02X%02X", sps[1], sps[2], sps[3]);
    return "v=0\r\n"
           "o=- 1 1 IN IP4 0.0.0.0\r\n"
           "s=Verdanta\r\n"
           "c=IN IP4 0.0.0.0\r\n"
           "t=0 0\r\n"
           "a=control:*\r\n"
           "m=video 0 RTP/AVP 96\r\n"
           "a=rtpmap:96 H264/90000\r\n"
           "a=fmtp:96 packetization-mode=1;profile-level-id=" +
           std::string(profile) + ";sprop-parameter-sets=" + base64(sps) + "," + base64(pps) +
           "\r\n"
           "a=control:track0\r\n";
}

std::string findHeader(const std::string& header, const std::string& name) {
    size_t line = 0;
    while ((line = header.find("\r\n", line)) != std::string::npos) {
        line += 2;
        if (header.size() - line <= name.size() || header[line + name.size()] != ':' ||
            strncasecmp(header.c_str() + line, name.c_str(), name.size()) != 0)
            continue;
        size_t value = line + name.size() + 1;
        while (value < header.size() && header[value] == ' ')
            ++value;
        size_t end = header.find("\r\n", value);
        return header.substr(value, end == std::string::npos ? std::string::npos : end - value);
    }
    return "";
}

std::string md5Hex(const std::string& text) {
    uint8_t digest[16];
    av_md5_sum(digest, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return hexOf(digest, sizeof digest);
}

std::string newNonce() {
    uint8_t bytes[16];
    if (getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes))
        return "";
    return hexOf(bytes, sizeof bytes);
}

bool digestAuthorized(const std::string& authorization, const std::string& method, const std::string& url,
                      const std::string& passwordDigest, const std::string& nonce) {
    if (passwordDigest.empty() || nonce.empty() || authorization.size() < 7 ||
        strncasecmp(authorization.c_str(), "Digest ", 7) != 0)
        return false;
    auto parameters = digestParameters(authorization.substr(7));
    if (parameters["username"] != receiverUser || parameters["realm"] != receiverRealm ||
        parameters["nonce"] != nonce || parameters["uri"] != url)
        return false;
    std::string response = parameters["response"];
    for (char& c : response)
        c = char(std::tolower(uint8_t(c)));
    std::string expected = md5Hex(passwordDigest + ":" + nonce + ":" + md5Hex(method + ":" + url));
    return sameInConstantTime(response, expected);
}

RtspServer::RtspServer(int port, int bitrate, double rate, const std::string& password)
    : port(port), bitrate(bitrate), rate(rate),
      passwordDigest(password.empty() ? "" : md5Hex(std::string(receiverUser) + ":" + receiverRealm + ":" + password)) {
    setStatus("Starting");
    thread = std::thread([this] { run(); });
}

RtspServer::~RtspServer() {
    stop = true;
    thread.join();
}

void RtspServer::run() {
    if (passwordDigest.empty()) {
        setStatus("Set a password for receivers before starting the server.");
        return;
    }
    ssrcSeed = uint32_t(uint64_t(nowMs() * 1000)) * 0x9E3779B1u;

    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(uint16_t(port));
    if (listener < 0 || setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 8) != 0) {
        setStatus("Port " + std::to_string(port) + " could not be opened. Another program may be using it.");
        if (listener >= 0)
            ::close(listener);
        return;
    }

    setStatus("Waiting for video");
    acceptThread = std::thread([this, listener] { acceptClients(listener); });
    serve();
    while (!stop)
        sleepMs(50);
    // The accept thread leaves its poll within 200 ms of the stop; only then
    // is the listening socket closed under it.
    acceptThread.join();
    ::close(listener);
    removeClients(false);
}

bool RtspServer::serve() {
    Encoder encoder;
    int width = 0, height = 0;
    auto consume = [this](AVPacket* packet) { return packetise(packet->data, size_t(packet->size), packet->pts); };
    while (!stop) {
        FramePtr frame = slot->take(nowMs() + 100);
        removeClients(true);
        if (!frame)
            continue;
        if (frame->width != width || frame->height != height) {
            width = frame->width;
            height = frame->height;
            removeClients(false);
            {
                std::lock_guard lock(serverLock);
                sps.clear();
                pps.clear();
            }
            if (!openEncoder(encoder, width, height, frame->bt709, rate, bitrate, false)) {
                setStatus("No working video encoder was found on this computer.");
                return false;
            }
            keyframeRequest = true;
        }
        if (encodeFrame(encoder, *frame, keyframeRequest.exchange(false), consume)) {
            recordSent(*frame);
            updateStatus(encoder.label);
        } else {
            width = height = 0;
        }
    }
    return true;
}

void RtspServer::updateStatus(const std::string& label) {
    int playing = playingCount.load();
    if (playing == 0)
        setStatus("Ready for receivers, " + label);
    else
        setStatus("Sending to " + std::to_string(playing) + (playing == 1 ? " receiver, " : " receivers, ") + label);
}

void RtspServer::acceptClients(int listener) {
    while (!stop) {
        pollfd waiting{listener, POLLIN, 0};
        if (poll(&waiting, 1, 200) <= 0 || !(waiting.revents & POLLIN))
            continue;
        int socket = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket >= 0)
            addClient(socket);
    }
}

void RtspServer::addClient(int socket) {
    std::lock_guard lock(serverLock);
    std::string nonce = clients.size() < maxClients ? newNonce() : "";
    if (nonce.empty()) {
        ::close(socket);
        return;
    }
    int on = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    timeval sendTimeout{4, 0};
    setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
    auto client = std::make_shared<Client>();
    client->socket = socket;
    client->nonce = nonce;
    clientNumber += 1;
    client->sessionId = (clientNumber * 0x9E3779B1u) ^ ssrcSeed;
    client->requestThread = std::thread([this, client] { readRequests(client); });
    client->sendThread = std::thread([this, client] { sendQueued(client); });
    clients.push_back(client);
}

void RtspServer::removeClients(bool onlyDead) {
    std::vector<std::shared_ptr<Client>> removed;
    {
        std::lock_guard lock(serverLock);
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
        {
            std::lock_guard lock(client->lock);
            client->dead = true;
        }
        client->wake.notify_all();
        shutdown(client->socket, SHUT_RDWR);
        client->requestThread.join();
        client->sendThread.join();
        ::close(client->socket);
    }
}

void RtspServer::readRequests(const std::shared_ptr<Client>& client) {
    std::string input;
    char received[4096];
    bool ending = false;
    while (!ending && !client->dead && !stop) {
        ssize_t count = recv(client->socket, received, sizeof received, 0);
        if (count <= 0)
            break;
        input.append(received, size_t(count));
        while (!ending && !input.empty()) {
            if (input[0] == '$') {
                if (input.size() < 4)
                    break;
                size_t length = 4 + (size_t(uint8_t(input[2])) << 8 | uint8_t(input[3]));
                if (input.size() < length)
                    break;
                input.erase(0, length);
                continue;
            }
            size_t end = input.find("\r\n\r\n");
            if (end == std::string::npos)
                break;
            std::string header = input.substr(0, end + 2);
            long bodyLength = std::atol(findHeader(header, "Content-Length").c_str());
            bodyLength = std::clamp(bodyLength, 0L, 60000L);
            size_t total = end + 4 + size_t(bodyLength);
            if (input.size() < total)
                break;
            input.erase(0, total);
            ending = !answer(*client, header);
        }
        if (input.size() > maxWaiting)
            break;
    }
    {
        std::lock_guard lock(client->lock);
        if (client->playing) {
            playingCount.fetch_sub(1);
            client->playing = false;
        }
        client->dead = true;
    }
    client->wake.notify_all();
}

void RtspServer::sendQueued(const std::shared_ptr<Client>& client) {
    while (!client->dead) {
        Buffer buffer;
        {
            std::unique_lock lock(client->lock);
            client->wake.wait_for(lock, std::chrono::milliseconds(200),
                                  [&] { return client->dead.load() || !client->queue.empty(); });
            if (client->dead || client->queue.empty())
                continue;
            buffer = std::move(client->queue.front());
            client->queue.pop_front();
        }
        std::lock_guard sendLock(client->sendLock);
        if (!sendAll(client->socket, buffer->data(), buffer->size()))
            client->dead = true;
    }
}

std::string RtspServer::describe(const std::string& url, int cseq, Client& client) {
    keyframeRequest = true;
    std::vector<uint8_t> seqSet, picSet;
    for (int i = 0; i < 60 && !stop && !client.dead; ++i) {
        {
            std::lock_guard lock(serverLock);
            seqSet = sps;
            picSet = pps;
        }
        if (!seqSet.empty() && !picSet.empty())
            break;
        sleepMs(50);
    }
    std::string start = "RTSP/1.0 ";
    std::string number = "\r\nCSeq: " + std::to_string(cseq) + "\r\n";
    if (seqSet.size() < 4 || picSet.empty())
        return start + "503 Service Unavailable" + number + "\r\n";
    std::string body = sdpFor(seqSet, picSet);
    std::string base = url.empty() || url.back() != '/' ? url + "/" : url;
    return start + "200 OK" + number + "Content-Type: application/sdp\r\nContent-Base: " + base +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

bool RtspServer::answer(Client& client, const std::string& request) {
    size_t space = request.find(' ');
    std::string method = request.substr(0, space);
    std::string url;
    if (space != std::string::npos) {
        size_t end = request.find_first_of(" \r\n", space + 1);
        url = request.substr(space + 1, end == std::string::npos ? std::string::npos : end - space - 1);
    }
    int cseq = std::atoi(findHeader(request, "CSeq").c_str());
    std::string session = "Session: " + hex8(client.sessionId) + ";timeout=60\r\n";

    std::string status = "200 OK";
    std::string extra;
    bool keep = true;
    bool startsPlaying = false;
    std::string reply;
    if (!digestAuthorized(findHeader(request, "Authorization"), method, url, passwordDigest, client.nonce)) {
        status = "401 Unauthorized";
        extra =
            "WWW-Authenticate: Digest realm=\"" + std::string(receiverRealm) + "\", nonce=\"" + client.nonce + "\"\r\n";
    } else if (method == "OPTIONS") {
        extra = "Public: OPTIONS, DESCRIBE, SETUP, PLAY, GET_PARAMETER, SET_PARAMETER, TEARDOWN\r\n";
    } else if (method == "DESCRIBE") {
        reply = describe(url, cseq, client);
    } else if (method == "SETUP") {
        std::string transport = findHeader(request, "Transport");
        if (transport.find("RTP/AVP/TCP") == std::string::npos) {
            status = "461 Unsupported Transport";
        } else {
            size_t at = transport.find("interleaved=");
            int n = at == std::string::npos ? 0 : std::clamp(std::atoi(transport.c_str() + at + 12), 0, 254);
            {
                std::lock_guard lock(client.lock);
                client.channel = n;
                client.setUp = true;
            }
            extra = "Transport: RTP/AVP/TCP;unicast;interleaved=" + std::to_string(n) + "-" + std::to_string(n + 1) +
                    "\r\n" + session;
        }
    } else if (method == "PLAY") {
        bool setUp;
        {
            std::lock_guard lock(client.lock);
            setUp = client.setUp;
        }
        if (!setUp) {
            status = "455 Method Not Valid in This State";
        } else {
            extra = session + "Range: npt=now-\r\n";
            startsPlaying = true;
        }
    } else if (method == "GET_PARAMETER" || method == "SET_PARAMETER") {
        extra = session;
    } else if (method == "TEARDOWN") {
        extra = session;
        keep = false;
    } else {
        status = "501 Not Implemented";
    }
    if (reply.empty())
        reply = "RTSP/1.0 " + status + "\r\nCSeq: " + std::to_string(cseq) + "\r\n" + extra + "\r\n";

    bool sent;
    {
        std::lock_guard sendLock(client.sendLock);
        sent = sendAll(client.socket, reinterpret_cast<const uint8_t*>(reply.data()), reply.size());
    }
    if (!sent)
        return false;
    if (startsPlaying) {
        {
            std::lock_guard lock(client.lock);
            if (!client.playing) {
                client.playing = true;
                client.waitingForKeyframe = true;
                playingCount.fetch_add(1);
            }
        }
        keyframeRequest = true;
    }
    return keep;
}

bool RtspServer::packetise(const uint8_t* data, size_t size, int64_t pts) {
    std::vector<NalUnit> units = splitNalUnits(data, size);
    bool hasIdr = false;
    std::vector<NalUnit> kept;
    for (const NalUnit& unit : units) {
        int type = unit.data[0] & 0x1F;
        if (type == 5)
            hasIdr = true;
        if (type == 7 || type == 8) {
            std::lock_guard lock(serverLock);
            (type == 7 ? sps : pps).assign(unit.data, unit.data + unit.size);
        }
        if (unit.size > 1 && type != 9)
            kept.push_back(unit);
    }
    if (kept.empty())
        return true;

    auto shared = std::make_shared<std::vector<uint8_t>>();
    appendRtpFrames(*shared, kept, uint32_t(uint64_t(pts)) + ssrcSeed, ssrcSeed, sequence);

    std::lock_guard lock(serverLock);
    for (auto& client : clients) {
        {
            std::lock_guard clientLock(client->lock);
            if (!client->playing || client->dead)
                continue;
            if (client->queue.size() > maxQueued) {
                client->queue.clear();
                client->waitingForKeyframe = true;
                keyframeRequest = true;
            }
            if (client->waitingForKeyframe && !hasIdr)
                continue;
            client->waitingForKeyframe = false;
            if (client->channel == 0) {
                client->queue.push_back(shared);
            } else {
                auto copy = std::make_shared<std::vector<uint8_t>>(*shared);
                for (size_t at = 0; at + 4 <= copy->size();
                     at += 4 + ((size_t((*copy)[at + 2]) << 8) | (*copy)[at + 3]))
                    (*copy)[at + 1] = uint8_t(client->channel);
                client->queue.push_back(std::move(copy));
            }
        }
        client->wake.notify_one();
    }
    return true;
}

} // namespace vdt
