// The text of the places file: a compact JSON object from label to {"x","y","pet"}, and its
// strict reader.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/place.h"

namespace core {

// Members in byte order of the label, each value {"x":..,"y":..,"pet":..}, no white space.
std::string write_places_text(const PlaceMap& places);
// Nothing when any rule is broken anywhere in the text; no part of such a text is used.
std::optional<PlaceMap> parse_places_text(std::string_view text);

}  // namespace core
