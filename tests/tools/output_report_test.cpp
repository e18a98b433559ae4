// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The frame ages the tools report: per period, and over the whole run from
// the same meter.
#include <vector>

#include <gtest/gtest.h>

#include "tools/output_report.h"

using namespace vdt;
using namespace vdt::tool;

TEST(AgeFigures, EachPeriodAndTheWholeRunFromOneMeter) {
    AgeMeter meter;
    AgeFigures figures("srt", &meter);
    struct Period {
        std::vector<double> ages;
        const char* expected;
    } periods[] = {
        {{10, 30}, R"({"srtFrames":2,"srtAgeMs":20,"srtOldestAgeMs":30})"},
        {{}, R"({"srtFrames":0,"srtAgeMs":0,"srtOldestAgeMs":0})"}, // nothing sent: no age carried over
        {{60}, R"({"srtFrames":1,"srtAgeMs":60,"srtOldestAgeMs":60})"},
    };
    for (const Period& period : periods) {
        for (double age : period.ages)
            meter.add(age);
        JsonLine line;
        figures.addPeriodTo(line);
        EXPECT_EQ(line.str(), period.expected);
    }
    meter.add(100); // not yet read by a period
    JsonLine total;
    figures.addTotalTo(total);
    EXPECT_EQ(total.str(), R"({"srtFrames":4,"srtAgeMs":50,"srtOldestAgeMs":100})");
}
