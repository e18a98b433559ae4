// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "tracking/background.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

#include "frame/log.h"

namespace vdt {

void lowerThisThreadTo(int niceness) {
    // On Linux the niceness of PRIO_PROCESS with a thread id is that thread's
    // alone. A thread started already lower (the whole program run under
    // nice) stays where it is: raising it is neither wanted nor allowed.
    id_t self = id_t(gettid());
    errno = 0;
    int now = getpriority(PRIO_PROCESS, self);
    if (errno == 0 && now >= niceness)
        return;
    if (setpriority(PRIO_PROCESS, self, niceness) != 0)
        logLine("tracking", std::string("Could not lower a background thread's priority: ") + std::strerror(errno));
}

BackgroundThread::BackgroundThread(int niceness) : niceness(niceness) {
    thread = std::jthread([this](std::stop_token stop) { run(stop); });
}

BackgroundThread::~BackgroundThread() {
    thread.request_stop();
    wake.notify_all();
    thread.join();
}

void BackgroundThread::post(std::function<void()> job) {
    {
        std::lock_guard guard(lock);
        jobs.push_back(std::move(job));
    }
    wake.notify_one();
}

void BackgroundThread::run(std::stop_token stop) {
    lowerThisThreadTo(niceness);
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock guard(lock);
            if (!wake.wait(guard, stop, [this] { return !jobs.empty(); }))
                return;
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        try {
            job();
        } catch (const std::exception& failure) {
            logLine("tracking", std::string("A background job failed: ") + failure.what());
        }
    }
}

} // namespace vdt
