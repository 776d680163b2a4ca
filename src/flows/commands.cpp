// The page commands the host answers, by name: each handler takes its arguments and returns
// the answer or the error text, which the dispatcher replies with. The two commands that wait
// for the main thread run as tasks on the shell's workers.
#include "flows/commands.h"

#include <array>
#include <string_view>

#include "core/pet_windows.h"
#include "core/places_file.h"
#include "core/remove_pet.h"
#include "desktop/input_shape.h"
#include "petfiles/pet_file.h"
#include "petfiles/pet_library.h"
#include "shell/files.h"

namespace flows {

namespace {

constexpr const char* NO_SUCH_PET = "no such pet";
constexpr const char* WINDOW_GONE = "the window is closed or closing";
// There is no system error code for these, so the texts are the program's own.
constexpr const char* NOT_UTF8_TEXT = "the stored pet file is not valid UTF-8 text";
constexpr const char* TOO_BIG_TEXT = "the stored pet file is too big";
constexpr const char* NOT_REGULAR_TEXT = "the stored pet file is not a regular file";

shell::Result<shell::Json> my_pet(const shell::App& app, const shell::CommandMessage& message) {
    auto caller = shell::take_calling_window(message);
    if (!caller)
        return shell::fail(caller.error());
    return shell::Json(core::pet_for_label(app, caller->label()));
}

shell::Result<shell::Json> set_pet(const shell::App& app, const shell::CommandMessage& message) {
    auto caller = shell::take_calling_window(message);
    if (!caller)
        return shell::fail(caller.error());
    auto pet = shell::take_text_argument(message, "pet");
    if (!pet)
        return shell::fail(pet.error());
    if (!petfiles::is_builtin_pet_id(*pet) && !petfiles::is_user_pet_id(*pet))
        return shell::fail(NO_SUCH_PET);
    core::pets_of(app).set_pet(caller->label(), *pet);
    core::save_places(app);
    return shell::Json(nullptr);
}

shell::Result<std::string> stored_pet_file(const shell::App& app, const std::string& id) {
    if (!petfiles::is_user_pet_id(id))
        return shell::fail(NO_SUCH_PET);
    auto folder = petfiles::pets_dir(app);
    if (!folder)
        return shell::fail(folder.error());
    // The id holds no dot or slash, so this is a plain name inside the pets folder. A FIFO or a
    // device put there must not hold the main thread, nor a huge file exhaust memory.
    auto read = shell::read_regular_file_limited(
        shell::join_path(*folder, id + "." + petfiles::PET_FILE_EXTENSION),
        petfiles::MAX_PET_FILE_BYTES);
    if (!read) {
        const shell::ReadError& error = read.error();
        if (error.failure == shell::ReadFailure::not_regular &&
            error.text == shell::NOT_A_REGULAR_FILE_TEXT) {
            return shell::fail(NOT_REGULAR_TEXT);
        }
        return shell::fail(error.text);
    }
    if (read->too_big)
        return shell::fail(TOO_BIG_TEXT);
    if (!shell::is_valid_utf8(read->bytes))
        return shell::fail(NOT_UTF8_TEXT);
    return std::move(read->bytes);
}

shell::Result<shell::Json> pet_file(const shell::App& app, const shell::CommandMessage& message) {
    auto id = shell::take_text_argument(message, "id");
    if (!id)
        return shell::fail(id.error());
    auto text = stored_pet_file(app, *id);
    if (!text)
        return shell::fail(text.error());
    return shell::Json(std::move(*text));
}

shell::Result<shell::Json> list_pets(const shell::App& app, const shell::CommandMessage&) {
    shell::Json list = shell::Json::array();
    for (const petfiles::UserPet& pet :
         petfiles::list_user_pets(app, core::pets_of(app).user_pets)) {
        // Keys are kept sorted, so "id" comes before "name" as the page expects.
        list.push_back(shell::Json{{"id", pet.id}, {"name", pet.name}});
    }
    return list;
}

shell::Result<shell::Json> set_hit_mask(const shell::App& app,
                                        const shell::CommandMessage& message) {
    auto caller = shell::take_calling_window(message);
    if (!caller)
        return shell::fail(caller.error());
    auto w = shell::take_u32_argument(message, "w");
    if (!w)
        return shell::fail(w.error());
    auto h = shell::take_u32_argument(message, "h");
    if (!h)
        return shell::fail(h.error());
    auto cell = shell::take_u32_argument(message, "cell");
    if (!cell)
        return shell::fail(cell.error());
    auto bits = shell::take_byte_list_argument(message, "bits");
    if (!bits)
        return shell::fail(bits.error());

    // A window that is gone, or on its way out, must leave no mask behind for the next window
    // under its label.
    auto current = app.find_page_window(caller->label());
    if (!current || *current != *caller)
        return shell::fail(WINDOW_GONE);
    core::Pets& pets = core::pets_of(app);
    pets.set_hit_mask(caller->label(),
                      core::HitMask{*w, *h, *cell, std::move(*bits), caller->id()});
    // Checked after the store: a removal marks the window before it erases the mask, so either
    // it erases this mask or this sees its mark.
    if (pets.is_being_destroyed(*caller)) {
        pets.forget_hit_mask(*caller);
        (void)desktop::apply_input_shape(app, *caller);
        return shell::fail(WINDOW_GONE);
    }
    // From now on the window takes clicks exactly over its pet, wherever the pointer was.
    (void)desktop::apply_input_shape(app, *caller);
    return shell::Json(nullptr);
}

shell::Result<shell::Json> add_pet_task(const shell::App& app, const shell::Window& caller) {
    std::string pet = core::pet_for_label(app, caller.label());
    std::string label = core::next_pet_label(app, pet);
    std::optional<shell::PhysicalPosition> position;
    if (auto at = app.query_window_position(caller))
        position = core::place_beside(app, caller, *at);
    if (auto opened = core::open_pet_window(app, label, position, pet); !opened) {
        return shell::fail(shell::describe_framework_error(opened.error()));
    }
    return shell::Json(nullptr);
}

using Handler = shell::Result<shell::Json> (*)(const shell::App&, const shell::CommandMessage&);
using TaskBody = shell::Result<shell::Json> (*)(const shell::App&, const shell::Window&);

// A command answered on the spot, or one whose body runs as a task for the calling window.
struct Command {
    std::string_view name;
    Handler handler = nullptr;
    TaskBody task = nullptr;
};

constexpr std::array COMMANDS{
    Command{"my_pet", my_pet},
    Command{"set_pet", set_pet},
    Command{"add_pet", nullptr, add_pet_task},
    Command{"pet_file", pet_file},
    Command{"list_pets", list_pets},
    Command{"remove_pet", nullptr, core::remove_pet},
    Command{"set_hit_mask", set_hit_mask},
};

void run_as_task(const shell::App& app, shell::CommandMessage message, TaskBody body) {
    auto caller = shell::take_calling_window(message);
    if (!caller)
        return shell::reply_to_command(message, shell::fail(caller.error()));
    app.spawn_command_task(std::move(message),
                           [body, caller = *caller](shell::App& task_app, shell::CommandMessage&) {
                               return body(task_app, caller);
                           });
}

}  // namespace

void dispatch_command(shell::App& app, shell::CommandMessage message) {
    for (const Command& command : COMMANDS) {
        if (command.name != message.name())
            continue;
        if (command.task)
            return run_as_task(app, std::move(message), command.task);
        return shell::reply_to_command(message, command.handler(app, message));
    }
    shell::decline_command(message);
}

}  // namespace flows
