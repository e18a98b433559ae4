// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "graphics/thread_priority.h"

#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace vdt {

void lowerThisThread(int steps) {
    // On Linux a nice value belongs to the thread named by its id.
    auto thread = id_t(gettid());
    errno = 0;
    int current = getpriority(PRIO_PROCESS, thread);
    if (current == -1 && errno != 0)
        return;
    setpriority(PRIO_PROCESS, thread, current + steps < 19 ? current + steps : 19);
}

} // namespace vdt
