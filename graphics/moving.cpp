// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Map: the Player (its state, the decoding thread's passes, frameAt and the
// operator's calls); the factory and statistics; readMoving.
#include "graphics/moving.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "frame/frame.h"
#include "frame/log.h"
#include "graphics/animation_decoder.h"
#include "graphics/file_bytes.h"
#include "graphics/thread_priority.h"

namespace vdt {

namespace {

constexpr size_t queueLength = 6;
constexpr double gapMs = 400; // a longer pause in calls does not make the animation skip ahead
constexpr double maxSlackMs = 20;
constexpr size_t keptDecodeTimes = 10000;
const char* const unreadable = "This animation can no longer be read.";

struct TimedPicture {
    cv::Mat picture;
    double timeMs; // on the animation's timeline
};

class Player final : public Animation {
public:
    explicit Player(MovingSource source) : source(std::move(source)), repeat(this->source.repeat) {
        thread = std::thread([this] { run(); });
    }

    ~Player() override {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        stopFlag.store(true);
        wake.notify_all();
        thread.join();
    }

    cv::Mat frameAt(double now) override;
    void restart() override;
    void setRepeat(bool on) override;
    std::string problem() override;

    PlayerStatistics statistics() {
        std::lock_guard lock(mutex);
        return counted;
    }

private:
    struct Pass {
        int pictures = 0;
        double lastEndMs = 0; // the last picture's time plus its duration
    };

    void run();
    Pass play(std::unique_lock<std::mutex>& lock);
    bool decodeTimed(AnimationDecoder& decoder, DecodedPicture& picture);

    const MovingSource source;         // the bytes are shared, never copied
    std::atomic<bool> stopFlag{false}; // for FFmpeg's interrupt callback

    // All under `mutex`, shared by the decoding thread, the engine thread
    // (frameAt) and the operator's thread (restart, setRepeat, problem).
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<TimedPicture> queue;
    bool stop = false;
    bool restartWanted = false;
    bool firstCall = true;
    bool repeat;
    bool passesOver = false; // not repeating, and the last picture is queued or shown
    double base = 0;         // engine time of the timeline's 0
    double lastCall = 0;     // engine time of the previous frameAt
    double loopOffset = 0;
    double queuedEndMs = 0; // where the next picture falls on the timeline
    std::string problemText;
    PlayerStatistics counted;

    std::thread thread; // last: started once everything above exists
};

void Player::run() {
    lowerThisThread();
    std::unique_lock lock(mutex);
    while (!stop) {
        restartWanted = false;
        firstCall = true;
        passesOver = false;
        queue.clear();
        loopOffset = 0;
        queuedEndMs = 0;
        for (;;) {
            Pass pass = play(lock);
            if (stop || restartWanted)
                break;
            if (pass.pictures == 0) {
                problemText = unreadable;
                logLine("animation", "No picture could be decoded from " + source.movingFile);
                wake.wait(lock, [this] { return stop || restartWanted; });
                break;
            }
            problemText.clear();
            counted.passes++;
            if (!repeat) {
                passesOver = true;
                wake.wait(lock, [this] { return stop || restartWanted || repeat; });
                break; // a restart, or repeat switched on: again from the first frame
            }
            loopOffset += pass.lastEndMs; // the timeline runs on without a jump
        }
    }
}

// One pass through the file; the lock is held on entry and on return.
Player::Pass Player::play(std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    Pass pass;
    {
        AnimationDecoder decoder(source, &stopFlag);
        DecodedPicture picture;
        while (decoder.opened() && decodeTimed(decoder, picture)) {
            lock.lock();
            pass.lastEndMs = picture.timeMs + picture.durationMs;
            pass.pictures++;
            wake.wait(lock, [this] { return stop || restartWanted || queue.size() < queueLength; });
            if (stop || restartWanted)
                break;
            queue.push_back({std::move(picture.picture), picture.timeMs + loopOffset});
            queuedEndMs = pass.lastEndMs + loopOffset;
            lock.unlock();
        }
        if (lock.owns_lock())
            lock.unlock(); // the decoder closes without the lock
    }
    lock.lock();
    return pass;
}

bool Player::decodeTimed(AnimationDecoder& decoder, DecodedPicture& picture) {
    double start = nowMs();
    if (!decoder.next(picture))
        return false;
    double took = nowMs() - start;
    std::lock_guard lock(mutex);
    counted.pictures++;
    if (counted.decodeMs.size() >= keptDecodeTimes)
        counted.decodeMs.erase(counted.decodeMs.begin());
    counted.decodeMs.push_back(took);
    return true;
}

cv::Mat Player::frameAt(double now) {
    cv::Mat answer;
    {
        std::lock_guard lock(mutex);
        if (queue.empty()) {
            // Still decoding, and the next picture's moment has come.
            if (!firstCall && !restartWanted && !passesOver && problemText.empty() && now >= base + queuedEndMs)
                counted.lateFrames++;
            if (lastCall > 0)
                lastCall = now;
            return answer;
        }
        // A picture counts as due from half a call interval before its time,
        // so that calls at the animation's own rate, arriving a little early
        // or late, each take one picture instead of none and then two.
        double slack = 0;
        if (firstCall) {
            base = now;
            firstCall = false;
        } else if (now - lastCall > gapMs) {
            base += now - lastCall;
        } else {
            slack = std::min(0.5 * (now - lastCall), maxSlackMs);
        }
        lastCall = now;
        while (!queue.empty() && now + slack >= queue.front().timeMs + base) {
            answer = std::move(queue.front().picture);
            queue.pop_front();
        }
    }
    if (!answer.empty())
        wake.notify_all();
    return answer;
}

void Player::restart() {
    {
        std::lock_guard lock(mutex);
        restartWanted = true;
        queue.clear();
    }
    wake.notify_all();
}

void Player::setRepeat(bool on) {
    {
        std::lock_guard lock(mutex);
        if (repeat == on)
            return;
        repeat = on;
    }
    wake.notify_all();
}

std::string Player::problem() {
    std::lock_guard lock(mutex);
    return problemText;
}

} // namespace

MovingSource movingSourceOf(const GraphicContent& content) {
    return {content.movingFile, content.movingData, content.repeat};
}

std::shared_ptr<Animation> makePlayer(const MovingSource& source) {
    return std::make_shared<Player>(source);
}

PlayerStatistics playerStatistics(Moving& moving) {
    auto* player = dynamic_cast<Player*>(&moving);
    return player ? player->statistics() : PlayerStatistics{};
}

bool readMoving(const std::string& path, MovingSource& source, cv::Mat& firstPicture, std::string* problem) {
    struct stat status {};
    int file = openRegularFile(path, status, problem);
    if (file < 0) {
        logLine("animation",
                "Cannot read " + path + ": " + (problem && !problem->empty() ? *problem : std::strerror(errno)));
        return false;
    }
    ::close(file);
    MovingSource read;
    read.movingFile = path;
    if (uintmax_t(status.st_size) <= movingInMemoryBytes) {
        auto bytes = std::make_shared<std::vector<uint8_t>>();
        if (!readFileBytes(path, *bytes, problem)) {
            logLine("animation", "Cannot read " + path);
            return false;
        }
        read.movingData = std::move(bytes);
    }
    AnimationDecoder decoder(read);
    DecodedPicture first, second;
    if (!decoder.opened() || !decoder.next(first)) {
        if (problem && !decoder.refusal().empty())
            *problem = decoder.refusal();
        return false;
    }
    firstPicture = first.picture;
    if (!decoder.next(second))
        return false; // one picture: not moving
    source = std::move(read);
    return true;
}

} // namespace vdt
