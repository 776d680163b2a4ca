// The association in the current user's registry classes: four keys, of which only the open
// command is read back. Portable; the calls into the registry go through `RegistryApi`.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "desktop/association/file_association.h"
#include "desktop/association/registry_value.h"

namespace desktop::registry {

// A key handle as an integer; CURRENT_USER stands for HKEY_CURRENT_USER.
using Key = std::uintptr_t;
inline constexpr Key CURRENT_USER = 0x80000001;
inline constexpr std::uint32_t ACCESS_READ = 0x20019;
inline constexpr std::uint32_t ACCESS_ALL = 0xF003F;
inline constexpr std::uint32_t OPTION_NON_VOLATILE = 0;
inline constexpr std::uint32_t INITIAL_READ_BYTES = 2048;

inline constexpr const char* EXTENSION_KEY = "Software\\Classes\\.nubblypet";
inline constexpr const char* PROG_ID = "NubblyPet.pet";
inline constexpr const char* PROG_ID_KEY = "Software\\Classes\\NubblyPet.pet";
inline constexpr const char* ICON_KEY = "Software\\Classes\\NubblyPet.pet\\DefaultIcon";
inline constexpr const char* COMMAND_KEY = "Software\\Classes\\NubblyPet.pet\\shell\\open\\command";

// The registry functions the association calls, one to one, with the system's error codes.
// Key paths and value names are UTF-16; the default value has the empty name.
class RegistryApi {
  public:
    virtual ~RegistryApi() = default;
    virtual long open_key(Key root, const std::u16string& path, std::uint32_t options,
                          std::uint32_t access, Key* opened) = 0;
    virtual long query_value(Key key, const std::u16string& name, std::uint32_t* type,
                             std::uint8_t* data, std::uint32_t* size) = 0;
    virtual long create_key(Key root, const std::u16string& path, std::uint32_t options,
                            std::uint32_t access, Key* created) = 0;
    virtual long set_value(Key key, const std::u16string& name, std::uint32_t type,
                           const std::uint8_t* data, std::uint32_t size) = 0;
    virtual long close_key(Key key) = 0;
    // SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, null, null).
    virtual void notify_association_changed() = 0;
};

// "<path>" "%1"
std::string command_text(const std::string& executable);
// "<path>",0
std::string icon_text(const std::string& executable);

// The default value of `path` as text: read into 2048 bytes first, grown while the system
// answers MORE_DATA. The error is the system's code.
std::expected<std::string, long> read_default_value(RegistryApi& api, Key root,
                                                    const std::string& path);

// Creates or opens the key and sets its default value as a string; the error code, if any.
std::optional<long> set_registry_default(RegistryApi& api, Key root, const std::string& path,
                                         const std::string& value);

class RegistryAssociationStore : public AssociationStore {
  public:
    explicit RegistryAssociationStore(RegistryApi& api) : api_(api) {}
    std::string open_command_for(const std::string& executable) const override;
    std::optional<std::string> read_open_command() override;
    void write_entries(const std::string& executable) override;
    void announce() override;

  private:
    RegistryApi& api_;
};

}  // namespace desktop::registry
