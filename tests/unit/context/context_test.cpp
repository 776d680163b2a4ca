// The context the program is started with: identity, package, grant and default icon.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "context/app_context.h"
#include "context/default_icon.h"
#include "context/semantic_version.h"
#include "png_rgba.h"

namespace {

TEST(Context, IdentityAndPackage) {
    context::AppContext c = context::make_generated_context();
    EXPECT_EQ(c.config.product_name, "Nubbly Pet");
    EXPECT_EQ(c.config.app_version, "0.1.0");
    EXPECT_EQ(c.config.app_identifier, "app.nubblypet.NubblyPet");
    EXPECT_EQ(c.package.name, "Nubbly Pet");
    EXPECT_EQ(c.package.version.major, 0);
    EXPECT_EQ(c.package.version.minor, 1);
    EXPECT_EQ(c.package.version.patch, 0);
    EXPECT_EQ(c.package.authors, "nubbly");
    EXPECT_EQ(c.package.description, "Nubbly Pet: your character as a desktop pet");
    EXPECT_EQ(c.package.package_name, "nubbly-pet");
}

TEST(Context, GrantsThePageItsShellCommandsInPetWindowsOnly) {
    shell::CommandGrant grant = context::make_generated_context().command_grant;
    const char* const commands[] = {
        "shell:event|listen", "shell:event|unlisten",        "shell:menu|new",
        "shell:menu|popup",   "shell:window|start_dragging", "shell:window|set_shape"};
    // The grant holds these six commands and nothing else.
    EXPECT_EQ(grant.size(), std::size(commands));
    struct Label {
        const char* label;
        bool granted;
    };
    // The pattern "pet-*" matches case-sensitively from the first character, and its star also
    // matches nothing: "pet-" is granted, while "pet", "Pet-1" and "xpet-1" are not.
    const Label labels[] = {{"pet-1", true}, {"pet-", true},   {"pet-cat-2", true},
                            {"main", false}, {"pet", false},   {"Pet-1", false},
                            {"", false},     {"xpet-1", false}};
    for (const char* command : commands) {
        ASSERT_TRUE(grant.contains(command)) << command;
        for (const auto& entry : grant.at(command))
            EXPECT_EQ(entry.window_label_pattern, "pet-*");
        for (const Label& l : labels) {
            EXPECT_EQ(shell::command_granted(grant, command, l.label), l.granted)
                << command << " " << l.label;
        }
    }
    // The menu commands carry their entry twice, to the same effect.
    EXPECT_EQ(grant.at("shell:menu|new").size(), 2u);
    // A command that is missing from the grant is refused even for a pet window.
    EXPECT_FALSE(shell::command_granted(grant, "shell:dialog|open", "pet-1"));
    EXPECT_FALSE(shell::command_granted(grant, "my_pet", "pet-1"));
}

TEST(Context, DefaultIconIsTheEmbedded48PixelArtwork) {
    auto icon = context::make_generated_context().application_icon;
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->width, context::EMBEDDED_ICON_SIZE);
    EXPECT_EQ(icon->height, context::EMBEDDED_ICON_SIZE);
    std::ifstream in(std::string(NUBBLY_SOURCE_DIR) + "/icons/48x48.png", std::ios::binary);
    std::vector<std::uint8_t> png{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    auto expected = packer::decode_png_rgba(png);
    ASSERT_TRUE(expected.has_value());
    // The decoded pixels must match the committed 48-pixel PNG byte for byte.
    EXPECT_EQ(icon->rgba, expected->rgba);
    // The face is opaque in the middle and the corners are clear.
    EXPECT_EQ(icon->rgba[(24 * 48 + 24) * 4 + 3], 255);
    EXPECT_EQ(icon->rgba[3], 0);
}

TEST(SemanticVersion, ReadsPlainVersionsAndRefusesOthers) {
    struct Case {
        const char* text;
        bool ok;
        int major, minor, patch;
    };
    // Only three plain decimal parts are accepted: leading zeros, pre-release or build suffixes,
    // signs, empty parts and a part too large for an int are all refused.
    const Case cases[] = {
        {"0.1.0", true, 0, 1, 0},        {"12.30.4", true, 12, 30, 4},
        {"1.2", false, 0, 0, 0},         {"1.2.3.4", false, 0, 0, 0},
        {"01.2.3", false, 0, 0, 0},      {"1.2.3-beta", false, 0, 0, 0},
        {"1.2.3+build", false, 0, 0, 0}, {"-1.2.3", false, 0, 0, 0},
        {"1..3", false, 0, 0, 0},        {"", false, 0, 0, 0},
        {"a.b.c", false, 0, 0, 0},       {"1.2.99999999999", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        auto version = context::parse_semantic_version(c.text);
        ASSERT_EQ(version.has_value(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(version->major, c.major);
            EXPECT_EQ(version->minor, c.minor);
            EXPECT_EQ(version->patch, c.patch);
        }
    }
}

}  // namespace
