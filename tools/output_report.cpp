#include "tools/output_report.h"

#include <algorithm>

namespace vdt::tool {

void OutputReport::sample() {
    if (!output->isSending() || output->sentCount.load() == 0)
        return;
    double delay = output->delay.load();
    longestDelay = std::max(longestDelay, delay);
    delaySum += delay;
    delaySamples += 1;
}

void OutputReport::addTo(JsonLine& line) const {
    line.add(name + "Status", output->statusText());
    line.add(name + "SentCount", output->sentCount.load());
    line.add(name + "Delay", output->delay.load());
    line.add(name + "AverageDelay", delaySamples ? delaySum / delaySamples : 0);
    line.add(name + "LongestDelay", longestDelay);
}

} // namespace vdt::tool
