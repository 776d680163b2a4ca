// Start-up and wiring: the one place that knows every layer.
#include "app.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "context/app_context.h"
#include "context/product.h"
#include "core/pet_windows.h"
#include "core/pets.h"
#include "core/places_file.h"
#include "desktop/association/file_association.h"
#include "desktop/pointer_loop.h"
#include "desktop/tray_menu.h"
#include "desktop/tray_stand_in.h"
#include "flows/arrival.h"
#include "flows/commands.h"
#include "flows/import.h"
#include "flows/tray_menu_events.h"
#include "flows/window_events.h"
#include "petfiles/pet_file_args.h"
#include "shell/gtk/gtk_shell.h"

namespace app {

namespace {

[[noreturn]] void internal_failure(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    std::abort();
}

// The slot through which the context thread hands its result back.
struct ContextSlot {
    std::optional<context::AppContext> context;
};

void* context_thread_main(void* data) {
    auto* slot = static_cast<std::shared_ptr<ContextSlot>*>(data);
    (*slot)->context.reset();
    (*slot)->context = context::make_generated_context();
    delete slot;  // the thread's hold on the slot
    return nullptr;
}

// Builds the application context on a thread of its own with an 8 MiB stack, and waits for it.
context::AppContext start_context_thread() {
    auto slot = std::make_shared<ContextSlot>();
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, CONTEXT_STACK_SIZE);
    pthread_t thread;
    auto* thread_hold = new std::shared_ptr<ContextSlot>(slot);
    int started = pthread_create(&thread, &attributes, context_thread_main, thread_hold);
    pthread_attr_destroy(&attributes);
    if (started != 0) {
        delete thread_hold;
        internal_failure(std::string("unable to create thread with 8MiB stack: ") +
                         std::strerror(started) + " (os error " + std::to_string(started) + ")");
    }
    pthread_setname_np(thread, "app-context");
    pthread_join(thread, nullptr);
    if (!slot->context)
        std::abort();
    return std::move(*slot->context);
}

shell::ShellContext shell_context_of(const context::AppContext& built) {
    shell::ShellContext shell_context;
    shell_context.app_identifier = built.config.app_identifier.empty()
                                       ? std::string(context::APP_IDENTIFIER)
                                       : built.config.app_identifier;
    shell_context.product_name = context::PRODUCT_NAME;
    shell_context.get_asset = [](std::string_view path) { return context::get_asset(path); };
    shell_context.script_hashes = [](std::string_view path) {
        return context::asset_script_hashes(path);
    };
    shell_context.command_grant = built.command_grant;
    return shell_context;
}

}  // namespace

void run(int argc, char** argv) {
    shell::ApplicationBuilder builder;
    builder.register_plugin(flows::on_second_instance).add_url_opener().add_dialogs();
    // Pet windows that came or went show in the tray menu.
    builder.register_state(std::make_shared<core::Pets>(desktop::refresh_tray_menu));
    builder.install_command_dispatcher(flows::dispatch_command);
    builder.install_window_event_handler(flows::handle_window_event);
    builder.install_screens_changed_handler(core::bring_pets_within_reach);
    auto icon = std::make_shared<std::optional<shell::RgbaImage>>();
    builder.install_setup_hook([icon](shell::App& app) { return setup_app(app, *icon); });

    context::AppContext built = start_context_thread();
    *icon = built.application_icon;

    auto app =
        shell::gtk::build_application(std::move(builder), shell_context_of(built), argc, argv);
    if (!app) {
        internal_failure("error while starting Nubbly Pet: " +
                         shell::describe_framework_error(app.error()));
    }
    int code = shell::gtk::run_event_loop(*app);
    std::fflush(nullptr);
    std::exit(code);
}

shell::Status setup_app(shell::App& app, const std::optional<shell::RgbaImage>& icon) {
    // 1. The tray icon.
    if (!icon)
        internal_failure("the bundle has an icon");
    auto menu = desktop::build_tray_menu(app);
    if (!menu)
        return std::unexpected(menu.error());
    shell::TrayIconDescription tray;
    tray.id = context::TRAY_ID;
    tray.icon = icon;
    tray.tooltip = context::PRODUCT_NAME;
    tray.menu = std::move(*menu);
    tray.menu_on_left_click = true;
    tray.on_menu_event = flows::on_tray_menu_event;
    // Without a tray host, the pets' menus are the way out.
    tray.on_shown_changed = desktop::on_tray_shown_changed;
    if (auto installed = app.install_tray_icon(std::move(tray)); !installed)
        return installed;

    // 2. The pet windows.
    shell::App handle = app.clone_application_handle();
    // Nothing has been written yet, so what a killed writer left can go first.
    core::remove_abandoned_writes(handle);
    auto places = core::read_places(handle);
    if (auto restored = core::restore_pet_windows(handle, places); !restored)
        return restored;

    // 3. The pet files named on the command line, one after another, on this thread.
    for (const std::string& path :
         petfiles::collect_pet_file_args(handle.command_line_arguments())) {
        auto position = core::spawn_position(handle);
        flows::import_pet_file(handle, path, position);
    }

    // 4. and 5. The file-type registration and the pointer tracking, on threads of their own.
    shell::start_worker_thread([] { desktop::register_file_association(); });
    shell::start_worker_thread([handle]() mutable { desktop::pointer_loop(std::move(handle)); });
    return shell::ok();
}

}  // namespace app
