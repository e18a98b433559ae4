// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// A small JSON reader for glTF files: a complete value tree from a byte range,
// lenient where exporters are sloppy, one message for every kind of damage.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace vdt {

// What the model readers throw; the message is shown to the operator as it is.
class Bad : public std::exception {
public:
    explicit Bad(std::string message) : message(std::move(message)) {}
    const char* what() const noexcept override { return message.c_str(); }

private:
    std::string message;
};

struct JsonValue {
    enum Kind : int { Null = 0, Boolean = 1, Number = 2, String = 3, Array = 4, Object = 5 };

    int kind = Null;
    double number = 0; // for a boolean 1 or 0
    std::string text;
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;
};

struct JsonReader {
    const char* position = nullptr;
    const char* end = nullptr;
    // Values made so far; a file of millions of tiny values would otherwise
    // take many times its own size in memory.
    size_t values = 0;
};

inline constexpr size_t jsonMaxValues = 10'000'000;

// Reads one value; whatever follows it is left unread.
JsonValue parseValue(JsonReader& reader, int depth);
// The whole top-level value of a byte range.
JsonValue parseJson(const char* begin, const char* end);

// The member, or a shared null when there is none (also when `value` is no object).
const JsonValue& member(const JsonValue& value, const std::string& key);
// The element; damage when `value` is no array or `index` is beyond it.
const JsonValue& element(const JsonValue& value, size_t index);
// `fallback` when `value` is no number; damage unless 0 <= number < 4,000,000,000.
uint32_t index(const JsonValue& value, uint32_t fallback);

[[noreturn]] void damaged();

} // namespace vdt
