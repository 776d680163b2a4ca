// An in-memory registry for the association's portable logic: keys by path, default values with
// their type and bytes, a log of every call, and refusals to inject.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "desktop/association/registry_association.h"

namespace fake {

struct RegistryValue {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> bytes;
};

class FakeRegistry : public desktop::registry::RegistryApi {
  public:
    // Key path (UTF-8) to its default value, or none when the key has no default value.
    std::map<std::string, std::optional<RegistryValue>> keys;
    std::set<std::string> refuse_create;  // key paths whose creation fails with 5 (access denied)
    std::vector<std::string> calls;
    int notifications = 0;

    void put_text(const std::string& path, std::uint32_t type, std::u16string text);

    long open_key(desktop::registry::Key root, const std::u16string& path, std::uint32_t options,
                  std::uint32_t access, desktop::registry::Key* opened) override;
    long query_value(desktop::registry::Key key, const std::u16string& name, std::uint32_t* type,
                     std::uint8_t* data, std::uint32_t* size) override;
    long create_key(desktop::registry::Key root, const std::u16string& path, std::uint32_t options,
                    std::uint32_t access, desktop::registry::Key* created) override;
    long set_value(desktop::registry::Key key, const std::u16string& name, std::uint32_t type,
                   const std::uint8_t* data, std::uint32_t size) override;
    long close_key(desktop::registry::Key key) override;
    void notify_association_changed() override;

    // The calls that changed something: "create <path>", "set <path>", "notify".
    std::vector<std::string> writes() const;

  private:
    std::map<desktop::registry::Key, std::string> open_;
    desktop::registry::Key next_handle_ = 100;
};

std::vector<std::uint8_t> utf16le_bytes(const std::u16string& text);

}  // namespace fake
