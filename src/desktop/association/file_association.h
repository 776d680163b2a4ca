// Registers the pet-file type for the current user so that opening a pet file starts us.
#pragma once

#include <optional>
#include <string>

namespace desktop {

// Where the per-user association lives: the registry on Windows, the XDG files on Linux.
class AssociationStore {
  public:
    virtual ~AssociationStore() = default;
    // The command the system would run now to open a pet file, as this store writes it.
    virtual std::string open_command_for(const std::string& executable) const = 0;
    // The stored open command; none when it is missing or cannot be read.
    virtual std::optional<std::string> read_open_command() = 0;
    // Writes every entry for `executable`; a failed write is passed over and the rest go on.
    virtual void write_entries(const std::string& executable) = 0;
    // Tells the system that file associations changed.
    virtual void announce() = 0;
};

// Writes and announces only when the stored open command differs from ours, byte for byte.
void register_file_association_in(AssociationStore& store, const std::string& executable);

// The body of the file-association thread: the running executable in the user's store.
void register_file_association();

}  // namespace desktop
