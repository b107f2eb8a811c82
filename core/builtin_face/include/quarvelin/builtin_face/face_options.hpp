// The option table of the built-in face: the rows of the settings dialog, the values the
// store reads and writes, and the defaults of the settings map, in this order.
#pragma once

#include <array>

#include "quarvelin/settings/option_table.hpp"

namespace quarvelin {

extern const std::array<OptionSpec, 5> FACE_OPTIONS;

}  // namespace quarvelin
