#include "context/command_grant.h"

namespace context {

shell::CommandGrant make_command_grant() {
    const shell::GrantEntry pets{PET_WINDOW_PATTERN};
    // The menu service's permissions come from two permission sets that both name them,
    // so its commands carry the same entry twice; one match is enough either way.
    return {
        {"shell:event|listen", {pets}},          {"shell:event|unlisten", {pets}},
        {"shell:menu|new", {pets, pets}},        {"shell:menu|popup", {pets, pets}},
        {"shell:window|start_dragging", {pets}}, {"shell:window|set_shape", {pets}},
    };
}

}  // namespace context
