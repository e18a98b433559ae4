// A small RTSP server of our own: one H.264 stream for every receiver, as RTP
// interleaved on each receiver's RTSP connection (no UDP, no RTCP). Receivers
// log in with RTSP Digest authentication as one user with the operator's password.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "outputs/output.h"

namespace vdt {

class RtspServer final : public Output {
public:
    // Without a password the server does not open its port. Only a digest of
    // the password is kept.
    RtspServer(int port, int bitrate, double rate, const std::string& password);
    ~RtspServer() override;

    bool isSending() override { return playingCount.load() > 0; }

    const int port;
    const int bitrate;
    const double rate;

    struct Client;

private:
    void run();
    bool serve();
    void acceptClients(int listener);
    void addClient(int socket);
    void removeClients(bool onlyDead);
    void readRequests(const std::shared_ptr<Client>& client);
    void sendQueued(const std::shared_ptr<Client>& client);
    bool answer(Client& client, const std::string& request);
    bool packetise(const uint8_t* data, size_t size, int64_t pts);
    std::string describe(const std::string& url, int cseq, Client& client);
    void updateStatus(const std::string& label);

    std::atomic<bool> stop{false};
    std::atomic<bool> keyframeRequest{true};
    std::atomic<int> playingCount{0};

    std::mutex serverLock;
    std::list<std::shared_ptr<Client>> clients;
    std::vector<uint8_t> sps;
    std::vector<uint8_t> pps;

    const std::string passwordDigest; // MD5 of user:realm:password
    uint32_t ssrcSeed = 0;
    uint32_t clientNumber = 0;
    uint16_t sequence = 0;
    std::thread acceptThread;
    std::thread thread;
};

// The NAL units of an Annex B byte stream, split at every 00 00 01 start code,
// with trailing zero bytes dropped.
struct NalUnit {
    const uint8_t* data;
    size_t size;
};
std::vector<NalUnit> splitNalUnits(const uint8_t* data, size_t size);

// Appends `units` to `out` as interleaved RTP frames on channel 0 (RFC 6184
// packetization mode 1, RFC 2326 "$" framing): whole units up to 1400 bytes,
// FU-A fragments beyond, the marker on the very last packet.
void appendRtpFrames(std::vector<uint8_t>& out, const std::vector<NalUnit>& units, uint32_t timestamp, uint32_t ssrc,
                     uint16_t& sequence);

// The SDP that describes the stream with these parameter sets.
std::string sdpFor(const std::vector<uint8_t>& sps, const std::vector<uint8_t>& pps);

// The value of header `name` in an RTSP header block (lines after the first),
// without regard to case; empty when missing.
std::string findHeader(const std::string& header, const std::string& name);

// The receivers' login: RTSP Digest authentication (RFC 2617 without qop, as
// RTSP players speak it) for one user in one realm.
inline constexpr const char* receiverUser = "verdanta";
inline constexpr const char* receiverRealm = "Verdanta";

// Lower-case hex MD5 of `text`.
std::string md5Hex(const std::string& text);

// 128 random bits from the system's cryptographic source as hex; empty when
// the source fails.
std::string newNonce();

// True when an "Authorization" value answers `nonce` for this request with the
// password whose digest is `passwordDigest`.
bool digestAuthorized(const std::string& authorization, const std::string& method, const std::string& url,
                      const std::string& passwordDigest, const std::string& nonce);

} // namespace vdt
