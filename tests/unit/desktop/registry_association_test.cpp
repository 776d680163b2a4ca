/*
 * Tests the Windows registry code against a FakeRegistry that records each call it receives and
 * the values it stores. It checks how stored values are decoded to UTF-8, the command and icon
 * texts built around a path, reading a default value with a growing buffer, and writing
 * NUL-terminated UTF-16. It then checks register_file_association_in. That function reads the
 * stored open command first and writes all keys and a notification only when that command differs
 * from the expected one.
 */
#include <gtest/gtest.h>

#include "desktop/association/registry_association.h"
#include "desktop/association/registry_value.h"
#include "desktop/association/utf16.h"
#include "fake_registry.h"

namespace {

namespace reg = desktop::registry;
using fake::FakeRegistry;
using fake::utf16le_bytes;
using Bytes = std::vector<std::uint8_t>;

// String types decode to UTF-8; any other type number gives BAD_FILE_TYPE.
TEST(RegistryValue, DecodesTheStringTypesAndRefusesTheRest) {
    struct Case {
        const char* name;
        std::uint32_t type;
        Bytes data;
        std::expected<std::string, long> decoded;
    };
    // Turns UTF-16 text into the little-endian bytes the registry stores.
    const auto text = [](std::u16string s) { return utf16le_bytes(s); };
    // In these cases trailing NULs are stripped while inner ones stay in a plain string, and an
    // odd last byte is dropped. Unpaired surrogates become the replacement character. In a multi
    // string, inner NULs become line feeds. Every type other than the three string types is
    // refused.
    const Case cases[] = {
        {"plain", reg::TYPE_SZ, text(u"abc"), "abc"},
        {"one trailing NUL", reg::TYPE_SZ, text(std::u16string(u"abc\0", 4)), "abc"},
        {"several trailing NULs", reg::TYPE_SZ, text(std::u16string(u"abc\0\0\0", 6)), "abc"},
        {"inner NUL kept in a plain string", reg::TYPE_SZ, text(std::u16string(u"a\0b\0", 4)),
         std::string("a\0b", 3)},
        {"empty", reg::TYPE_SZ, {}, ""},
        {"only NULs", reg::TYPE_SZ, text(std::u16string(u"\0\0", 2)), ""},
        {"odd last byte dropped", reg::TYPE_SZ, Bytes{'a', 0, 'b'}, "a"},
        {"one byte only", reg::TYPE_SZ, Bytes{'a'}, ""},
        {"surrogate pair", reg::TYPE_SZ, text(u"\U0001F600"), "\xF0\x9F\x98\x80"},
        {"unpaired high surrogate", reg::TYPE_SZ, Bytes{0x00, 0xD8, 'a', 0},
         "\xEF\xBF\xBD"
         "a"},
        {"unpaired low surrogate", reg::TYPE_SZ, Bytes{0x00, 0xDC}, "\xEF\xBF\xBD"},
        {"high surrogate at the end", reg::TYPE_SZ, Bytes{'a', 0, 0x3D, 0xD8}, "a\xEF\xBF\xBD"},
        {"non-ASCII BMP", reg::TYPE_SZ, text(u"Zo\u00EB \u732B"), "Zo\xC3\xAB \xE7\x8C\xAB"},
        {"expand string", reg::TYPE_EXPAND_SZ, text(std::u16string(u"%X%\0", 4)), "%X%"},
        {"multi string: inner NULs become line feeds", reg::TYPE_MULTI_SZ,
         text(std::u16string(u"a\0b\0\0", 5)), "a\nb"},
        {"multi string of one", reg::TYPE_MULTI_SZ, text(std::u16string(u"a\0\0", 3)), "a"},
        {"none", 0, text(u"abc"), std::unexpected(reg::BAD_FILE_TYPE)},
        {"binary", 3, text(u"abc"), std::unexpected(reg::BAD_FILE_TYPE)},
        {"dword", 4, Bytes{1, 0, 0, 0}, std::unexpected(reg::BAD_FILE_TYPE)},
        {"link", 6, text(u"abc"), std::unexpected(reg::BAD_FILE_TYPE)},
        {"qword", 11, Bytes(8, 0), std::unexpected(reg::BAD_FILE_TYPE)},
        {"above qword", 12, text(u"abc"), std::unexpected(reg::BAD_FILE_TYPE)},
        {"far above", 0xFFFFFFFFu, text(u"abc"), std::unexpected(reg::BAD_FILE_TYPE)},
    };
    for (const Case& c : cases) {
        // Both the decoded text and the error code are compared through std::expected equality.
        EXPECT_EQ(reg::decode_registry_value(c.type, c.data), c.decoded) << c.name;
    }
}

TEST(RegistryValue, TextsAroundThePath) {
    // The command quotes the path and adds a quoted %1; the icon text quotes the path and adds
    // ",0".
    EXPECT_EQ(reg::command_text("C:\\Apps\\Nubbly Pet.exe"), "\"C:\\Apps\\Nubbly Pet.exe\" \"%1\"");
    EXPECT_EQ(reg::icon_text("C:\\Apps\\Nubbly Pet.exe"), "\"C:\\Apps\\Nubbly Pet.exe\",0");
    const std::string command = reg::command_text("x");
    // With a one-letter path, the tail of the command is still the quoted %1 argument.
    EXPECT_EQ(command.substr(command.size() - 6), "\" \"%1\"");
}

// 3000 units plus a NUL take 6002 bytes. The first query with 2048 bytes is too small, so a second
// query uses the size the registry reported.
TEST(RegistryRead, GrowsTheBufferUntilTheValueFits) {
    FakeRegistry registry;
    const std::u16string long_value(3000, u'a');
    registry.put_text(reg::COMMAND_KEY, reg::TYPE_SZ, long_value + u'\0');
    auto value = reg::read_default_value(registry, reg::CURRENT_USER, reg::COMMAND_KEY);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, std::string(3000, 'a'));
    // The key is opened once, queried twice and closed once.
    EXPECT_EQ(registry.calls,
              (std::vector<std::string>{
                  std::string("open ") + reg::COMMAND_KEY + " options=0 access=131097",
                  "query size=2048", "query size=6002", "close"}));
}

TEST(RegistryRead, FailuresGiveTheSystemsCode) {
    FakeRegistry registry;
    // A missing key yields the system's code 2.
    EXPECT_EQ(reg::read_default_value(registry, reg::CURRENT_USER, reg::COMMAND_KEY),
              std::unexpected(2L));
    registry.keys[reg::COMMAND_KEY] = std::nullopt;  // the key without a default value
    // A key that exists but has no default value gives the same code 2.
    EXPECT_EQ(reg::read_default_value(registry, reg::CURRENT_USER, reg::COMMAND_KEY),
              std::unexpected(2L));
    // The key is still closed when the read fails.
    EXPECT_EQ(registry.calls.back(), "close") << "the key is closed after a failed read";
}

TEST(RegistryWrite, SetsTheDefaultValueAsNulTerminatedUtf16) {
    FakeRegistry registry;
    // A path with non-ASCII characters, to check the conversion to UTF-16.
    const std::string value = "\"C:\\Users\\Zo\xC3\xAB\\\xF0\x9F\x98\x80\\nubbly.exe\" \"%1\"";
    EXPECT_EQ(
        reg::set_registry_default(registry, reg::CURRENT_USER, "Software\\Classes\\A\\B", value),
        std::nullopt);
    const auto& stored = registry.keys.at("Software\\Classes\\A\\B");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->type, reg::TYPE_SZ);
    const std::u16string units = desktop::utf8_to_utf16(value);
    // Two bytes per UTF-16 unit, plus one unit for the terminating NUL.
    EXPECT_EQ(stored->bytes.size(), 2 * (units.size() + 1));
    EXPECT_EQ(stored->bytes, utf16le_bytes(units + u'\0'));
    // Creating the key also creates its missing parent.
    EXPECT_TRUE(registry.keys.contains("Software\\Classes\\A")) << "parents are created";
    EXPECT_EQ(registry.calls,
              (std::vector<std::string>{"create Software\\Classes\\A\\B options=0 access=983103",
                                        "set Software\\Classes\\A\\B", "close"}));

    // A refused create returns the system's code, here 5, instead of nullopt.
    registry.refuse_create.insert("Software\\Classes\\C");
    EXPECT_EQ(reg::set_registry_default(registry, reg::CURRENT_USER, "Software\\Classes\\C", "x"),
              5L);
}

// ---- the check, then the writes --------------------------------------------------------------

constexpr const char* EXE = "C:\\Program Files\\Nubbly Pet\\nubbly-pet.exe";

// The full write sequence in order: extension, prog id, icon, then command, each created and then
// set, followed by one notification.
const std::vector<std::string> ALL_WRITES = {
    std::string("create ") + reg::EXTENSION_KEY,
    std::string("set ") + reg::EXTENSION_KEY,
    std::string("create ") + reg::PROG_ID_KEY,
    std::string("set ") + reg::PROG_ID_KEY,
    std::string("create ") + reg::ICON_KEY,
    std::string("set ") + reg::ICON_KEY,
    std::string("create ") + reg::COMMAND_KEY,
    std::string("set ") + reg::COMMAND_KEY,
    "notify",
};

// The open command for EXE as the UTF-16 units the registry should hold.
std::u16string command16() {
    return desktop::utf8_to_utf16(reg::command_text(EXE));
}

// Reads a stored value back through the same decoder under test and checks that it is a plain
// string.
std::string stored_text(const FakeRegistry& registry, const char* key) {
    const auto& value = registry.keys.at(key);
    EXPECT_TRUE(value.has_value());
    EXPECT_EQ(value->type, reg::TYPE_SZ) << key;
    return *reg::decode_registry_value(value->type, value->bytes);
}

TEST(RegistryAssociation, WritesOnlyWhenTheOpenCommandDiffers) {
    struct Case {
        const char* name;
        std::function<void(FakeRegistry&)> arrange;
        bool rewritten;
    };
    // Makes an arrange step that stores the command key with the given type and text.
    const auto command_as = [](std::uint32_t type, std::u16string text) {
        return [type, text](FakeRegistry& r) { r.put_text(reg::COMMAND_KEY, type, text); };
    };
    // A copy with A to Z lowered; the comparison is case-sensitive, so this counts as different.
    std::u16string lower_case = command16();
    for (auto& u : lower_case)
        u = (u >= u'A' && u <= u'Z') ? u + 32 : u;
    // Trailing NULs, an expand string and a multi string holding only the command all decode to
    // the same text, so nothing is written. A second string in the multi string decodes to
    // "command\nx", which differs.
    const Case cases[] = {
        {"nothing there yet", [](FakeRegistry&) {}, true},
        {"equal", command_as(reg::TYPE_SZ, command16()), false},
        {"equal with one NUL", command_as(reg::TYPE_SZ, command16() + u'\0'), false},
        {"equal with several NULs", command_as(reg::TYPE_SZ, command16() + u"\0\0\0"), false},
        {"equal as an expand string", command_as(reg::TYPE_EXPAND_SZ, command16() + u'\0'), false},
        {"multi string of the command alone",
         command_as(reg::TYPE_MULTI_SZ, command16() + std::u16string(2, u'\0')), false},
        {"multi string with a second string",
         command_as(reg::TYPE_MULTI_SZ,
                    command16() + std::u16string(1, u'\0') + u"x" + std::u16string(2, u'\0')),
         true},
        {"other letter case", command_as(reg::TYPE_SZ, lower_case), true},
        {"another path", command_as(reg::TYPE_SZ, u"\"D:\\old.exe\" \"%1\""), true},
        {"a dword",
         [](FakeRegistry& r) {
             // A dword cannot be decoded as text, so it counts as different and everything is
             // rewritten.
             r.keys[reg::COMMAND_KEY] = fake::RegistryValue{4, {1, 0, 0, 0}};
         },
         true},
        {"the key without a default value",
         [](FakeRegistry& r) { r.keys[reg::COMMAND_KEY] = std::nullopt; }, true},
        {"the other keys changed by someone else",
         [&](FakeRegistry& r) {
             // Only the command key is compared, so changes to the other keys go unnoticed and
             // nothing is written.
             r.put_text(reg::COMMAND_KEY, reg::TYPE_SZ, command16());
             r.put_text(reg::EXTENSION_KEY, reg::TYPE_SZ, u"Other.type");
             r.put_text(reg::PROG_ID_KEY, reg::TYPE_SZ, u"Other");
         },
         false},
    };
    for (const Case& c : cases) {
        FakeRegistry registry;
        c.arrange(registry);
        // A copy of the keys taken before the call, to check that no key was added.
        const auto before = registry.keys;
        reg::RegistryAssociationStore store(registry);
        desktop::register_file_association_in(store, EXE);
        if (!c.rewritten) {
            EXPECT_EQ(registry.writes(), std::vector<std::string>{}) << c.name;
            EXPECT_EQ(registry.notifications, 0) << c.name;
            EXPECT_EQ(registry.keys.size(), before.size()) << c.name;
            continue;
        }
        // When anything differs, every key is rewritten, not only the command.
        EXPECT_EQ(registry.writes(), ALL_WRITES) << c.name;
        EXPECT_EQ(stored_text(registry, reg::EXTENSION_KEY), "NubblyPet.pet") << c.name;
        EXPECT_EQ(stored_text(registry, reg::PROG_ID_KEY), "Nubbly Pet") << c.name;
        EXPECT_EQ(stored_text(registry, reg::ICON_KEY), std::string("\"") + EXE + "\",0") << c.name;
        EXPECT_EQ(stored_text(registry, reg::COMMAND_KEY), reg::command_text(EXE)) << c.name;
    }
}

TEST(RegistryAssociation, ALongStoredCommandIsReadWholeAndCompared) {
    // A path of about 1500 characters makes the stored command too long for the first 2048-byte
    // query.
    const std::string long_exe = "C:\\" + std::string(1500, 'd') + "\\nubbly.exe";
    FakeRegistry registry;
    registry.put_text(reg::COMMAND_KEY, reg::TYPE_SZ,
                      desktop::utf8_to_utf16(reg::command_text(long_exe)) + u'\0');
    reg::RegistryAssociationStore store(registry);
    desktop::register_file_association_in(store, long_exe);
    EXPECT_EQ(registry.writes(), std::vector<std::string>{});
    // The value is read whole with a second query and found equal, so nothing is written.
    EXPECT_EQ(std::count_if(registry.calls.begin(), registry.calls.end(),
                            [](const std::string& c) { return c.starts_with("query"); }),
              2);
}

TEST(RegistryAssociation, ARefusedWriteDoesNotStopTheOthers) {
    FakeRegistry registry;
    // Creating the prog id key will fail.
    registry.refuse_create.insert(reg::PROG_ID_KEY);
    reg::RegistryAssociationStore store(registry);
    desktop::register_file_association_in(store, EXE);
    std::vector<std::string> expected = ALL_WRITES;
    // Index 3 is the set of PROG_ID_KEY, skipped because its create was refused.
    expected.erase(expected.begin() + 3);  // no set after the refused create
    EXPECT_EQ(registry.writes(), expected);
    // The writes after the refused one still happen, and the single notification is still sent.
    EXPECT_EQ(stored_text(registry, reg::COMMAND_KEY), reg::command_text(EXE));
    EXPECT_EQ(registry.notifications, 1);
}

TEST(RegistryAssociation, SecondStartReadsOneValueAndStops) {
    FakeRegistry registry;
    reg::RegistryAssociationStore store(registry);
    desktop::register_file_association_in(store, EXE);
    registry.calls.clear();
    // The first call stored the command, so the second one only opens, reads once and closes.
    desktop::register_file_association_in(store, EXE);
    EXPECT_EQ(registry.calls, (std::vector<std::string>{std::string("open ") + reg::COMMAND_KEY +
                                                            " options=0 access=131097",
                                                        "query size=2048", "close"}));
}

}  // namespace
