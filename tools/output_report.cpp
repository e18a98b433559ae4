// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "tools/output_report.h"

#include <algorithm>

namespace vdt::tool {

// Takes a period from the meter and folds it into the total; both reports below begin with it.
void AgeFigures::read() {
    last = meter->take();
    // Each mean is weighted by its frames, and the sum must use the old total count, before the
    // next line raises it: 100 frames at 10 ms and 50 at 16 ms give 1800 / 150 = 12 ms.
    double sum = total.meanMs * double(total.count) + last.meanMs * double(last.count);
    total.count += last.count;
    total.meanMs = total.count ? sum / double(total.count) : 0;
    total.oldestMs = std::max(total.oldestMs, last.oldestMs);
}

void AgeFigures::add(JsonLine& line, const std::string& name, const AgeMeter::Period& period) {
    line.add(name + "Frames", double(period.count))
        .add(name + "AgeMs", period.meanMs)
        .add(name + "OldestAgeMs", period.oldestMs);
}

void AgeFigures::addPeriodTo(JsonLine& line) {
    read();
    add(line, name, last);
}

void AgeFigures::addTotalTo(JsonLine& line) {
    read();
    add(line, name, total);
}

void OutputReport::sample() {
    // Nothing is sampled until a first frame has been sent, so idle time does not pull the average
    // down.
    if (!output->isSending() || output->sentCount.load() == 0)
        return;
    double delay = output->delay.load();
    longestDelay = std::max(longestDelay, delay);
    delaySum += delay;
    delaySamples += 1;
}

void OutputReport::addTo(JsonLine& line) {
    line.add(name + "Status", output->statusText());
    line.add(name + "SentCount", output->sentCount.load());
    line.add(name + "Delay", output->delay.load());
    // Without a sample the average is 0, which avoids dividing by zero.
    line.add(name + "AverageDelay", delaySamples ? delaySum / delaySamples : 0);
    line.add(name + "LongestDelay", longestDelay);
    ages.addTotalTo(line);
}

} // namespace vdt::tool
