// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Waiting on the real engine thread's status, for tests that run it.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "engine/pipeline.h"

namespace vdt::test {

enum class OnEngineError { KeepWaiting, Fail };

// Polls the status until `done` holds; a failure when it has not within
// `timeoutMs`, or, with OnEngineError::Fail, as soon as the engine reports an error.
inline EngineStatus waitFor(Pipeline& pipeline, const std::function<bool(const EngineStatus&)>& done,
                            double timeoutMs = 30000, OnEngineError onError = OnEngineError::KeepWaiting) {
    double end = nowMs() + timeoutMs;
    EngineStatus status;
    do {
        status = pipeline.readStatus();
        if (done(status))
            return status;
        if (onError == OnEngineError::Fail && !status.error.empty()) {
            ADD_FAILURE() << status.error;
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (nowMs() < end);
    ADD_FAILURE() << "the engine did not get there in time";
    return status;
}

} // namespace vdt::test
