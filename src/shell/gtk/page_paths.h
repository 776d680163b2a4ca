// How a request on the page scheme maps to the embedded assets: the decoded path, the lookup
// order with its fallbacks, the content type, and the command name of a command request.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::gtk {

inline constexpr const char* PAGE_SCHEME = "nubbly";
inline constexpr const char* PAGE_ORIGIN = "nubbly://localhost";
inline constexpr const char* COMMAND_PATH_PREFIX = "/__ipc/";

// %XX sequences decoded; nothing when a sequence is malformed.
std::optional<std::string> percent_decode(std::string_view text);

// The asset path of a request path: its non-empty components behind a leading "/".
std::string asset_path_of(std::string_view request_path);

// The paths tried in order: the path, path + ".html", path + "/index.html", "/index.html".
std::vector<std::string> asset_candidates(std::string_view request_path);

std::string content_type_for(std::string_view asset_path);

// The content security policy of a page whose scripts have these hash sources: everything from
// the page's own scheme, pictures and sounds also as data: addresses, and only those scripts.
std::string content_security_policy(const std::vector<std::string>& script_hashes);

// Whether the path is a command request "/__ipc/<name>", whatever the name.
bool is_command_path(std::string_view request_path);
// The command name of "/__ipc/<name>" (decoded), or nothing for any other path and for a name
// that is empty or does not decode.
std::optional<std::string> command_name_of(std::string_view request_path);

// The address a window with page `page` loads: nubbly://localhost/<page>.
std::string page_uri(std::string_view page);

// Whether `uri` is the window's own page (query and fragment ignored).
bool is_own_page_uri(std::string_view uri, std::string_view page);

// Local paths of a text/uri-list, in order; comments, non-file and remote URIs are skipped.
std::vector<std::string> local_paths_from_uri_list(std::string_view text);

}  // namespace shell::gtk
