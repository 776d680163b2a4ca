// Placeholder until the core lands.
#include "core/commands.h"
#include "core/pet_windows.h"
#include "core/places_file.h"

namespace core {}
