// Fuzzes the strict pet-file reader: it must never crash, hang or overflow the stack, and every
// document it accepts must be JSON that nlohmann reads to the same fields.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "petfiles/pet_file.h"

namespace {

using Json = nlohmann::json;

void require(bool condition) {
    if (!condition)
        std::abort();
}

void same_optional(const std::optional<std::string>& ours, const Json& theirs) {
    require(ours ? theirs.is_string() && theirs.get<std::string>() == *ours : theirs.is_null());
}

void same_fields(const petfiles::PetFile& file, const Json& format, const Json& version,
                 const Json& name, const Json& layers, const Json* lines, const Json& icon,
                 const Json& sound, const Json& id) {
    require(format.get<std::string>() == file.format);
    require(version.is_number_unsigned() && version.get<std::uint64_t>() == file.version);
    same_optional(file.name, name);
    require(layers.size() == file.layers.size());
    for (const auto& [layer, picture] : file.layers) {
        require(layers.contains(layer) && layers[layer].get<std::string>() == picture);
    }
    require(lines ? lines->get<std::vector<std::string>>() == file.lines : file.lines.empty());
    same_optional(file.icon, icon);
    same_optional(file.sound, sound);
    same_optional(file.id, id);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto file = petfiles::deserialize_pet_file(text);
    if (!file)
        return 0;
    // nlohmann keeps the last of repeated names, as the reader does inside "layers". It refuses
    // numbers beyond a double's range (valid JSON, passed over in unknown members); any other
    // refusal throws on and ends the run as a crash.
    Json parsed;
    try {
        parsed = Json::parse(text);
    } catch (const Json::out_of_range&) {
        return 0;
    }
    if (parsed.is_array()) {
        require(parsed.size() == 8);
        same_fields(*file, parsed[0], parsed[1], parsed[2], parsed[3], &parsed[4], parsed[5],
                    parsed[6], parsed[7]);
    } else {
        const Json null;
        auto member = [&](const char* key) -> const Json& {
            return parsed.contains(key) ? parsed[key] : null;
        };
        same_fields(*file, member("format"), member("version"), member("name"), member("layers"),
                    parsed.contains("lines") ? &parsed["lines"] : nullptr, member("icon"),
                    member("sound"), member("id"));
    }
    return 0;
}
