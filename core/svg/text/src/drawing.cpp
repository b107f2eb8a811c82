/*
 * Parses SVG text into an XML document once and indexes it for lookups by element id and by frame
 * prefix, the part of an id before a final underscore and digits. The constructor walks the
 * elements in document order, skipping any inside a metadata element, and records the first
 * element index for each id and for each prefix. find and find_frame then answer from these maps.
 * read_svg wraps the result in a shared const object.
 */
#include "quarvelin/svg/drawing.hpp"

#include <algorithm>

#include "quarvelin/svg/bounds.hpp"

namespace quarvelin {

// For "hand_12" gives "hand"; "hand_", "hand" and "hand_1a" give no prefix, since the part after
// the last underscore must be one or more digits.
std::optional<std::string_view> frame_prefix(std::string_view id) {
    const std::size_t underscore = id.rfind('_');
    if (underscore == std::string_view::npos || underscore + 1 == id.size()) return std::nullopt;
    const std::string_view digits = id.substr(underscore + 1);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    return id.substr(0, underscore);
}

ParsedSvg::ParsedSvg(xml::Document document) : document_(std::move(document)) {
    const std::vector<xml::Element>& elements = document_.elements;
    in_metadata_.resize(elements.size());
    ids_.reserve(elements.size());
    for (std::size_t index = 0; index < elements.size(); ++index) {
        const xml::Element& element = elements[index];
        // Parents come before their children.
        const bool inside =
            element.local_name == "metadata" || (element.parent != xml::no_element && in_metadata_[element.parent]);
        in_metadata_[index] = inside;
        if (inside) continue;
        const std::optional<std::string_view> id = element.id();
        if (!id) continue;
        ids_.emplace(*id, index);  // keeps the first
        // Like ids_, only the first element for a prefix is kept, so find_frame gives the earliest
        // frame in the document.
        if (const std::optional<std::string_view> prefix = frame_prefix(*id)) frames_.emplace(*prefix, index);
    }
}

std::optional<std::size_t> ParsedSvg::look_up(const Lookup& lookup, std::string_view key) {
    const auto found = lookup.find(key);
    if (found == lookup.end()) return std::nullopt;
    return found->second;
}

std::optional<std::size_t> ParsedSvg::find(std::string_view id) const { return look_up(ids_, id); }

std::optional<std::size_t> ParsedSvg::find_frame(std::string_view prefix) const { return look_up(frames_, prefix); }

Result<SharedSvg> read_svg(std::string_view svg_text) {
    auto document = parse_svg_xml(svg_text);
    QV_TRY(document);
    return SharedSvg(std::make_shared<const ParsedSvg>(std::move(document).value()));
}

}  // namespace quarvelin
