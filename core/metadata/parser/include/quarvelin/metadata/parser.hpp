// Reads the `quarvelin` elements of a face into a ClockMetadata: options, face attributes,
// style rules and moving parts, with marker positions, carrier chains and drawing order.
#pragma once

#include <string>
#include <string_view>

#include "quarvelin/metadata/clock_metadata.hpp"
#include "quarvelin/settings/settings_map.hpp"
#include "quarvelin/support/result.hpp"

namespace quarvelin {

// Parses the face text with the settings of the running face. The error is one text that
// lists every problem found ("Errors in the clock metadata:" and one line per problem), or
// the single message of the step that stopped the parse. Logs warnings for stored
// settings that do not fit a declared option and for a size outside 10 to 100 percent.
Result<ClockMetadata> parse_clock_metadata(std::string_view svg_text, const SettingsMap& settings);

}  // namespace quarvelin
