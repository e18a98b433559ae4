// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The program's log sent to a file of the test's own while a `CapturedLog`
// lives, for tests that check what was logged or that nothing secret was.
#pragma once

#include <string>

#include "frame/log.h"
#include "tests/test_files.h"

namespace vdt::test {

class CapturedLog {
public:
    CapturedLog() { setLogFile(file, false); }
    ~CapturedLog() { setLogFile(""); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    // What has been logged so far.
    std::string text() const { return fileText(file); }

    TempFolder folder{"log"};
    const std::string file = folder.pathOf("verdanta.log");
};

} // namespace vdt::test
