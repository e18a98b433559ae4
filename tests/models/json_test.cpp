// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "models/json.h"

namespace vdt {
namespace {

// The text goes in as a begin and end pointer, so its length comes from size() and an empty string
// gives two equal pointers.
JsonValue parse(const std::string& text) {
    return parseJson(text.data(), text.data() + text.size());
}

// nested(2) gives "[[0]]". The brackets balance, so depth alone decides whether the text is
// accepted: 63 levels must be read and 64 refused. A negative count would wrap to a huge size_t.
std::string nested(int levels) {
    return std::string(size_t(levels), '[') + "0" + std::string(size_t(levels), ']');
}

TEST(JsonReader, ReadsNumbersTheWayStrtodDoes) {
    struct Case {
        const char* text;
        double number;
    } cases[] = {
        {"0", 0},
        {"-12.5", -12.5},
        {"+1", 1},
        {"007", 7},
        {"1.", 1},
        {".5", 0.5},
        {"1e3", 1000},
        {"2E-2", 0.02},
        {" \t\r\n 4 ", 4},
        {"3]", 3},
        {"0000000000000000000000000000000000000001", 1}, // exactly 40 characters
    };
    for (auto& c : cases) {
        JsonValue value = parse(c.text);
        EXPECT_EQ(value.kind, JsonValue::Number) << c.text;
        EXPECT_DOUBLE_EQ(value.number, c.number) << c.text;
    }
    // -0.0 compares equal to 0, so only the sign bit shows that the minus was kept.
    JsonValue zero = parse("-0");
    EXPECT_EQ(zero.kind, JsonValue::Number);
    EXPECT_TRUE(std::signbit(zero.number));
}

TEST(JsonReader, ReadsWordsStringsAndContainers) {
    EXPECT_EQ(parse("null").kind, JsonValue::Null);
    EXPECT_EQ(parse("true").kind, JsonValue::Boolean);
    EXPECT_EQ(parse("true").number, 1);
    EXPECT_EQ(parse("false").number, 0);
    // An escape with no special meaning yields the character itself, so \q becomes q.
    EXPECT_EQ(parse(R"("a\"b\\c\/d\q")").text, "a\"b\\c/dq");
    EXPECT_EQ(parse(R"("\b\f\n\r\t")").text, "\b\f\n\r\t");
    EXPECT_EQ(parse(R"("\u00e9")").text, "\xC3\xA9");
    // The expected literal is split because A is a hex digit and would otherwise be taken into the
    // \xAC escape.
    EXPECT_EQ(parse(R"("\u20AC\u0041")").text, "\xE2\x82\xAC"
                                               "A");
    EXPECT_EQ(parse("\"raw \x01 \xC3\xA9\"").text, "raw \x01 \xC3\xA9");

    JsonValue array = parse(" [ 1 , \"two\" , [ ] , { } ] ");
    // Fatal checks, because the lines below index into items.
    ASSERT_EQ(array.kind, JsonValue::Array);
    ASSERT_EQ(array.items.size(), 4u);
    EXPECT_EQ(array.items[1].text, "two");
    EXPECT_EQ(array.items[2].kind, JsonValue::Array);
    EXPECT_EQ(array.items[3].kind, JsonValue::Object);

    JsonValue object = parse(R"({"a" : 1, "b": {"c": [true]}, "a": 2})");
    EXPECT_EQ(object.members.size(), 2u);
    EXPECT_EQ(member(object, "a").number, 2); // the last one wins
    EXPECT_EQ(member(member(object, "b"), "c").items[0].kind, JsonValue::Boolean);

    // Reading stops after the first complete value, and what follows it is ignored.
    EXPECT_EQ(parse("[1] and then anything").items.size(), 1u);
    EXPECT_NO_THROW(parse(nested(63)));
}

TEST(JsonReader, RefusesDamage) {
    // Damage inside a container must be refused even though text after a top-level value is not.
    // That is why the 41-character number sits in brackets: the leftover digit then stands where a
    // comma or ] is needed.
    const std::string cases[] = {
        "",
        "   \n",
        nested(64),
        "[1,]",
        "[1 2]",
        "{\"a\":1,}",
        "{\"a\" 1}",
        "{a:1}",
        "{\"a\":1",
        "[",
        "1e999",
        "-1e999",
        "-",
        "e",
        "tru",
        "nul",
        "\"open",
        "\"ends in \\",
        "\"\\u12\"",
        "x",
        "{\"a\":}",
        "[00000000000000000000000000000000000000001]", // 41 characters: the rest is no separator
    };
    for (auto& text : cases) {
        try {
            parse(text);
            // This failure is not fatal, so the remaining cases still run.
            ADD_FAILURE() << "read: " << text;
        } catch (const Bad& bad) {
            EXPECT_STREQ(bad.what(), "This 3D file is damaged.") << text;
        }
    }
}

TEST(JsonReader, MembersElementsAndIndices) {
    JsonValue value = parse(R"({"list": [5, 3.7, -1, 4000000000, "x"], "n": 3999999999.5})");
    EXPECT_EQ(member(value, "missing").kind, JsonValue::Null);
    // A lookup in a non-object gives Null instead of throwing, so lookups can be chained;
    // element() throws on a wrong type or position.
    EXPECT_EQ(member(member(value, "list"), "x").kind, JsonValue::Null); // not an object
    const JsonValue& list = member(value, "list");
    EXPECT_EQ(element(list, 0).number, 5);
    EXPECT_THROW(element(list, 5), Bad);
    EXPECT_THROW(element(value, 0), Bad); // not an array
    // The second argument is the fallback, returned when the value is missing or not a number.
    // Fractions are cut off, so 3.7 gives 3.
    EXPECT_EQ(index(element(list, 0), 9), 5u);
    EXPECT_EQ(index(element(list, 1), 9), 3u);
    EXPECT_EQ(index(element(list, 4), 9), 9u);
    EXPECT_EQ(index(member(value, "missing"), 7), 7u);
    EXPECT_EQ(index(member(value, "n"), 0), 3999999999u);
    // A number out of range throws instead of giving the fallback: -1 and 4000000000 are refused,
    // while 3999999999.5 above still passes.
    EXPECT_THROW(index(element(list, 2), 0), Bad);
    EXPECT_THROW(index(element(list, 3), 0), Bad);
}

} // namespace
} // namespace vdt
