// The reader behind deserialize_pet_file, for callers that have already checked the text is
// UTF-8 (the acceptance checks do so as a step of their own, and need not pay for it twice).
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "petfiles/pet_file.h"

namespace petfiles {

std::expected<PetFile, std::string> read_pet_document(std::string_view utf8_text);

}  // namespace petfiles
