// What the program hands the shell before it is built: its services, state, handlers and the
// compiled-in context the shell needs (identity, embedded assets, command grant).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.h"

namespace shell {

// One grant of a shell page command: the windows whose label matches may call it.
struct GrantEntry {
    std::string window_label_pattern;  // "*" matches any run of characters
};
// Shell page command key ("shell:event|listen" and so on) to its grants.
using CommandGrant = std::map<std::string, std::vector<GrantEntry>>;

bool label_matches_pattern(std::string_view pattern, std::string_view label);
bool command_granted(const CommandGrant& grant, std::string_view command, std::string_view label);

using AssetLookup = std::function<std::optional<std::vector<std::uint8_t>>(std::string_view)>;
// The content-security-policy hash sources ("'sha256-…'") of the scripts a page may run.
using ScriptHashLookup = std::function<std::vector<std::string>(std::string_view)>;

struct ShellContext {
    std::string app_identifier;  // also a valid D-Bus name
    std::string product_name;    // how the shell names the program: the tray's title, errors
    AssetLookup get_asset;
    ScriptHashLookup script_hashes;
    CommandGrant command_grant;
};

enum class Service { single_instance, url_opener, dialogs };

// The shell's default application builder; services start in the order they were added.
struct ApplicationBuilder {
    std::vector<Service> services;
    SecondInstanceCallback on_second_instance;
    std::shared_ptr<StateRegistry> state = std::make_shared<StateRegistry>();
    CommandDispatcher dispatcher;
    WindowEventHandler window_event_handler;
    SetupHook setup_hook;
    ScreensChangedHandler screens_changed_handler;

    ApplicationBuilder& register_plugin(SecondInstanceCallback callback) {
        services.push_back(Service::single_instance);
        on_second_instance = std::move(callback);
        return *this;
    }
    ApplicationBuilder& add_url_opener() {
        services.push_back(Service::url_opener);
        return *this;
    }
    ApplicationBuilder& add_dialogs() {
        services.push_back(Service::dialogs);
        return *this;
    }
    template <class T>
    ApplicationBuilder& register_state(std::shared_ptr<T> value) {
        state->put(std::move(value));
        return *this;
    }
    ApplicationBuilder& install_command_dispatcher(CommandDispatcher d) {
        dispatcher = std::move(d);
        return *this;
    }
    ApplicationBuilder& install_window_event_handler(WindowEventHandler h) {
        window_event_handler = std::move(h);
        return *this;
    }
    ApplicationBuilder& install_screens_changed_handler(ScreensChangedHandler h) {
        screens_changed_handler = std::move(h);
        return *this;
    }
    ApplicationBuilder& install_setup_hook(SetupHook hook) {
        setup_hook = std::move(hook);
        return *this;
    }
};

}  // namespace shell
