/*
 * Implements the portable side of the registry association. Helpers build the command and icon
 * texts, read a key's default value through `RegistryApi` into a buffer that grows until it fits,
 * and create a key and set its default value as a UTF-16LE string. `RegistryAssociationStore`
 * writes four keys under the current user, reads back only the command key, and asks the shell to
 * refresh. Each registry call goes through the `RegistryApi` reference the store holds.
 */
#include "desktop/association/registry_association.h"

#include <algorithm>
#include <vector>

#include "desktop/association/utf16.h"

namespace desktop::registry {

std::string command_text(const std::string& executable) {
    return "\"" + executable + "\" \"%1\"";
}

std::string icon_text(const std::string& executable) {
    return "\"" + executable + "\",0";
}

std::expected<std::string, long> read_default_value(RegistryApi& api, Key root,
                                                    const std::string& path) {
    Key key = 0;
    if (long code = api.open_key(root, utf8_to_utf16(path), 0, ACCESS_READ, &key);
        code != SUCCESS) {
        return std::unexpected(code);
    }
    std::vector<std::uint8_t> data(INITIAL_READ_BYTES);
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    long code = SUCCESS;
    for (;;) {
        // The call overwrites size with the bytes written or needed, so it is reset to the
        // buffer's capacity before each try.
        size = static_cast<std::uint32_t>(data.size());
        code = api.query_value(key, u"", &type, data.data(), &size);
        // Say the value needs 5000 bytes: 2048 grows to 5000 and the retry succeeds. Had the
        // report been 1000, the buffer would still double to 4096, so the loop cannot stall.
        if (code != MORE_DATA)
            break;
        // At least what the system asked for; a report that does not grow still grows.
        data.resize(std::max<std::size_t>(size, data.size() * 2));
    }
    (void)api.close_key(key);
    // The key is closed before the code is checked, so a failed query does not leave the handle
    // open.
    if (code != SUCCESS)
        return std::unexpected(code);
    // The min keeps the span inside the buffer even if the reported size is larger than the
    // buffer.
    return decode_registry_value(
        type, std::span<const std::uint8_t>(data.data(), std::min<std::size_t>(size, data.size())));
}

std::optional<long> set_registry_default(RegistryApi& api, Key root, const std::string& path,
                                         const std::string& value) {
    Key key = 0;
    if (long code =
            api.create_key(root, utf8_to_utf16(path), OPTION_NON_VOLATILE, ACCESS_ALL, &key);
        code != SUCCESS) {
        // No key was opened on this path, so there is nothing to close.
        return code;
    }
    // Invalid UTF-8 in value becomes U+FFFD. For "ab" the bytes are 61 00 62 00 00 00, and 6 is
    // passed as the size.
    const std::u16string units = utf8_to_utf16(value);
    // Little-endian units and one terminating NUL unit.
    std::vector<std::uint8_t> bytes;
    bytes.reserve(2 * (units.size() + 1));
    for (char16_t u : units) {
        bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    const long code =
        api.set_value(key, u"", TYPE_SZ, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    (void)api.close_key(key);
    if (code != SUCCESS)
        return code;
    // An empty optional means success, which is the reverse of read_default_value's expected.
    return std::nullopt;
}

std::string RegistryAssociationStore::open_command_for(const std::string& executable) const {
    return command_text(executable);
}

std::optional<std::string> RegistryAssociationStore::read_open_command() {
    // Any read failure, a missing key included, comes back as no command.
    auto value = read_default_value(api_, CURRENT_USER, COMMAND_KEY);
    if (!value)
        return std::nullopt;
    return std::move(*value);
}

void RegistryAssociationStore::write_entries(const std::string& executable) {
    // The command key last: it is the one read back, so an interrupted run is redone.
    (void)set_registry_default(api_, CURRENT_USER, EXTENSION_KEY, PROG_ID);
    (void)set_registry_default(api_, CURRENT_USER, PROG_ID_KEY, "Nubbly Pet");
    (void)set_registry_default(api_, CURRENT_USER, ICON_KEY, icon_text(executable));
    (void)set_registry_default(api_, CURRENT_USER, COMMAND_KEY, command_text(executable));
}

void RegistryAssociationStore::announce() {
    api_.notify_association_changed();
}

}  // namespace desktop::registry
