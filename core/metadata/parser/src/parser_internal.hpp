// Steps of the face parser shared by its source files.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvelin/metadata/clock_metadata.hpp"
#include "quarvelin/settings/settings_map.hpp"
#include "quarvelin/support/result.hpp"
#include "quarvelin/svg/drawing.hpp"
#include "quarvelin/svg/layers.hpp"
#include "quarvelin/svg/xml.hpp"

namespace quarvelin::metadata_parser {

inline constexpr const char* kTarget = "quarvelin_core::metadata::parser";
inline constexpr std::string_view kHeading = "Errors in the clock metadata:\n";

// The heading followed by the lines joined with "\n".
std::string join_errors(const std::vector<std::string>& lines);

// Pieces of a text cut at Unicode white space (and commas), empty pieces dropped.
std::vector<std::string_view> split_pieces(std::string_view text, bool commas);
std::vector<std::string_view> split_white_space(std::string_view text);
// True when the text holds a Unicode white-space character.
bool has_white_space(std::string_view text);
// A trimmed decimal number (sign, fraction, exponent, inf, NaN) as a 32-bit float.
std::optional<float> read_float(std::string_view text);

// Reads one item of a `quarvelin` element, adding to the metadata and the error lines.
void read_item(const xml::Document& document, std::size_t element, const SettingsMap& options, ClockMetadata& metadata,
               std::vector<std::string>& errors);

// Fills marker positions in canvas units of the bounded text (`svg` is its tree); the first
// problem is the whole failure.
Result<void> resolve_markers(std::string_view bounded_text, const SharedSvg& svg, std::vector<ClockElement>& elements);

// Fills every carrier chain; gives the error lines of the elements whose chain fails
// (nothing is filled then).
std::vector<std::string> resolve_all_carriers(std::vector<ClockElement>& elements);

// Where the element stands in the drawing: a turning part by its id, a sprite by its
// marker or else by its first frame.
ElementPlace place_of(const ClockElement& element);

// Orders the elements by where they stand in the face text; those not found go last.
void sort_by_drawing_order(std::vector<ClockElement>& elements, const ParsedSvg& svg);

}  // namespace quarvelin::metadata_parser
