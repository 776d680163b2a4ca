/*
 * Keeps an in-memory registry for the association tests: key paths in UTF-8, each with an optional
 * default value, and open handles from a counter mapped to their paths. Every call first appends a
 * line to `calls`, so tests can check the order of calls, and `writes()` filters that log down to
 * the changes. Failures come back as the numeric codes named in the header, and `refuse_create`
 * injects the access-denied one.
 */
#include "fake_registry.h"

#include <algorithm>
#include <cstring>

#include "desktop/association/utf16.h"

namespace fake {

using desktop::registry::Key;
namespace reg = desktop::registry;

// Writes each UTF-16 code unit low byte first, with no terminator added; for example `u'A'`
// (0x0041) gives 0x41, 0x00.
std::vector<std::uint8_t> utf16le_bytes(const std::u16string& text) {
    std::vector<std::uint8_t> bytes;
    for (char16_t u : text) {
        bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    return bytes;
}

// Replaces any value already at the path, and adds the key if it was absent.
void FakeRegistry::put_text(const std::string& path, std::uint32_t type, std::u16string text) {
    keys[path] = RegistryValue{type, utf16le_bytes(text)};
}

// Only the current-user root is accepted. The key must already exist, through `put_text` or
// `create_key`, or 2 is returned, and options and access are only logged.
long FakeRegistry::open_key(Key root, const std::u16string& path, std::uint32_t options,
                            std::uint32_t access, Key* opened) {
    const std::string name = desktop::utf16_to_utf8(path);
    calls.push_back("open " + name + " options=" + std::to_string(options) +
                    " access=" + std::to_string(access));
    if (root != reg::CURRENT_USER)
        return 6;  // invalid handle
    if (!keys.contains(name))
        return 2;  // file not found
    *opened = next_handle_++;
    open_[*opened] = name;
    return reg::SUCCESS;
}

// Only the default value, with an empty name, can be read. When the caller's size is too small,
// the needed size is written back and MORE_DATA is returned without copying, which allows a size
// probe followed by a second call. A key created without a value gives 2.
long FakeRegistry::query_value(Key key, const std::u16string& value_name, std::uint32_t* type,
                               std::uint8_t* data, std::uint32_t* size) {
    calls.push_back("query size=" + std::to_string(*size));
    auto handle = open_.find(key);
    if (handle == open_.end())
        return 6;
    if (!value_name.empty())
        return 2;
    const auto& value = keys[handle->second];
    if (!value)
        return 2;
    *type = value->type;
    const auto needed = static_cast<std::uint32_t>(value->bytes.size());
    if (*size < needed) {
        *size = needed;
        return reg::MORE_DATA;
    }
    std::copy(value->bytes.begin(), value->bytes.end(), data);
    *size = needed;
    return reg::SUCCESS;
}

// Each prefix ending before a backslash is added first, so `A\B\C` adds `A`, then `A\B`, then
// `A\B\C`. `try_emplace` keeps any values already there, and a new handle is returned even when
// the key existed.
long FakeRegistry::create_key(Key root, const std::u16string& path, std::uint32_t options,
                              std::uint32_t access, Key* created) {
    const std::string name = desktop::utf16_to_utf8(path);
    calls.push_back("create " + name + " options=" + std::to_string(options) +
                    " access=" + std::to_string(access));
    if (root != reg::CURRENT_USER)
        return 6;
    if (refuse_create.contains(name))
        return 5;
    // Parents come into being on the way.
    for (std::size_t at = name.find('\\'); at != std::string::npos; at = name.find('\\', at + 1)) {
        keys.try_emplace(name.substr(0, at));
    }
    keys.try_emplace(name);
    *created = next_handle_++;
    open_[*created] = name;
    return reg::SUCCESS;
}

// An unknown handle is still logged, as `set ?`. The whole value is replaced with the `size` bytes
// from `data`.
long FakeRegistry::set_value(Key key, const std::u16string& value_name, std::uint32_t type,
                             const std::uint8_t* data, std::uint32_t size) {
    auto handle = open_.find(key);
    calls.push_back("set " + (handle == open_.end() ? std::string("?") : handle->second));
    if (handle == open_.end())
        return 6;
    if (!value_name.empty())
        return 87;
    keys[handle->second] = RegistryValue{type, std::vector<std::uint8_t>(data, data + size)};
    return reg::SUCCESS;
}

// Closing an unknown or already closed handle gives 6; after a close, the handle fails every call.
long FakeRegistry::close_key(Key key) {
    calls.push_back("close");
    return open_.erase(key) == 1 ? reg::SUCCESS : 6;
}

void FakeRegistry::notify_association_changed() {
    calls.push_back("notify");
    ++notifications;
}

// Create entries are cut before ` options=` so that tests compare paths only. Opens, queries and
// closes are left out.
std::vector<std::string> FakeRegistry::writes() const {
    std::vector<std::string> out;
    for (const std::string& call : calls) {
        if (call.starts_with("create ")) {
            out.push_back(call.substr(0, call.find(" options=")));
        } else if (call.starts_with("set ") || call == "notify") {
            out.push_back(call);
        }
    }
    return out;
}

}  // namespace fake
