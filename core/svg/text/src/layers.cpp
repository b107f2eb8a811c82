#include "quarvelin/svg/layers.hpp"

#include <algorithm>
#include <array>

#include "quarvelin/svg/drawing.hpp"
#include "quarvelin/svg/text_edit.hpp"
#include "quarvelin/support/log.hpp"
#include "quarvelin/svg/bounds.hpp"

namespace quarvelin {

namespace {

constexpr std::string_view layers_target = "quarvelin_core::renderer::svg::layers";

constexpr std::array<std::string_view, 10> shape_names = {"path",   "rect",    "line",    "text",     "image",
                                                          "circle", "ellipse", "polygon", "polyline", "use"};
constexpr std::array<std::string_view, 11> container_names = {"defs",           "mask",    "marker",   "symbol",
                                                              "filter",         "pattern", "clipPath", "linearGradient",
                                                              "radialGradient", "style",   "metadata"};

template <std::size_t N>
bool is_one_of(std::string_view name, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A shape that is drawn for itself: not inside another shape, nor inside a container
// whose content is only drawn where it is referenced.
bool is_drawable_shape(const xml::Document& document, std::size_t index) {
    if (!is_one_of(document.elements[index].local_name, shape_names)) return false;
    for (std::size_t at = document.elements[index].parent; at != xml::no_element; at = document.elements[at].parent) {
        const std::string_view name = document.elements[at].local_name;
        if (is_one_of(name, shape_names) || is_one_of(name, container_names)) return false;
    }
    return true;
}

bool is_listed_element(const xml::Element& element, const std::vector<std::string>& ids,
                       const std::vector<std::string>& prefixes) {
    const auto id = element.id();
    if (!id) return false;
    if (std::find(ids.begin(), ids.end(), *id) != ids.end()) return true;
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](const std::string& prefix) { return is_frame_id(*id, prefix); });
}

// Elements that come out of an entity share the range of its reference and are never cut
// one by one. In document order.
std::vector<xml::ByteRange> collect_removed_ranges(const xml::Document& document, const std::vector<std::string>& ids,
                                                   const std::vector<std::string>& prefixes) {
    std::vector<xml::ByteRange> ranges;
    for (const xml::Element& element : document.elements) {
        if (!element.from_entity && is_listed_element(element, ids, prefixes)) {
            ranges.push_back(element.range);
        }
    }
    return ranges;
}

// In document order. Shapes that come out of one entity reference give that reference
// once, so the ranges never overlap.
std::vector<xml::ByteRange> collect_drawable_ranges(const xml::Document& document,
                                                    const std::vector<xml::ByteRange>& removed) {
    std::vector<xml::ByteRange> ranges;
    for (std::size_t index = 0; index < document.elements.size(); ++index) {
        if (!is_drawable_shape(document, index)) continue;
        const xml::ByteRange range = document.elements[index].range;
        const bool inside_removed =
            std::any_of(removed.begin(), removed.end(), [&](const xml::ByteRange& cut) { return cut.contains(range); });
        if (inside_removed) continue;
        if (!ranges.empty() && ranges.back().contains(range)) continue;
        ranges.push_back(range);
    }
    return ranges;
}

}  // namespace

bool is_frame_id(std::string_view id, std::string_view prefix) {
    if (id.size() < prefix.size() + 2 || !id.starts_with(prefix) || id[prefix.size()] != '_') {
        return false;
    }
    const std::string_view digits = id.substr(prefix.size() + 1);
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::size_t> find_element_node(const xml::Document& document, const ElementPlace& place) {
    return find_drawn_element_if(document, [&place](std::string_view id) {
        return place.match == ElementPlace::Match::Exact ? id == place.name : is_frame_id(id, place.name);
    });
}

Result<LayerList> cut_static_slices(std::string_view svg_text, const std::vector<std::string>& removed_ids,
                                    const std::vector<std::string>& removed_prefixes,
                                    const std::vector<ElementPlace>& places) {
    auto read = parse_svg_xml(svg_text);
    QV_TRY(read);
    const xml::Document& document = *read;

    const std::vector<xml::ByteRange> removed = collect_removed_ranges(document, removed_ids, removed_prefixes);
    const std::vector<xml::ByteRange> drawable = collect_drawable_ranges(document, removed);

    std::vector<xml::ByteRange> slices;
    std::size_t cursor = 0;
    for (const ElementPlace& place : places) {
        const auto node = find_element_node(document, place);
        if (!node) {
            slices.push_back(xml::ByteRange{cursor, cursor});
            continue;
        }
        const xml::ByteRange range = document.elements[*node].range;
        slices.push_back(xml::ByteRange{cursor, std::max(cursor, range.start)});
        cursor = std::max(cursor, range.end);
    }
    slices.push_back(xml::ByteRange{cursor, svg_text.size()});

    LayerList layers;
    layers.reserve(slices.size());
    for (std::size_t k = 0; k < slices.size(); ++k) {
        std::vector<xml::ByteRange> cuts = removed;
        bool holds_shape = false;
        for (const xml::ByteRange& range : drawable) {
            if (slices[k].contains(range)) {
                holds_shape = true;
            } else {
                cuts.push_back(range);
            }
        }
        if (k > 0 && !holds_shape) {
            layers.emplace_back(std::nullopt);
            continue;
        }
        layers.emplace_back(svg_edit::remove_ranges(svg_text, cuts));
    }
    return layers;
}

LayerList split_static_layers(std::string_view svg_text, const std::vector<std::string>& removed_ids,
                              const std::vector<std::string>& removed_prefixes,
                              const std::vector<ElementPlace>& places) {
    auto layers = cut_static_slices(svg_text, removed_ids, removed_prefixes, places);
    if (layers) return std::move(layers).value();
    QV_WARN(layers_target, "Clock elements stay in the background: {}", layers.error());
    LayerList fallback;
    fallback.emplace_back(std::string(svg_text));
    fallback.resize(places.size() + 1);
    return fallback;
}

}  // namespace quarvelin
