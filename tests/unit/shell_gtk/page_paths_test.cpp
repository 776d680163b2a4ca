/*
 * Tests the GTK shell's path helpers: which asset paths are tried for a request, the content type
 * for an extension, command names under /__ipc/, whether a URI is the shell's own page, local
 * paths from a dropped URI list, and underscore escaping for menu labels. Each test feeds fixed
 * inputs and compares the exact output, so the expected values record the order of fallbacks and
 * which inputs are refused.
 */
#include "shell/gtk/page_paths.h"

#include <gtest/gtest.h>

#include "shell/gtk/menu_labels.h"

namespace {

using namespace shell::gtk;
using Paths = std::vector<std::string>;

TEST(PagePaths, AssetCandidatesWithFallbacks) {
    struct Case {
        const char* request;
        Paths expected;
    };
    // A request first collapses repeated slashes, then tries the path itself, the path plus .html,
    // and the path as a folder holding index.html, and ends with /index.html; "/" and "" go
    // straight to /index.html.
    const Case cases[] = {
        {"/index.html",
         {"/index.html", "/index.html.html", "/index.html/index.html", "/index.html"}},
        {"/assets/a.js",
         {"/assets/a.js", "/assets/a.js.html", "/assets/a.js/index.html", "/index.html"}},
        {"//pets//mint/body.png",
         {"/pets/mint/body.png", "/pets/mint/body.png.html", "/pets/mint/body.png/index.html",
          "/index.html"}},
        {"/about", {"/about", "/about.html", "/about/index.html", "/index.html"}},
        {"/", {"/index.html"}},
        {"", {"/index.html"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(asset_candidates(c.request), c.expected) << c.request;
}

TEST(PagePaths, ContentTypes) {
    struct Case {
        const char* path;
        const char* type;
    };
    // A file with an unknown extension or none at all gets application/octet-stream.
    const Case cases[] = {
        {"/index.html", "text/html"},
        {"/assets/index-0Cgm79xI.js", "text/javascript"},
        {"/assets/index.css", "text/css"},
        {"/pets/nubbly/head1.png", "image/png"},
        {"/data.bin", "application/octet-stream"},
        {"/noextension", "application/octet-stream"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
}

TEST(PagePaths, CommandNames) {
    EXPECT_EQ(command_name_of("/__ipc/my_pet"), "my_pet");
    // The name is percent-decoded, so %3A and %7C become ':' and '|'. An empty name, a bad escape
    // or a prefix that is not at the start gives nullopt.
    EXPECT_EQ(command_name_of("/__ipc/shell%3Aevent%7Clisten"), "shell:event|listen");
    EXPECT_EQ(command_name_of("/__ipc/"), std::nullopt);
    EXPECT_EQ(command_name_of("/__ipc/bad%zz"), std::nullopt);
    EXPECT_EQ(command_name_of("/index.html"), std::nullopt);
    EXPECT_EQ(command_name_of("/x/__ipc/my_pet"), std::nullopt);
    // Every path under the prefix is a command request, also one whose name cannot be read.
    for (const char* path : {"/__ipc/my_pet", "/__ipc/", "/__ipc/my%zzpet", "/__ipc/bad%"})
        EXPECT_TRUE(is_command_path(path)) << path;
    // The prefix match is case-sensitive and needs the trailing slash, so "/__ipc" and
    // "/__IPC/my_pet" are not command paths.
    for (const char* path : {"/index.html", "/x/__ipc/my_pet", "/__ipc", "/__IPC/my_pet"})
        EXPECT_FALSE(is_command_path(path)) << path;
}

TEST(PagePaths, OwnPageOnly) {
    EXPECT_EQ(page_uri("index.html"), "nubbly://localhost/index.html");
    // A fragment is ignored, but the scheme, the host and the page path must all match.
    EXPECT_TRUE(is_own_page_uri("nubbly://localhost/index.html", "index.html"));
    EXPECT_TRUE(is_own_page_uri("nubbly://localhost/index.html#top", "index.html"));
    EXPECT_FALSE(is_own_page_uri("nubbly://localhost/other.html", "index.html"));
    EXPECT_FALSE(is_own_page_uri("https://localhost/index.html", "index.html"));
    EXPECT_FALSE(is_own_page_uri("nubbly://evil/index.html", "index.html"));
    EXPECT_FALSE(is_own_page_uri("about:blank", "index.html"));
}

TEST(PagePaths, UriListToLocalPathsInOrder) {
    std::string list =
        "# dropped\r\n"
        "file:///home/me/a%20pet.nubblypet\r\n"
        "https://example.com/x.nubblypet\r\n"
        "file://localhost/tmp/b.nubblypet\r\n"
        "file://otherhost/tmp/c.nubblypet\r\n"
        "FILE:///tmp/%E2%99%AA.nubblypet\n"
        "file:///bad%zz\r\n"
        "\r\n";
    // Comment lines and blank lines are skipped. Only file URIs with an empty or localhost host
    // are kept, and the scheme matches in any case. Escapes are decoded, UTF-8 included, and an
    // entry with a bad escape is dropped. Both CRLF and a bare LF end an entry.
    EXPECT_EQ(local_paths_from_uri_list(list),
              (Paths{"/home/me/a pet.nubblypet", "/tmp/b.nubblypet", "/tmp/\u266A.nubblypet"}));
    EXPECT_TRUE(local_paths_from_uri_list("").empty());
}

TEST(MenuLabels, UnderscoresStayPlainText) {
    // Each underscore is doubled so the label shows it instead of marking a mnemonic; other
    // characters, non-ASCII included, pass unchanged.
    EXPECT_EQ(escape_mnemonic("my_pet"), "my__pet");
    EXPECT_EQ(escape_mnemonic("__"), "____");
    EXPECT_EQ(escape_mnemonic("From a file\u2026"), "From a file\u2026");
}

}  // namespace
