#include "core/pets.h"
#include "petfiles/import.h"

namespace petfiles {

void import_pet_file_in_background(const shell::App& app, std::string path,
                                   std::optional<shell::PhysicalPosition> position) {
    // The job owns its copy of the handle, the path and the position, nothing else.
    core::pets_of(app).background_imports.post(
        [app = app.clone_application_handle(), path = std::move(path), position] {
            import_pet_file(app, path, position);
        });
}

}  // namespace petfiles
