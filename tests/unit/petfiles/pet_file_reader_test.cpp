/*
 * Runs deserialize_pet_file directly on strings, with no files: a table of documents it must
 * accept or refuse, then checks of the fields it reads from the object and positional forms, of
 * very deep nesting, and of strings whose escapes and multibyte characters fall at every offset.
 * doc() builds the smallest object-form document the reader takes, with a single layer, and
 * appends extra members, so most cases differ from an accepted document in one place. Unlike the
 * checker, the reader accepts any format string and any layer names, as the "x" format cases show.
 */
#include <gtest/gtest.h>

#include <string>

#include "petfiles/pet_file.h"

namespace {

using petfiles::deserialize_pet_file;

// The three members every object-form document needs, then `rest`.
std::string doc(const std::string& rest = "") {
    // The raw literal ends inside the layers object and the "}" closes it, so rest lands just
    // before the outer brace and must start with a comma; doc(",\"x\":1") gives
    // {...,"layers":{"body":"b"},"x":1}.
    return R"({"format":"nubblypet","version":1,"layers":{"body":"b")"
           "}" +
           rest + "}";
}

struct ReaderCase {
    const char* what;
    std::string text;
    bool accepted;
};

class ReaderRules : public ::testing::TestWithParam<ReaderCase> {};

// Only acceptance is compared; the error text is not part of these rules.
TEST_P(ReaderRules, AcceptsOrRefuses) {
    const ReaderCase& c = GetParam();
    auto file = deserialize_pet_file(c.text);
    // Printing the text makes a failing case with control bytes or odd escapes recognisable.
    EXPECT_EQ(file.has_value(), c.accepted) << c.what << ": " << c.text;
}

// Version must be a plain unsigned integer from 0 to 4294967295 with no fraction, exponent, sign
// or leading zero. Known members may not repeat, even when the first copy is null or the key is
// spelled with an escape, while unknown members may repeat and hold any valid JSON. A byte order
// mark or form feed before the value is refused. Lone surrogate escapes and invalid, overlong or
// surrogate-encoding UTF-8 are refused anywhere, unknown members included. The positional form
// needs exactly eight elements.
INSTANTIATE_TEST_SUITE_P(
    Documents, ReaderRules,
    ::testing::Values(
        ReaderCase{"minimal object", doc(), true},
        ReaderCase{"white space around", " \t\r\n" + doc() + "\n \t\r", true},
        ReaderCase{"empty text", "", false}, ReaderCase{"white space only", " \n\t", false},
        ReaderCase{"byte order mark", "\xEF\xBB\xBF" + doc(), false},
        ReaderCase{"form feed is no white space", "\f" + doc(), false},
        ReaderCase{"a string document", R"("nubblypet")", false},
        ReaderCase{"two objects", doc() + doc(), false},
        ReaderCase{"text after the value", doc() + " x", false},
        ReaderCase{"trailing comma", doc(","), false},
        ReaderCase{"missing format", R"({"version":1,"layers":{}})", false},
        ReaderCase{"missing version", R"({"format":"x","layers":{}})", false},
        ReaderCase{"missing layers", R"({"format":"x","version":1})", false},
        ReaderCase{"format null", R"({"format":null,"version":1,"layers":{}})", false},
        ReaderCase{"format number", R"({"format":1,"version":1,"layers":{}})", false},
        ReaderCase{"version 0", R"({"format":"x","version":0,"layers":{}})", true},
        ReaderCase{"version max", R"({"format":"x","version":4294967295,"layers":{}})", true},
        ReaderCase{"version over max", R"({"format":"x","version":4294967296,"layers":{}})", false},
        ReaderCase{"version huge",
                   R"({"format":"x","version":99999999999999999999999,"layers":{}})", false},
        ReaderCase{"version 2.0", R"({"format":"x","version":2.0,"layers":{}})", false},
        ReaderCase{"version 1e0", R"({"format":"x","version":1e0,"layers":{}})", false},
        ReaderCase{"version 1E0", R"({"format":"x","version":1E0,"layers":{}})", false},
        ReaderCase{"version -1", R"({"format":"x","version":-1,"layers":{}})", false},
        ReaderCase{"version -0", R"({"format":"x","version":-0,"layers":{}})", false},
        ReaderCase{"version leading zero", R"({"format":"x","version":01,"layers":{}})", false},
        ReaderCase{"version string", R"({"format":"x","version":"2","layers":{}})", false},
        ReaderCase{"version null", R"({"format":"x","version":null,"layers":{}})", false},
        ReaderCase{"layers null", R"({"format":"x","version":1,"layers":null})", false},
        ReaderCase{"layers array", R"({"format":"x","version":1,"layers":[]})", false},
        ReaderCase{"layer number", doc().replace(doc().find("\"b\""), 3, "5"), false},
        ReaderCase{"layer null", R"({"format":"x","version":1,"layers":{"z":null}})", false},
        ReaderCase{"repeated layer", R"({"format":"x","version":1,"layers":{"a":"1","a":"2"}})",
                   true},
        ReaderCase{"lines of strings", doc(R"(,"lines":["a","",""])"), true},
        ReaderCase{"lines null", doc(R"(,"lines":null)"), false},
        ReaderCase{"number among lines", doc(R"(,"lines":["a",1])"), false},
        ReaderCase{"name, icon, sound, id null",
                   doc(R"(,"name":null,"icon":null,"sound":null,"id":null)"), true},
        ReaderCase{"name number", doc(R"(,"name":5)"), false},
        ReaderCase{"icon number", doc(R"(,"icon":5)"), false},
        ReaderCase{"id object", doc(R"(,"id":{})"), false},
        ReaderCase{"sound true", doc(R"(,"sound":true)"), false},
        ReaderCase{"repeated name", doc(R"(,"name":"a","name":"b")"), false},
        ReaderCase{"repeated after null", doc(R"(,"name":null,"name":"b")"), false},
        ReaderCase{"repeated format", doc(R"(,"format":"nubblypet")"), false},
        ReaderCase{"repeated escaped key", doc(R"(,"\u0066ormat":"nubblypet")"), false},
        ReaderCase{"unknown keys repeated", doc(R"(,"x":1,"x":[true,false,null,{"a":-1.5e+3}])"),
                   true},
        ReaderCase{"unknown key bad JSON", doc(R"(,"x":[1,])"), false},
        ReaderCase{"unknown key bare word", doc(R"(,"x":nul)"), false},
        ReaderCase{"unknown number bad exponent", doc(R"(,"x":1e)"), false},
        ReaderCase{"unknown number leading dot", doc(R"(,"x":.5)"), false},
        ReaderCase{"unescaped control character", doc(",\"name\":\"a\tb\""), false},
        ReaderCase{"all simple escapes", doc(R"(,"name":"\"\\\/\b\f\n\r\t")"), true},
        ReaderCase{"bad escape", doc(R"(,"name":"\x")"), false},
        ReaderCase{"surrogate pair", doc(R"(,"name":"\ud83d\ude00")"), true},
        ReaderCase{"lone high surrogate", doc(R"(,"name":"\ud83d")"), false},
        ReaderCase{"high surrogate then letter", doc(R"(,"name":"\ud83dx")"), false},
        ReaderCase{"lone low surrogate", doc(R"(,"name":"\ude00")"), false},
        ReaderCase{"lone surrogate in unknown key", doc(R"(,"x":"\udc00")"), false},
        ReaderCase{"short unicode escape", doc(R"(,"name":"\u12")"), false},
        ReaderCase{"unterminated string", R"({"format":"x)", false},
        ReaderCase{"invalid UTF-8", doc(",\"name\":\"\xC3\x28\""), false},
        ReaderCase{"encoded surrogate", doc(",\"name\":\"\xED\xA0\x80\""), false},
        ReaderCase{"overlong UTF-8", doc(",\"name\":\"\xC0\xAF\""), false},
        ReaderCase{"positional eight", R"(["nubblypet",2,null,{"body":"b"},[],null,null,null])",
                   true},
        ReaderCase{"positional seven", R"(["nubblypet",2,null,{"body":"b"},[],null,null])", false},
        ReaderCase{"positional nine", R"(["nubblypet",2,null,{},[],null,null,null,null])", false},
        ReaderCase{"positional lines null", R"(["nubblypet",2,null,{},null,null,null,null])",
                   false},
        ReaderCase{"positional empty", "[]", false},
        ReaderCase{"positional version float", R"(["nubblypet",2.5,null,{},[],null,null,null])",
                   false}));

TEST(Reader, ReadsTheFieldsOfBothForms) {
    auto object = deserialize_pet_file(
        R"({"id":"abc","sound":"pop","icon":"star","lines":["hi","ho"],"name":"Kit \u00e9",)"
        R"("layers":{"head1":"h","body":"x","body":"b"},"version":2,"format":"nubblypet","zz":{}})");
    ASSERT_TRUE(object) << object.error();
    EXPECT_EQ(object->format, "nubblypet");
    EXPECT_EQ(object->version, 2u);
    EXPECT_EQ(object->name, "Kit \xC3\xA9");
    EXPECT_EQ(object->layers, (std::map<std::string, std::string>{{"body", "b"}, {"head1", "h"}}));
    EXPECT_EQ(object->lines, (std::vector<std::string>{"hi", "ho"}));
    EXPECT_EQ(object->icon, "star");
    EXPECT_EQ(object->sound, "pop");
    EXPECT_EQ(object->id, "abc");

    // Positional elements are format, version, name, layers, lines, icon, sound and id; null
    // leaves the optional empty, and the surrogate-pair escape becomes four UTF-8 bytes.
    auto positional = deserialize_pet_file(
        R"(["nubblypet",1,"Kit",{"body":"b"},["a"],null,"chirp","\ud83d\ude00"])");
    ASSERT_TRUE(positional) << positional.error();
    EXPECT_EQ(positional->name, "Kit");
    EXPECT_EQ(positional->lines, std::vector<std::string>{"a"});
    EXPECT_FALSE(positional->icon);
    EXPECT_EQ(positional->sound, "chirp");
    EXPECT_EQ(positional->id, "\xF0\x9F\x98\x80");

    auto minimal = deserialize_pet_file(doc());
    ASSERT_TRUE(minimal);
    EXPECT_TRUE(minimal->lines.empty());
    // Absent optional members leave the optionals empty and lines an empty list.
    EXPECT_FALSE(minimal->name || minimal->icon || minimal->sound || minimal->id);
}

TEST(Reader, DeepNestingNeverOverflowsTheStack) {
    // The point is that this depth finishes at all: balanced nesting is accepted, while nesting
    // that never closes is refused, also when the whole document is an unclosed array or object.
    constexpr std::size_t depth = 2'000'000;
    std::string balanced = std::string(depth, '[') + std::string(depth, ']');
    std::string objects;
    // 200000 objects each open {"a": and after the innermost 1 each is closed by one brace.
    for (int i = 0; i < 200'000; ++i)
        objects += R"({"a":)";
    objects += "1" + std::string(200'000, '}');
    EXPECT_TRUE(deserialize_pet_file(doc(",\"x\":" + balanced)));
    EXPECT_TRUE(deserialize_pet_file(doc(",\"x\":" + objects)));
    EXPECT_FALSE(deserialize_pet_file(doc(",\"x\":" + std::string(depth, '['))));
    EXPECT_FALSE(deserialize_pet_file(std::string(depth, '[')));
    EXPECT_FALSE(deserialize_pet_file(std::string(depth, '{')));
}

TEST(Reader, LongStringsKeepEveryByte) {
    // Specials at every offset around the eight-byte scan step.
    for (std::size_t at = 0; at < 20; ++at) {
        // head moves the é, the \n escape and the \" escape across offsets 0 to 19, so each lands
        // at every position of an eight-byte block at least twice; tail keeps the string going for
        // 30 more bytes.
        std::string head(at, 'x'), tail(30, 'y');
        auto file =
            deserialize_pet_file(doc(",\"name\":\"" + head + "\xC3\xA9\\n\\\"" + tail + "\""));
        ASSERT_TRUE(file) << at;
        // The escapes must come back decoded and the é unchanged, with no byte lost or doubled at
        // a block edge.
        EXPECT_EQ(*file->name, head + "\xC3\xA9\n\"" + tail) << at;
        // A raw 0x01 control byte must be refused at every one of the same offsets.
        EXPECT_FALSE(deserialize_pet_file(doc(",\"name\":\"" + head + "\x01" + tail + "\""))) << at;
    }
}

}  // namespace
