// Still layers of a face: the SVG text cut, on byte ranges of its source, into complete
// documents that each hold the shapes of one stretch of the text, around the moving parts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvelin/support/result.hpp"
#include "quarvelin/svg/drawing.hpp"
#include "quarvelin/svg/text_edit.hpp"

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
std::optional<std::size_t> find_element_node(const ParsedSvg& svg, const ElementPlace& place);

// Cuts the removed elements (by id or frame prefix, `metadata` included) from every
// layer and gives each layer only the drawable shapes of its own slice of the text.
// Fails only with "Failed to parse SVG: {}".
Result<LayerList> cut_static_slices(std::string_view svg_text, const std::vector<std::string>& removed_ids,
                                    const std::vector<std::string>& removed_prefixes,
                                    const std::vector<ElementPlace>& places);

// The same on a text already read (`svg` is the tree of `svg_text`); `edits` (such as
// those of recolor_edits, inside attribute values) are made in every layer as well, so
// that the layers are those of the edited text. Time and memory go with the text and the
// layers made: the text left in every layer is written once and copied into each, and
// each layer is allocated at its exact length.
LayerList cut_static_slices(std::string_view svg_text, const ParsedSvg& svg, const std::vector<svg_edit::Edit>& edits,
                            const std::vector<std::string>& removed_ids,
                            const std::vector<std::string>& removed_prefixes, const std::vector<ElementPlace>& places);

// cut_static_slices, or when that fails, fallback_layers.
LayerList split_static_layers(std::string_view svg_text, const std::vector<std::string>& removed_ids,
                              const std::vector<std::string>& removed_prefixes,
                              const std::vector<ElementPlace>& places);

// The text the SVG renderer needs to measure the elements with the given ids and the size
// of the document: the root with only the elements that are one of them, hold one, lie
// inside one, or that something in the text refers to (by "#id" in an `href`, or by
// "url(#id)"), with all they hold. Other elements cannot change where those elements are.
// A text with `style` or `switch` elements comes back whole: there, what is drawn may
// depend on the elements around.
std::string measuring_text(std::string_view svg_text, const ParsedSvg& svg, const std::vector<std::string_view>& ids);

// For a text that cannot be cut: a warning ("Clock elements stay in the background: {}"
// with the error) and the whole text as layer 0 followed by one absent layer per place.
LayerList fallback_layers(std::string_view svg_text, std::size_t places, std::string_view error);

}  // namespace quarvelin
