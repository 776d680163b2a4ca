// The association's calls into the Windows registry and shell. Compiled on Windows only; the
// rules around these calls are portable code in registry_association.cpp.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <shlobj.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "desktop/association/file_association.h"
#include "desktop/association/registry_association.h"
#include "desktop/association/utf16.h"

namespace desktop {

namespace {

using registry::Key;

// The CURRENT_USER constant maps to the predefined handle. Any other value is a handle from
// from_hkey, cast back unchanged.
HKEY to_hkey(Key key) {
    return key == registry::CURRENT_USER ? HKEY_CURRENT_USER : reinterpret_cast<HKEY>(key);
}
Key from_hkey(HKEY key) {
    return reinterpret_cast<Key>(key);
}
// wchar_t is UTF-16 on Windows.
const wchar_t* wide(const std::u16string& text) {
    // The pointer is only valid while text lives and is not changed.
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

// Each method forwards to its Win32 function one to one and returns the system code unchanged.
class Win32Registry final : public registry::RegistryApi {
  public:
    long open_key(Key root, const std::u16string& path, std::uint32_t options, std::uint32_t access,
                  Key* opened) override {
        HKEY key = nullptr;
        // The output is only written on success, so the caller's key keeps its old value on
        // failure.
        const LONG rc = RegOpenKeyExW(to_hkey(root), wide(path), options, access, &key);
        if (rc == ERROR_SUCCESS)
            *opened = from_hkey(key);
        return rc;
    }
    long query_value(Key key, const std::u16string& name, std::uint32_t* type, std::uint8_t* data,
                     std::uint32_t* size) override {
        DWORD value_type = 0;
        // The size is copied back even on failure, so a MORE_DATA answer carries the needed byte
        // count to read_default_value's loop.
        DWORD value_size = *size;
        const LONG rc =
            RegQueryValueExW(to_hkey(key), wide(name), nullptr, &value_type, data, &value_size);
        *type = value_type;
        *size = value_size;
        return rc;
    }
    long create_key(Key root, const std::u16string& path, std::uint32_t options,
                    std::uint32_t access, Key* created) override {
        HKEY key = nullptr;
        // The key is opened if it already exists; the class, security attributes and disposition
        // are not used.
        const LONG rc = RegCreateKeyExW(to_hkey(root), wide(path), 0, nullptr, options, access,
                                        nullptr, &key, nullptr);
        if (rc == ERROR_SUCCESS)
            *created = from_hkey(key);
        return rc;
    }
    long set_value(Key key, const std::u16string& name, std::uint32_t type,
                   const std::uint8_t* data, std::uint32_t size) override {
        return RegSetValueExW(to_hkey(key), wide(name), 0, type, data, size);
    }
    long close_key(Key key) override { return RegCloseKey(to_hkey(key)); }
    void notify_association_changed() override {
        // Tells the shell that associations changed, so it can refresh icons and handlers.
        SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    }
};

std::optional<std::string> running_executable_path() {
    std::vector<wchar_t> buffer(MAX_PATH);
    // Long paths go up to 32767 units.
    while (buffer.size() <= 65536) {
        const DWORD n =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return std::nullopt;
        // A result equal to the buffer size means the path was cut off. For example, a 300-unit
        // path in a 260-unit buffer returns 260; after one doubling to 520 it returns 300.
        if (n < buffer.size()) {
            return utf16_to_utf8(
                std::u16string_view(reinterpret_cast<const char16_t*>(buffer.data()), n));
        }
        buffer.resize(buffer.size() * 2);
    }
    // The last size tried is 33280 units (260 doubled seven times). That is above the 32767-unit
    // limit, so this is reached only if that call too does not fit.
    return std::nullopt;
}

}  // namespace

void register_file_association() {
    const auto executable = running_executable_path();
    if (!executable)
        return;
    // The store holds a reference to api, and both live on the stack for the whole registration.
    Win32Registry api;
    registry::RegistryAssociationStore store(api);
    register_file_association_in(store, *executable);
}

}  // namespace desktop
