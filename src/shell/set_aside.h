// Keeping what stands at a path before it is replaced: moved aside under a numbered name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace shell {

enum class SetAside { moved, nothing_there, failed };

// Moves whatever stands at `path` (a file of any kind, or a link itself) to `<path><suffix>`
// (number 1) or `<path><suffix>-N`, N above every such name in use, so that it replaces no
// earlier copy and nothing else; a rename, so nothing is read or copied. Then the oldest (lowest
// numbered) regular files among those names are removed until at most `keep` remain; anything
// else under such a name is never touched. `failed` when nothing could be moved.
SetAside set_aside_numbered(const std::string& path, std::string_view suffix, std::size_t keep);

}  // namespace shell
