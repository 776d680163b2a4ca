// The reader behind deserialize_pet_file, for callers that have already checked the text is
// UTF-8 (the acceptance checks do so as a step of their own, and need not pay for it twice).
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "petfiles/pet_file.h"

namespace petfiles {

// How much of each layer's picture to keep. The checks look at a prefix and the listing at the
// name only, so neither needs to copy up to 30 MiB of pictures; every byte is still checked.
struct ReadLimits {
    std::size_t layer_bytes = std::string::npos;
};

std::expected<PetFile, std::string> read_pet_document(std::string_view utf8_text,
                                                      ReadLimits limits = {});

}  // namespace petfiles
