// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// A small RTSP server of our own: one H.264 stream for every receiver, as RTP
// interleaved on each receiver's RTSP connection (no UDP, no RTCP). Receivers
// log in with RTSP Digest authentication as one user with the operator's
// password. The protocol lives in rtsp_session.h, the RTP packets in rtp.h;
// this is the sockets and threads around them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "outputs/encoded_stream.h"
#include "outputs/output.h"

namespace vdt {

struct FramedRequest;

class RtspServer final : public Output {
public:
    // Without a password the server does not open its port. Only a digest of
    // the password is kept. The first form encodes on a stream of its own.
    RtspServer(int port, int bitrate, double rate, const std::string& password);
    RtspServer(int port, std::shared_ptr<EncodedStream> stream, const std::string& password);
    ~RtspServer() override;

    bool isSending() override { return playingCount.load() > 0; }

    // Connections that have not logged in wait on the accept thread, this many
    // at most; a newcomer takes the place of one from the address holding the
    // most. Only a receiver that logs in gets threads and one of the 16 places.
    static constexpr size_t waitingPlaces = 64;

    const int port;
    const int bitrate;
    const double rate;

private:
    struct Client;
    class LoginDelays;
    enum class Next { Wait, Close, Admit };
    void run(std::stop_token stop);
    int openListener();
    void serve(std::stop_token stop);
    void serveWaiting(std::stop_token stop, int listener);
    void acceptWaiting(std::stop_token stop, int listener);
    size_t leastWantedWaiting() const;
    Next stepWaiting(Client& client, short events);
    Next answerWaiting(Client& client);
    bool olderAwaitsChallenge(const Client& client) const;
    void admit(const std::shared_ptr<Client>& client);
    bool everyPlacePlays();
    std::shared_ptr<Client> takeLeastSettled();
    void removeClients(bool onlyDead);
    void drop(Client& client);
    void readRequests(const std::shared_ptr<Client>& client);
    bool waitForLoginTurn(Client& client);
    void sendQueued(const std::shared_ptr<Client>& client);
    bool handle(Client& client, const FramedRequest& framed);
    std::shared_ptr<const StreamFormat> waitForParameterSets(Client& client);
    void publishFormat(const std::shared_ptr<const StreamFormat>& newest);
    void fanOut(const EncodedPicture& picture);
    void markDead(Client& client);
    void updateStatus(const std::string& label);

    // Set by the constructor, read-only after.
    const std::shared_ptr<EncodedStream> stream;
    const std::string passwordDigest;               // MD5 of user:realm:password
    const std::unique_ptr<LoginDelays> loginDelays; // locks itself; used by every request thread
    // Written by the server thread before it starts any other; read-only after.
    std::stop_token stopToken;
    uint32_t ssrcSeed = 0;

    std::atomic<int> playingCount{0}; // clients playing; changed by their request threads

    // The server lock, taken before any client's lock.
    std::mutex serverLock;
    std::condition_variable_any formatCame;     // with serverLock: `format` changed, or a client died
    std::list<std::shared_ptr<Client>> clients; // under serverLock: those that logged in
    std::shared_ptr<const StreamFormat> format; // under serverLock: the newest picture's; null before the first

    // Accept thread only: the connections that have not logged in, oldest first.
    std::vector<std::shared_ptr<Client>> waiting;
    uint32_t clientNumber = 0;
    int acceptError = 0; // the last one logged

    uint16_t sequence = 0; // server thread only: the next RTP sequence number, one for all clients

    std::jthread thread; // last: started when everything above exists
};

} // namespace vdt
