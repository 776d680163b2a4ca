// The compiled-in application context: identity, embedded assets, command grant, default icon.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "context/product.h"
#include "shell/builder.h"

namespace context {

struct AssetEntry {
    std::string_view path;    // begins with "/"
    std::string_view stored;  // one Brotli stream
};

struct AppConfig {
    std::string product_name;
    std::string app_version;
    std::string app_identifier;
};

struct SemanticVersion {
    int major = 0, minor = 0, patch = 0;
};

struct PackageDescription {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string package_name;
};

struct AppContext {
    AppConfig config;
    std::optional<shell::RgbaImage> application_icon;
    PackageDescription package;
    shell::CommandGrant command_grant;
};

AppContext make_generated_context();

// The decoded file, freshly decoded into a new buffer, or none.
std::optional<std::vector<std::uint8_t>> get_asset(std::string_view path);
std::vector<std::pair<std::string_view, std::string_view>> list_assets();
std::vector<std::string> asset_script_hashes(std::string_view path);

}  // namespace context
