// Reads the `quarvelin` elements of a face into a ClockMetadata: options, face attributes,
// style rules and moving parts, with marker positions, carrier chains and drawing order.
#pragma once

#include <string>
#include <string_view>

#include "quarvelin/metadata/clock_metadata.hpp"
#include "quarvelin/settings/settings_map.hpp"
#include "quarvelin/support/result.hpp"
#include "quarvelin/svg/drawing.hpp"

namespace quarvelin {

// The most moving parts a face may have. Each is drawn from a texture of its own the size
// of the window, and each splits the still drawing into one layer more.
inline constexpr std::size_t max_moving_parts = 64;

// A face read once per load: its metadata, its text cropped to its bounds (without bounds,
// the text itself) and the XML tree of that text, which the style update takes over, so
// that nothing reads the text again.
struct LoadedFace {
    ClockMetadata metadata;
    std::string svg;
    SharedSvg parsed;  // the tree of `svg`
};

// Parses the face text with the settings of the running face. The error is one text that
// lists every problem found ("Errors in the clock metadata:" and one line per problem), or
// the single message of the step that stopped the parse. Logs warnings for stored
// settings that do not fit a declared option and for a size outside 10 to 100 percent.
//
// Besides the problems of the face description, a face is refused, with one message, when
// its text is not UTF-8 or nests or holds more elements than the SVG renderer reads
// ("Failed to parse SVG: {}", see xml::read), when an embedded image is too large (see
// check_embedded_images), and when it has more moving parts than max_moving_parts
// ("The face has {} moving parts, more than the 64 a face may have"). The text is read
// once, and time and memory grow about in proportion to it.
Result<LoadedFace> load_face(std::string_view svg_text, const SettingsMap& settings);

// load_face, keeping only the metadata.
Result<ClockMetadata> parse_clock_metadata(std::string_view svg_text, const SettingsMap& settings);

}  // namespace quarvelin
