/*
 * Checks the text form of a place map in both directions: core::parse_places_text either yields
 * the whole PlaceMap or no value, and core::write_places_text renders a map as one compact JSON
 * object. Accepted and refused inputs come from case tables, each run under SCOPED_TRACE so a
 * failure names its case. The writer tests pin byte-exact output. The escape test feeds the
 * written text back to the parser to show that both sides agree.
 */
#include <gtest/gtest.h>

#include "core/places_text.h"

namespace {

using core::Place;
using core::PlaceMap;

// One accepted input: why is the trace label, and expected is the map the parser must give. A
// place without a pet carries "nubbly", as the object-form and array-form cases show.
struct Accepted {
    const char* why;
    std::string text;
    PlaceMap expected;
};

TEST(PlacesText, AcceptedTexts) {
    // Both forms are accepted: an object with x and y in any order and an optional pet, or an
    // array [x, y] or [x, y, pet]. Members other than x, y and pet must still be valid JSON but
    // are otherwise passed over, so "v":-0 passes here while an x of -0 is refused below.
    const Accepted cases[] = {
        {"empty object", "{}", {}},
        {"JSON white space around and between tokens",
         " \t\r\n{ \"pet-1\" :\n[ 1 ,\t2 ] } \n",
         {{"pet-1", {1, 2, "nubbly"}}}},
        {"object form, y before x, no pet",
         R"({"pet-2":{"y":5,"x":-7}})",
         {{"pet-2", {-7, 5, "nubbly"}}}},
        {"array form with a pet", R"({"pet-1":[1,2,"mint"]})", {{"pet-1", {1, 2, "mint"}}}},
        {"extra members of any JSON value are passed over",
         R"({"pet-1":{"size":{"x":"a","y":[1,{"pet":null}]},"x":1,"X":"s","y":2,"z":1.5e3,)"
         R"("w":[],"v":-0,"u":true,"t":null}})",
         {{"pet-1", {1, 2, "nubbly"}}}},
        {"a label given twice keeps the later",
         R"({"pet-1":{"x":1,"y":2},"pet-1":{"x":3,"y":4,"pet":"mochi"}})",
         {{"pet-1", {3, 4, "mochi"}}}},
        {"the ends of the 32-bit range",
         R"({"pet-1":{"x":-2147483648,"y":2147483647}})",
         {{"pet-1", {-2147483648, 2147483647, "nubbly"}}}},
        {"zero", R"({"pet-1":[0,0]})", {{"pet-1", {0, 0, "nubbly"}}}},
        {"escapes in labels and pets are decoded",
         R"({"pet-\u0031\n":{"x":0,"y":0,"pet":"a\"\\\/\u00e9\ud83d\ude00"}})",
         {{"pet-1\n", {0, 0, "a\"\\/\xC3\xA9\xF0\x9F\x98\x80"}}}},
        {"UTF-8 text as it is",
         "{\"pet-\xC3\xA9\":[0,0,\"\xE2\x99\xAA\"]}",
         {{"pet-\xC3\xA9", {0, 0, "\xE2\x99\xAA"}}}},
        {"labels without the prefix are still read",
         R"({"main":[0,0],"pet-1":[1,1,""]})",
         {{"main", {0, 0, "nubbly"}}, {"pet-1", {1, 1, ""}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto parsed = core::parse_places_text(c.text);
        // ASSERT ends the whole test on the first refusal, so later cases are not run, and it
        // keeps *parsed from being read when there is no value.
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(*parsed, c.expected);
    }
}

TEST(PlacesText, RefusedTexts) {
    // Refusal is all or nothing. A bad shape, a number that is not a plain 32-bit integer, a
    // repeated x, y or pet, invalid UTF-8, a lone surrogate escape or anything outside strict JSON
    // leaves no map at all, even when other entries are good.
    const std::pair<const char*, std::string> cases[] = {
        {"empty text", ""},
        {"white space only", " \n\t "},
        {"byte-order mark", "\xEF\xBB\xBF{}"},
        {"array at the top", "[]"},
        {"null at the top", "null"},
        {"string at the top", R"("pet-1")"},
        {"number place", R"({"pet-1":1})"},
        {"string place", R"({"pet-1":"mint"})"},
        {"null place", R"({"pet-1":null})"},
        {"true place", R"({"pet-1":true})"},
        {"array of none", R"({"pet-1":[]})"},
        {"array of one", R"({"pet-1":[1]})"},
        {"array of four", R"({"pet-1":[1,2,"a",4]})"},
        {"array pet not a string", R"({"pet-1":[1,2,3]})"},
        {"array with a nested array", R"({"pet-1":[1,[2]]})"},
        {"array x a string", R"({"pet-1":["1",2]})"},
        {"x with a fraction", R"({"pet-1":{"x":1.5,"y":0}})"},
        {"x written 1.0", R"({"pet-1":{"x":1.0,"y":0}})"},
        {"x with an exponent", R"({"pet-1":{"x":1e3,"y":0}})"},
        {"x with a capital exponent", R"({"pet-1":{"x":1E0,"y":0}})"},
        {"x the text -0", R"({"pet-1":{"x":-0,"y":0}})"},
        {"x a string", R"({"pet-1":{"x":"12","y":0}})"},
        {"x null", R"({"pet-1":{"x":null,"y":0}})"},
        {"x an object", R"({"pet-1":{"x":{},"y":0}})"},
        {"x above the range", R"({"pet-1":{"x":2147483648,"y":0}})"},
        {"y below the range", R"({"pet-1":{"x":0,"y":-2147483649}})"},
        {"x beyond 64 bits", R"({"pet-1":{"x":18446744073709551616,"y":0}})"},
        {"leading zero", R"({"pet-1":{"x":01,"y":0}})"},
        {"plus sign", R"({"pet-1":{"x":+1,"y":0}})"},
        {"y missing", R"({"pet-1":{"x":1}})"},
        {"x missing", R"({"pet-1":{"y":1,"pet":"mint"}})"},
        {"x twice", R"({"pet-1":{"x":1,"y":2,"x":1}})"},
        {"y twice", R"({"pet-1":{"x":1,"y":2,"y":3}})"},
        {"pet twice", R"({"pet-1":{"x":1,"y":2,"pet":"a","pet":"a"}})"},
        {"pet null", R"({"pet-1":{"x":1,"y":2,"pet":null}})"},
        {"pet a number", R"({"pet-1":{"x":1,"y":2,"pet":1}})"},
        {"broken extra member", R"({"pet-1":{"x":1,"y":2,"size":}})"},
        {"trailing comma inside an extra member", R"({"pet-1":{"x":1,"y":2,"size":[1,]}})"},
        {"trailing comma", R"({"pet-1":{"x":1,"y":2},})"},
        {"a second value", "{}{}"},
        {"text after the value", "{}x"},
        {"line comment", "{} // note"},
        {"block comment", "/* note */{}"},
        {"form feed is not JSON white space", "\f{}"},
        {"no-break space is not JSON white space", "\xC2\xA0{}"},
        {"a broken entry spoils the whole file", R"({"pet-1":[1,2],"pet-2":[1]})"},
        {"invalid UTF-8 byte", "{\"pet-\xFF\":[0,0]}"},
        {"overlong UTF-8", "{\"pet-\xC0\xAF\":[0,0]}"},
        {"UTF-8 surrogate", "{\"pet-\xED\xA0\x80\":[0,0]}"},
        {"UTF-8 above U+10FFFF", "{\"pet-\xF4\x90\x80\x80\":[0,0]}"},
        {"truncated UTF-8", "{\"pet-\xE2\x99\":[0,0]}"},
        {"lone high surrogate escape", R"({"pet-1":[0,0,"\ud800"]})"},
        {"lone low surrogate escape", R"({"pet-1":[0,0,"\udc00"]})"},
        {"raw control character in a string", "{\"pet-\x01\":[0,0]}"},
        {"single quotes", "{'pet-1':[0,0]}"},
        {"unterminated", R"({"pet-1":[0,0])"},
    };
    for (const auto& [why, text] : cases) {
        SCOPED_TRACE(why);
        EXPECT_FALSE(core::parse_places_text(text).has_value());
    }
}

TEST(PlacesText, WritesCompactObjectsInByteOrderOfLabels) {
    EXPECT_EQ(core::write_places_text({}), "{}");
    // The labels are given out of order. The writer puts "pet-1" before "pet-10" because it is a
    // prefix of it, and "pet-10" before "pet-2" because '1' sorts before '2'. Each place is
    // written as an object with x, y and pet in that order.
    PlaceMap places{{"pet-2", {1, 2, "mint"}},
                    {"pet-10", {-3, -4, "nubbly"}},
                    {"pet-1", {-2147483648, 2147483647, "my-0123456789abcdef"}}};
    EXPECT_EQ(core::write_places_text(places),
              R"({"pet-1":{"x":-2147483648,"y":2147483647,"pet":"my-0123456789abcdef"},)"
              R"("pet-10":{"x":-3,"y":-4,"pet":"nubbly"},"pet-2":{"x":1,"y":2,"pet":"mint"}})");
}

TEST(PlacesText, EscapesOnlyWhatJsonRequires) {
    const std::pair<std::string, std::string> cases[] = {
        {"a\"b\\c", R"("a\"b\\c")"},
        {std::string("\b\t\n\f\r", 5), R"("\b\t\n\f\r")"},
        {std::string("\x00\x01\x1b\x1f", 4), R"("\u0000\u0001\u001b\u001f")"},
        {"/ \x7f", "\"/ \x7f\""},
        {"\xC3\xA9\xE2\x99\xAA\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x99\xAA\xF0\x9F\x98\x80\""},
    };
    // The control-character strings are built with an explicit length, so the leading NUL in the
    // third case is part of the pet rather than ending it.
    for (const auto& [pet, written] : cases) {
        SCOPED_TRACE(written);
        PlaceMap places{{"pet-1", {0, 0, pet}}};
        EXPECT_EQ(core::write_places_text(places),
                  R"({"pet-1":{"x":0,"y":0,"pet":)" + written + "}}");
        // The label is written by the same rules, and both read back unchanged.
        PlaceMap labelled{{pet, {0, 0, pet}}};
        auto back = core::parse_places_text(core::write_places_text(labelled));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, labelled);
    }
}

}  // namespace
