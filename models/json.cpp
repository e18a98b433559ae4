// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "models/json.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace vdt {

namespace {

// Turns a byte range into a tree of JsonValue by recursive descent. parseJson sets up a
// JsonReader, and parseValue picks a branch from the next character, calling itself for array
// items and object members. The helpers share that reader and move its position past what they
// accept, so a branch starts where the last one stopped. Malformed input ends in damaged(), which
// throws, so a caller never gets half a tree. Afterwards member, element and index look things up
// in the result.
const char* const damageMessage = "This 3D file is damaged.";

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The next character after whitespace; the end of input here is damage.
char peek(JsonReader& reader) {
    while (reader.position < reader.end && isSpace(*reader.position))
        ++reader.position;
    if (reader.position >= reader.end)
        damaged();
    return *reader.position;
}

// Encodes a 16-bit unit as one to three UTF-8 bytes: 0xE9 takes the middle branch, 0xC0 | 3 and
// 0x80 | 0x29, and gives C3 A9.
void appendUtf8(std::string& text, unsigned unit) {
    if (unit >= 0xD800 && unit <= 0xDFFF)
        unit = 0xFFFD; // a half of a surrogate pair is no character of its own
    if (unit < 0x80) {
        text += char(unit);
    } else if (unit < 0x800) {
        text += char(0xC0 | (unit >> 6));
        text += char(0x80 | (unit & 0x3F));
    } else {
        text += char(0xE0 | (unit >> 12));
        text += char(0x80 | ((unit >> 6) & 0x3F));
        text += char(0x80 | (unit & 0x3F));
    }
}

std::string parseString(JsonReader& reader) {
    if (peek(reader) != '"')
        damaged();
    ++reader.position;
    std::string text;
    for (;;) {
        const char* plain = reader.position;
        while (reader.position < reader.end && *reader.position != '"' && *reader.position != '\\')
            ++reader.position;
        text.append(plain, reader.position);
        if (reader.position >= reader.end)
            damaged();
        if (*reader.position++ == '"')
            return text;
        if (reader.position >= reader.end)
            damaged();
        char c = *reader.position++;
        switch (c) {
        case 'b':
            text += '\b';
            break;
        case 'f':
            text += '\f';
            break;
        case 'n':
            text += '\n';
            break;
        case 'r':
            text += '\r';
            break;
        case 't':
            text += '\t';
            break;
        case 'u': {
            if (reader.end - reader.position < 4)
                damaged();
            char digits[5] = {};
            std::memcpy(digits, reader.position, 4);
            reader.position += 4;
            // The mask keeps the unit within the 16 bits that appendUtf8 encodes: strtol reads
            // "-001" as -1, which becomes 0xFFFF.
            appendUtf8(text, unsigned(std::strtol(digits, nullptr, 16)) & 0xFFFF);
            break;
        }
        // Covers the escaped quote, backslash and slash; an unknown escape gives its own
        // character, so \q becomes q.
        default:
            text += c;
            break;
        }
    }
}

// Plain strtod follows the program's locale and may expect a decimal comma, which would end 1.5 at
// the point. This locale is made on first use and kept.
locale_t classicLocale() {
    static locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

double parseNumber(JsonReader& reader) {
    char digits[41];
    size_t length = 0;
    // strchr also finds the zero that ends its list, so a zero byte in the input needs its own
    // test. The limit of 40 leaves digits[40] for the terminator.
    while (reader.position < reader.end && length < 40 && std::strchr("+-0123456789.eE", *reader.position) &&
           *reader.position != '\0') {
        digits[length++] = *reader.position++;
    }
    digits[length] = '\0';
    if (length == 0)
        damaged();
    char* used = nullptr;
    double number = strtod_l(digits, &used, classicLocale());
    // The whole run must be used up: 1-2 stops after the 1 and is damage. 1e999 overflows to
    // infinity and is refused too.
    if (used != digits + length || !std::isfinite(number))
        damaged();
    return number;
}

void expectWord(JsonReader& reader, const char* word) {
    size_t length = std::strlen(word);
    if (size_t(reader.end - reader.position) < length || std::memcmp(reader.position, word, length) != 0)
        damaged();
    reader.position += length;
}

} // namespace

void damaged() {
    throw Bad(damageMessage);
}

JsonValue parseValue(JsonReader& reader, int depth) {
    // The top value has depth 0, so 64 nested levels pass and the next is refused; this bounds the
    // recursion and with it the stack.
    if (depth >= 64)
        damaged();
    if (++reader.values > jsonMaxValues)
        throw Bad("This 3D file is too large.");
    JsonValue value;
    char c = peek(reader);
    if (c == '"') {
        value.kind = JsonValue::String;
        value.text = parseString(reader);
    } else if (c == '[') {
        value.kind = JsonValue::Array;
        ++reader.position;
        // The loop below expects a value first, so an empty array is caught here. For the same
        // reason [1,] is damage: the bracket after the comma reaches parseNumber, which finds no
        // digit.
        if (peek(reader) == ']') {
            ++reader.position;
            return value;
        }
        for (;;) {
            value.items.push_back(parseValue(reader, depth + 1));
            char next = peek(reader);
            ++reader.position;
            if (next == ']')
                break;
            if (next != ',')
                damaged();
        }
    } else if (c == '{') {
        value.kind = JsonValue::Object;
        ++reader.position;
        if (peek(reader) == '}') {
            ++reader.position;
            return value;
        }
        for (;;) {
            std::string key = parseString(reader);
            if (peek(reader) != ':')
                damaged();
            ++reader.position;
            // When a key comes twice, the later value replaces the earlier one.
            value.members.insert_or_assign(std::move(key), parseValue(reader, depth + 1));
            char next = peek(reader);
            ++reader.position;
            if (next == '}')
                break;
            if (next != ',')
                damaged();
        }
    } else if (c == 't') {
        expectWord(reader, "true");
        value.kind = JsonValue::Boolean;
        value.number = 1;
    } else if (c == 'f') {
        expectWord(reader, "false");
        value.kind = JsonValue::Boolean;
    } else if (c == 'n') {
        expectWord(reader, "null");
    } else {
        value.kind = JsonValue::Number;
        value.number = parseNumber(reader);
    }
    return value;
}

JsonValue parseJson(const char* begin, const char* end) {
    JsonReader reader;
    reader.position = begin;
    reader.end = end;
    return parseValue(reader, 0);
}

const JsonValue& member(const JsonValue& value, const std::string& key) {
    // Lives until the program ends, so lookups can be chained: a missing name yields this null,
    // whose own members are empty too.
    static const JsonValue none;
    auto found = value.members.find(key);
    return found == value.members.end() ? none : found->second;
}

const JsonValue& element(const JsonValue& value, size_t index) {
    if (value.kind != JsonValue::Array || index >= value.items.size())
        damaged();
    return value.items[index];
}

uint32_t index(const JsonValue& value, uint32_t fallback) {
    if (value.kind != JsonValue::Number)
        return fallback;
    // Written as a negation so that NaN would fail as well. The bound lies below 2^32, so the cast
    // fits; it cuts off fractions, and 2.7 gives 2.
    if (!(value.number >= 0 && value.number < 4e9))
        damaged();
    return uint32_t(value.number);
}

} // namespace vdt
