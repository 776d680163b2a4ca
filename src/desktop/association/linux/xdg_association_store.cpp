#include "desktop/association/linux/xdg_association_store.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "context/product.h"
#include "desktop/association/linux/desktop_entry.h"
#include "desktop/association/linux/mimeapps_list.h"
#include "shell/files.h"

namespace desktop {

namespace {

const std::string& app_id() {
    static const std::string id = context::APP_IDENTIFIER;
    return id;
}
std::string desktop_id() {
    return app_id() + ".desktop";
}

std::optional<std::string> absolute_variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/')
        return std::nullopt;
    return std::string(value);
}

std::string parent_of(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

// Failures are passed over: each file stands on its own, and the desktop entry comes last.
void write_file_in_new_folders(const std::string& path, std::string_view bytes) {
    if (!shell::create_folder_tree(parent_of(path)))
        return;
    (void)shell::write_file_atomically(path, bytes);
}

// Far beyond a real desktop entry or mimeapps.list. Another program may put a FIFO or a device
// in their place; such a file reads as one that cannot be read.
constexpr std::uint64_t MAX_LIST_FILE_BYTES = 4 * 1024 * 1024;

std::optional<std::string> read_list_file(const std::string& path) {
    auto read = shell::read_regular_file_limited(path, MAX_LIST_FILE_BYTES);
    if (!read || read->too_big)
        return std::nullopt;
    return std::move(read->bytes);
}

std::uint32_t big_endian_u32(std::string_view bytes) {
    std::uint32_t value = 0;
    for (char c : bytes.substr(0, 4))
        value = (value << 8) | static_cast<std::uint8_t>(c);
    return value;
}

}  // namespace

std::optional<XdgFolders> xdg_folders_from_environment() {
    const auto home = absolute_variable("HOME");
    auto data = absolute_variable("XDG_DATA_HOME");
    auto config = absolute_variable("XDG_CONFIG_HOME");
    if (!data) {
        if (!home)
            return std::nullopt;
        data = shell::join_path(*home, ".local/share");
    }
    if (!config) {
        if (!home)
            return std::nullopt;
        config = shell::join_path(*home, ".config");
    }
    return XdgFolders{std::move(*data), std::move(*config)};
}

std::optional<std::uint32_t> png_square_size(std::string_view png) {
    // Signature, then the IHDR chunk: length, "IHDR", width, height.
    constexpr std::string_view signature("\x89PNG\r\n\x1a\n", 8);
    if (png.size() < 24 || !png.starts_with(signature) || png.substr(12, 4) != "IHDR") {
        return std::nullopt;
    }
    const std::uint32_t width = big_endian_u32(png.substr(16, 4));
    const std::uint32_t height = big_endian_u32(png.substr(20, 4));
    if (width == 0 || width != height)
        return std::nullopt;
    return width;
}

std::string mime_package_text(std::string_view icon_name) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    text += "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    text += "  <mime-type type=\"" + std::string(PET_FILE_MIME_TYPE) + "\">\n";
    text += "    <comment>Nubbly Pet</comment>\n";
    text += "    <icon name=\"" + std::string(icon_name) + "\"/>\n";
    text += "    <glob pattern=\"*.nubblypet\"/>\n";
    text += "  </mime-type>\n";
    text += "</mime-info>\n";
    return text;
}

XdgAssociationStore::XdgAssociationStore(XdgFolders folders,
                                         std::vector<std::string_view> icon_pngs, ProgramRunner run)
    : folders_(std::move(folders)), icon_pngs_(std::move(icon_pngs)), run_(std::move(run)) {}

std::string XdgAssociationStore::desktop_entry_path() const {
    return shell::join_path(folders_.data_home, "applications/" + desktop_id());
}
std::string XdgAssociationStore::mime_package_path() const {
    return shell::join_path(folders_.data_home, "mime/packages/" + app_id() + ".xml");
}
std::string XdgAssociationStore::mimeapps_list_path() const {
    return shell::join_path(folders_.config_home, "mimeapps.list");
}
std::string XdgAssociationStore::icon_path(std::uint32_t size) const {
    const std::string side = std::to_string(size);
    return shell::join_path(folders_.data_home,
                            "icons/hicolor/" + side + "x" + side + "/apps/" + app_id() + ".png");
}

// Only the entry's Exec is compared: a user's own changes to an entry that opens pet files with
// us (hidden from the menu, say), and their default application, are theirs to keep.
std::string XdgAssociationStore::open_command_for(const std::string& executable) const {
    return desktop_exec_value(executable);
}

std::optional<std::string> XdgAssociationStore::read_open_command() {
    auto file = read_list_file(desktop_entry_path());
    if (!file)
        return std::nullopt;
    return find_exec_value(*file);
}

void XdgAssociationStore::write_entries(const std::string& executable) {
    write_file_in_new_folders(mime_package_path(), mime_package_text(app_id()));
    write_icons();
    write_mimeapps_list();
    // Last, since it is what the check reads back: an interrupted run is done again.
    write_file_in_new_folders(desktop_entry_path(), desktop_entry_text(executable, app_id()));
}

void XdgAssociationStore::write_icons() const {
    for (std::string_view png : icon_pngs_) {
        if (auto size = png_square_size(png))
            write_file_in_new_folders(icon_path(*size), png);
    }
}

void XdgAssociationStore::write_mimeapps_list() const {
    std::string path = mimeapps_list_path();
    std::error_code ec;
    // Written through a link to where it points, so a linked dotfile stays linked.
    if (std::filesystem::is_symlink(path, ec)) {
        auto target = std::filesystem::canonical(path, ec);
        if (ec)
            return;
        path = target.string();
    }
    std::string existing;
    if (auto file = read_list_file(path)) {
        existing = std::move(*file);
    } else if (std::filesystem::exists(path, ec) || ec) {
        return;  // there but unreadable: better no default than a lost file
    }
    write_file_in_new_folders(path,
                              with_default_application(existing, PET_FILE_MIME_TYPE, desktop_id()));
}

void XdgAssociationStore::announce() {
    run_({"update-mime-database", shell::join_path(folders_.data_home, "mime")});
    run_({"update-desktop-database", shell::join_path(folders_.data_home, "applications")});
}

}  // namespace desktop
