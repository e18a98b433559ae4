// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "session/status_bar.h"

#include <cstdio>

#include "tracking/field.h"

namespace vdt {

std::array<StatusValue, 4> statusBarValues(bool hasSource, const EngineStatus& status, bool outputOn, bool registered) {
    std::array<StatusValue, 4> values;
    if (hasSource && status.hasVideo) {
        char text[64];
        std::snprintf(text, sizeof text, "%.1f ms", status.averageDelay);
        values[0] = {text, 0xEBEEF2};
        std::snprintf(text, sizeof text, "%.1f fps", status.framesPerSecond);
        values[1] = {text, 0xEBEEF2};
        Grade grade = trackingGrade(true, status.tracking.tracked, status.tracking.quality);
        if (status.tracking.tracked && !registered)
            grade = trackingGrade(true, true, 0); // "Fair": the outline is not yet known to be on the pitch
        values[2] = {grade.text, grade.colour};
    } else {
        for (int i = 0; i < 3; i++)
            values[i] = {"-", 0xEBEEF2};
    }
    values[3] = outputOn ? StatusValue{"On", 0x2EC48E} : StatusValue{"Off", 0xEBEEF2};
    return values;
}

} // namespace vdt
