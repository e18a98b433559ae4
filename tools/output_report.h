// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// What the subcommands that run outputs report about them: their status, how
// many frames they sent, their delay while they were sending, and the ages of
// the frames as they went out, per period and over the whole run.
#pragma once

#include <string>

#include "frame/frame.h"
#include "outputs/output.h"
#include "tools/options.h"

namespace vdt::tool {

// The ages an `AgeMeter` gathers, read in periods, with the whole run kept beside.
class AgeFigures {
public:
    AgeFigures(std::string name, AgeMeter* meter) : name(std::move(name)), meter(meter) {}

    // Since the last call: "<name>Frames", "<name>AgeMs" (mean), "<name>OldestAgeMs".
    void addPeriodTo(JsonLine& line);
    // The same over the whole run, the frames not yet read included.
    void addTotalTo(JsonLine& line);

private:
    void read();
    static void add(JsonLine& line, const std::string& name, const AgeMeter::Period& period);

    std::string name;
    AgeMeter* meter;
    AgeMeter::Period last, total;
};

class OutputReport {
public:
    OutputReport(std::string name, Output* output) : name(name), output(output), ages(name, &output->ages) {}

    // Once every few milliseconds: the delay as the panel would show it now.
    void sample();
    // The ages of the frames sent since the last call.
    void addPeriodTo(JsonLine& line) { ages.addPeriodTo(line); }
    // "<name>Status", "<name>SentCount", "<name>Delay", "<name>AverageDelay", "<name>LongestDelay"
    // and the whole run's ages.
    void addTo(JsonLine& line);

private:
    std::string name;
    Output* output;
    AgeFigures ages;
    double longestDelay = 0;
    double delaySum = 0;
    int delaySamples = 0;
};

} // namespace vdt::tool
