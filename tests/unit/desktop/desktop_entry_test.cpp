/*
 * Checks the pure text builders behind the Linux file association: how an executable path becomes
 * a desktop entry's Exec value, how that value is read back from the `[Desktop Entry]` group, the
 * whole entry text with its window class, and how a mimeapps list gains our default while keeping
 * its other lines. Each test is a table of cases compared exactly, so any change in spacing,
 * quoting or line endings fails.
 */
#include <gtest/gtest.h>

#include "desktop/association/linux/desktop_entry.h"
#include "desktop/association/linux/mimeapps_list.h"

namespace {

// A path is left bare unless it holds a space, quote, dollar, backtick, backslash, control
// character or one of `' ~ ; ( )`, but `%` is doubled even in a bare path. A quote is escaped
// twice: quoting gives `\"`, and escaping for the value doubles that backslash, so `/a"b` becomes
// `"/a\\"b"`.
TEST(DesktopExec, QuotesThePathOnlyWhenTheFormatAsksAndEscapesWhatItAsks) {
    struct Case {
        const char* path;
        const char* exec;
    };
    const Case cases[] = {
        // bare: xdg-open without a desktop environment cannot run a quoted program
        {"/usr/bin/nubbly-pet", "/usr/bin/nubbly-pet %f"},
        {"/home/a.b/x_y-1,2+3=4@5/nubbly-pet", "/home/a.b/x_y-1,2+3=4@5/nubbly-pet %f"},
        {"/100%/x", "/100%%/x %f"},
        {"/opt/Nubbly Pet/nubbly pet", R"("/opt/Nubbly Pet/nubbly pet" %f)"},
        {R"(/a"b)", R"("/a\\"b" %f)"},
        {"/a$b", R"("/a\\$b" %f)"},
        {"/a`b", R"("/a\\`b" %f)"},
        // one backslash in the path: escaped for the quoting, then for the value
        {R"(/a\b)", R"("/a\\\\b" %f)"},
        {"/100% sure/x", R"("/100%% sure/x" %f)"},
        {"/a\nb\tc\rd", R"("/a\nb\tc\rd" %f)"},
        {"/it's", R"("/it's" %f)"},
        {"/a~b", R"("/a~b" %f)"},
        {"/a;b", R"("/a;b" %f)"},
        {"/a(b)", R"x("/a(b)" %f)x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(desktop::desktop_exec_value(c.path), c.exec) << c.path;
}

// Exec is taken only from the `[Desktop Entry]` group. Spaces around `=` and a trailing CR are
// dropped, and lines starting with `#` are skipped. Empty text, or an Exec found only in another
// group, gives nullopt. The first check round-trips the builder's own text for a path with a
// space.
TEST(DesktopExec, ReadsBackTheExecOfTheDesktopEntryGroup) {
    const std::string ours = desktop::desktop_entry_text("/opt/a b/x", "app.icon");
    EXPECT_EQ(desktop::find_exec_value(ours), desktop::desktop_exec_value("/opt/a b/x"));
    EXPECT_EQ(desktop::find_exec_value("[Desktop Entry]\r\nName=x\r\nExec = run %f\r\n"), "run %f");
    EXPECT_EQ(desktop::find_exec_value("[Desktop Action new]\nExec=other\n"), std::nullopt);
    EXPECT_EQ(desktop::find_exec_value("# Exec=x\n[Desktop Entry]\n#Exec=y\nName=z"), std::nullopt);
    EXPECT_EQ(desktop::find_exec_value(""), std::nullopt);
    EXPECT_EQ(desktop::find_exec_value("[Desktop Entry]\nExec=last line without break"),
              "last line without break");
}

// The entry's Exec goes through the same quoting as above. Its StartupWMClass is the class tested
// below.
TEST(DesktopEntry, OpensPetFilesAndShowsInTheApplicationMenu) {
    const std::string entry =
        desktop::desktop_entry_text("/usr/bin/nubbly-pet", "app.nubblypet.NubblyPet");
    EXPECT_EQ(entry,
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Nubbly Pet\n"
              "Comment=Little pets that live on your desktop\n"
              "Exec=/usr/bin/nubbly-pet %f\n"
              "Icon=app.nubblypet.NubblyPet\n"
              "MimeType=application/x-nubblypet;\n"
              "Categories=Game;Amusement;\n"
              "Terminal=false\n"
              "StartupWMClass=Nubbly-pet\n");
    // Neither key may be present at all, not even set to false.
    EXPECT_EQ(entry.find("NoDisplay"), std::string::npos);
    EXPECT_EQ(entry.find("Hidden"), std::string::npos);
}

// The class GDK gives the windows: the program's file name with its first ASCII letter raised.
TEST(DesktopEntry, NamesTheWindowClassOfTheExecutable) {
    // Only the file name after the last slash is used, and only an ASCII lowercase first byte is
    // raised. A digit, a capital or a UTF-8 lead byte such as that of é is kept, and a path
    // without a slash is taken whole.
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/nubbly-pet", "Nubbly-pet"},
        {"/opt/a b/Pets", "Pets"},
        {"/opt/x/9lives", "9lives"},
        {"/opt/x/\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"relative", "Relative"},
    };
    for (const auto& [path, window_class] : cases)
        EXPECT_EQ(desktop::window_class_of(path), window_class) << path;
    // The backslash in the directory does not reach the class, but the tab in the file name is
    // written as the value escape `\t`.
    EXPECT_NE(desktop::desktop_entry_text("/opt/a\\b/nubbly\tpet", "i")
                  .find("\nStartupWMClass=Nubbly\\tpet\n"),
              std::string::npos)
        << "escaped as a value";
}

// A missing group is appended after one blank line, and a final line without a break gets one
// first. In an existing group our line goes first and any other default for the type is dropped.
// Other lines keep their CRLF endings while ours ends in LF. The same type under `[Removed
// Associations]` is left alone, and a file already ours comes back unchanged.
TEST(MimeappsList, SetsOurDefaultAndKeepsEverythingElse) {
    struct Case {
        const char* name;
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"no file", "", "[Default Applications]\napplication/x-nubblypet=ours.desktop;\n"},
        {"other groups only", "[Added Associations]\ntext/plain=gedit.desktop;\n",
         "[Added Associations]\ntext/plain=gedit.desktop;\n\n"
         "[Default Applications]\napplication/x-nubblypet=ours.desktop;\n"},
        {"last line without a break", "# mine\n[Added Associations]\na/b=c.desktop",
         "# mine\n[Added Associations]\na/b=c.desktop\n\n"
         "[Default Applications]\napplication/x-nubblypet=ours.desktop;\n"},
        {"group there, type not",
         "[Default Applications]\ntext/plain=gedit.desktop;\n\n[Removed Associations]\n"
         "application/x-nubblypet=ours.desktop;\n",
         "[Default Applications]\napplication/x-nubblypet=ours.desktop;\n"
         "text/plain=gedit.desktop;\n\n[Removed Associations]\n"
         "application/x-nubblypet=ours.desktop;\n"},
        {"another default for the type",
         "# keep me\r\n[Default Applications]\r\ntext/plain=gedit.desktop;\r\n"
         "application/x-nubblypet = other.desktop;\r\nimage/png=eog.desktop\r\n",
         "# keep me\r\n[Default Applications]\r\napplication/x-nubblypet=ours.desktop;\n"
         "text/plain=gedit.desktop;\r\nimage/png=eog.desktop\r\n"},
        {"already ours", "[Default Applications]\napplication/x-nubblypet=ours.desktop;\n",
         "[Default Applications]\napplication/x-nubblypet=ours.desktop;\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            desktop::with_default_application(c.before, "application/x-nubblypet", "ours.desktop"),
            c.after)
            << c.name;
    }
}

}  // namespace
