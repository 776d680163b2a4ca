// The association the XDG way, in the user's data and config folders: a shared-mime-info
// package for the type, the program's icon in the hicolor theme, the type's default in
// mimeapps.list and a desktop entry, shown in the application menu, whose Exec is what the
// check reads back.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/association/file_association.h"

namespace desktop {

struct XdgFolders {
    std::string data_home;    // $XDG_DATA_HOME, or ~/.local/share
    std::string config_home;  // $XDG_CONFIG_HOME, or ~/.config
};

// Variables that are unset, empty or relative count as missing; none without a home folder.
std::optional<XdgFolders> xdg_folders_from_environment();

// Runs a helper program with an argument vector; its outcome does not matter.
using ProgramRunner = std::function<void(const std::vector<std::string>& argv)>;

// The side of a square PNG from its header; none for anything else.
std::optional<std::uint32_t> png_square_size(std::string_view png);

std::string mime_package_text(std::string_view icon_name);

class XdgAssociationStore : public AssociationStore {
  public:
    // `icon_pngs`: the program's icon at the sizes there are (none is fine: no icon is written).
    XdgAssociationStore(XdgFolders folders, std::vector<std::string_view> icon_pngs,
                        ProgramRunner run);

    std::string open_command_for(const std::string& executable) const override;
    std::optional<std::string> read_open_command() override;
    void write_entries(const std::string& executable) override;
    void announce() override;

    std::string desktop_entry_path() const;
    std::string mime_package_path() const;
    std::string mimeapps_list_path() const;
    std::string icon_path(std::uint32_t size) const;

  private:
    void write_icons() const;
    void write_mimeapps_list() const;

    XdgFolders folders_;
    std::vector<std::string_view> icon_pngs_;
    ProgramRunner run_;
};

}  // namespace desktop
