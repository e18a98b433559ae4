// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// A thread of the tracker's own that runs background jobs one after another
// at a lowered priority: the SIFT features of new views and the lens
// measurement at the lowest, the relocalisation search below normal. The
// priority is lowered once when the thread starts, so that it never has to be
// raised again (which Linux allows only to privileged processes).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace vdt {

// Niceness values for setpriority. The lowest priority of a thread that still
// has work that matters is two steps below normal, not idle: a view's
// features left to starve behind every busy process would be computed by the
// next search instead, inside its time budget.
inline constexpr int lowestPriority = 10;
inline constexpr int belowNormalPriority = 5;

// Lowers the calling thread (not the whole process) to `niceness`; a thread
// that already runs at that niceness or lower is left as it is.
void lowerThisThreadTo(int niceness);

class BackgroundThread {
public:
    explicit BackgroundThread(int niceness);
    ~BackgroundThread(); // drops the jobs not yet started and joins
    BackgroundThread(const BackgroundThread&) = delete;
    BackgroundThread& operator=(const BackgroundThread&) = delete;

    void post(std::function<void()> job);

private:
    void run(std::stop_token stop);

    const int niceness;
    std::mutex lock;                  // guards `jobs`
    std::condition_variable_any wake; // a job was posted
    std::deque<std::function<void()>> jobs;
    std::jthread thread; // last: started once everything above exists
};

} // namespace vdt
