// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// A reader run in a child process of its own, for the readers' limits: what
// it answered, how much memory its peak added, and whether it ended in time at
// all (a reader stuck on a pipe would otherwise hold up the test for ever).
#pragma once

#include <csignal>
#include <fstream>
#include <functional>
#include <string>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "frame/frame.h"

namespace vdt::test {

struct ChildRun {
    bool ended = false;   // within the time given
    std::string answer;   // what `work` returned
    long peakRiseKb = -1; // the child's peak resident memory above its start
};

// A line of /proc/self/status in kB ("VmHWM", "VmRSS"); -1 without it.
inline long statusKb(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key + ":", 0) == 0)
            return std::stol(line.substr(key.size() + 1));
    }
    return -1;
}

inline ChildRun inChild(const std::function<std::string()>& work, double seconds = 20) {
    int ends[2];
    if (pipe(ends) != 0)
        return {};
    pid_t child = fork();
    if (child < 0)
        return {};
    if (child == 0) {
        ::close(ends[0]);
        std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from here
        long start = statusKb("VmHWM");
        std::string answer = work();
        std::string report = std::to_string(statusKb("VmHWM") - start) + "\n" + answer;
        for (size_t done = 0; done < report.size();) {
            ssize_t wrote = ::write(ends[1], report.data() + done, report.size() - done);
            if (wrote <= 0)
                break;
            done += size_t(wrote);
        }
        _exit(0);
    }
    ::close(ends[1]);
    ChildRun run;
    std::string report;
    double end = nowMs() + seconds * 1000;
    for (;;) {
        pollfd ready{ends[0], POLLIN, 0};
        int left = int(end - nowMs());
        if (left <= 0 || poll(&ready, 1, left) <= 0)
            break;
        char buffer[4096];
        ssize_t got = ::read(ends[0], buffer, sizeof buffer);
        if (got <= 0) {
            run.ended = true;
            break;
        }
        report.append(buffer, size_t(got));
    }
    ::close(ends[0]);
    if (!run.ended)
        kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    size_t newline = report.find('\n');
    if (run.ended && newline != std::string::npos) {
        run.peakRiseKb = std::stol(report.substr(0, newline));
        run.answer = report.substr(newline + 1);
    } else {
        run.ended = false;
    }
    return run;
}

} // namespace vdt::test
