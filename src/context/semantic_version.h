// Reads "major.minor.patch" with no pre-release or build part.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "context/app_context.h"

namespace context {

std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text);

}  // namespace context
