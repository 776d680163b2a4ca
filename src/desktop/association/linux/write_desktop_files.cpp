// Build-time writer of the desktop entry and the MIME package that `cmake --install` puts in the
// system folders: the same text the program writes for its user, for the installed executable.
#include <cstdio>
#include <fstream>
#include <string>

#include "context/app_context.h"
#include "desktop/association/linux/desktop_entry.h"
#include "desktop/association/linux/xdg_association_store.h"

namespace {

bool write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

// Arguments: the installed executable's path, the desktop entry to write, the MIME package.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s EXECUTABLE DESKTOP-ENTRY MIME-PACKAGE\n", argv[0]);
        return 2;
    }
    const std::string icon = context::APP_IDENTIFIER;
    bool ok = write(argv[2], desktop::desktop_entry_text(argv[1], icon));
    ok = write(argv[3], desktop::mime_package_text(icon)) && ok;
    return ok ? 0 : 1;
}
