// What the subcommands that run network outputs report about them: their
// status, how many frames they sent and their delay while they were sending.
#pragma once

#include <string>

#include "outputs/output.h"
#include "tools/options.h"

namespace vdt::tool {

class OutputReport {
public:
    OutputReport(std::string name, Output* output) : name(std::move(name)), output(output) {}

    // Once every few milliseconds: the delay as the panel would show it now.
    void sample();
    // "<name>Status", "<name>SentCount", "<name>Delay", "<name>AverageDelay", "<name>LongestDelay".
    void addTo(JsonLine& line) const;

private:
    std::string name;
    Output* output;
    double longestDelay = 0;
    double delaySum = 0;
    int delaySamples = 0;
};

} // namespace vdt::tool
