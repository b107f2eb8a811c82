// Still layers of a face: the SVG text cut, on byte ranges of its source, into complete
// documents that each hold the shapes of one stretch of the text, around the moving parts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvelin/support/result.hpp"
#include "quarvelin/svg/xml.hpp"

namespace quarvelin {

// Entry k is drawn right before element k, the last entry after the last element. Entry 0
// is always present; an absent entry holds no shape.
using LayerList = std::vector<std::optional<std::string>>;

// Where a moving part stands in the source: the first element outside `metadata` whose id
// is `name` (exact) or `name` + "_" + one or more ASCII digits (frame prefix).
struct ElementPlace {
    enum class Match : std::uint8_t { Exact, FramePrefix };
    std::string name;
    Match match = Match::Exact;
};

// True when `id` is `prefix` + "_" + one or more ASCII digits.
bool is_frame_id(std::string_view id, std::string_view prefix);

// The element of a place (index into the document's elements), skipping `metadata`.
std::optional<std::size_t> find_element_node(const xml::Document& document, const ElementPlace& place);

// Cuts the removed elements (by id or frame prefix, `metadata` included) from every
// layer and gives each layer only the drawable shapes of its own slice of the text.
// Fails only with "Failed to parse SVG: {}".
Result<LayerList> cut_static_slices(std::string_view svg_text, const std::vector<std::string>& removed_ids,
                                    const std::vector<std::string>& removed_prefixes,
                                    const std::vector<ElementPlace>& places);

// cut_static_slices, or when that fails, a warning ("Clock elements stay in the
// background: {}") and the whole text as layer 0 followed by one absent layer per place.
LayerList split_static_layers(std::string_view svg_text, const std::vector<std::string>& removed_ids,
                              const std::vector<std::string>& removed_prefixes,
                              const std::vector<ElementPlace>& places);

}  // namespace quarvelin
