// Registers the pet-file type for the current user so that opening a pet file starts us.
#pragma once

namespace desktop {

void register_file_association();

}  // namespace desktop
