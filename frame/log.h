// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The program's log: one line a technical event, to standard error and to
// $XDG_STATE_HOME/verdanta/verdanta.log (~/.local/state when unset), rotated
// at 10 MB into verdanta.log.1. Wherever a failure is turned into a sentence
// for the operator, the technical cause is logged first, so that a support
// question can be answered from the file. Never log a password, a passphrase
// or an address that may carry one: pass it through `withoutSecrets` first.
#pragma once

#include <string>
#include <string_view>

namespace vdt {

// "2026-12-30 06:45:09.123 [topic] text". Safe from any thread.
void logLine(std::string_view topic, std::string_view text);

// `text` with every passphrase, password and user:password@ part of the
// addresses in it replaced by "***".
std::string withoutSecrets(std::string_view text);

// Where the log is written; empty when no folder could be made. For tests,
// `setLogFile` sends the log elsewhere (empty: back to the default), with or
// without the copy on standard error.
std::string logFilePath();
void setLogFile(const std::string& path, bool toStandardError = true);

} // namespace vdt
