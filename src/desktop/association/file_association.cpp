// The check-then-write order of the association, whatever the store.
#include "desktop/association/file_association.h"

namespace desktop {

void register_file_association_in(AssociationStore& store, const std::string& executable) {
    const std::string command = store.open_command_for(executable);
    if (store.read_open_command() == command)
        return;
    store.write_entries(executable);
    store.announce();
}

}  // namespace desktop
