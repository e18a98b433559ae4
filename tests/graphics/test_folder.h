// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// A folder of its own for each test's files, removed afterwards.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/test_files.h"

class TestFolder : public testing::Test {
protected:
    std::string pathOf(const std::string& name) const { return files.pathOf(name); }

    vdt::test::TempFolder files{"graphics"};
    const std::filesystem::path& folder = files.path;
};
