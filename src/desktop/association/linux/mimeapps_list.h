// Making our desktop entry the default for a MIME type in a mimeapps.list.
#pragma once

#include <string>
#include <string_view>

namespace desktop {

// `existing` with "<mime_type>=<desktop_id>;" in [Default Applications]: an entry for the type
// is replaced, otherwise one is added to the group (made when missing); every other byte stays.
std::string with_default_application(std::string_view existing, std::string_view mime_type,
                                     std::string_view desktop_id);

}  // namespace desktop
