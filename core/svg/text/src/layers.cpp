#include "quarvelin/svg/layers.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <unordered_set>

#include "quarvelin/support/log.hpp"
#include "quarvelin/support/text.hpp"

namespace quarvelin {

namespace {

constexpr std::string_view kTarget = "quarvelin_core::renderer::svg::layers";

constexpr std::array<std::string_view, 10> shape_names = {"path",   "rect",    "line",    "text",     "image",
                                                          "circle", "ellipse", "polygon", "polyline", "use"};
constexpr std::array<std::string_view, 11> container_names = {"defs",           "mask",    "marker",   "symbol",
                                                              "filter",         "pattern", "clipPath", "linearGradient",
                                                              "radialGradient", "style",   "metadata"};

template <std::size_t N>
bool is_one_of(std::string_view name, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

using IdSet = std::unordered_set<std::string_view>;

bool is_listed_element(const xml::Element& element, const IdSet& ids, const IdSet& prefixes) {
    const auto id = element.id();
    if (!id) return false;
    if (ids.contains(*id)) return true;
    const std::optional<std::string_view> prefix = frame_prefix(*id);
    return prefix && prefixes.contains(*prefix);
}

// Elements that come out of an entity share the range of its reference and are never cut
// one by one. Sorted by start, then end.
std::vector<xml::ByteRange> collect_removed_ranges(const xml::Document& document, const IdSet& ids,
                                                   const IdSet& prefixes) {
    std::vector<xml::ByteRange> ranges;
    for (const xml::Element& element : document.elements) {
        if (!element.from_entity && is_listed_element(element, ids, prefixes)) ranges.push_back(element.range);
    }
    std::sort(ranges.begin(), ranges.end());
    return ranges;
}

// The outermost of sorted ranges (element ranges nest or lie apart).
std::vector<xml::ByteRange> outermost(const std::vector<xml::ByteRange>& sorted) {
    std::vector<xml::ByteRange> outer;
    for (const xml::ByteRange& range : sorted) {
        if (!outer.empty() && range.start < outer.back().end) {
            outer.back().end = std::max(outer.back().end, range.end);
        } else {
            outer.push_back(range);
        }
    }
    return outer;
}

// The last of sorted, disjoint ranges that starts at or before `position`.
template <class Range, class Start>
std::optional<std::size_t> last_starting_at_or_before(const std::vector<Range>& ranges, std::size_t position,
                                                      Start start_of) {
    const auto after = std::upper_bound(ranges.begin(), ranges.end(), position,
                                        [&](std::size_t at, const Range& range) { return at < start_of(range); });
    if (after == ranges.begin()) return std::nullopt;
    return static_cast<std::size_t>(after - ranges.begin()) - 1;
}

bool lies_within(const std::vector<xml::ByteRange>& disjoint, const xml::ByteRange& range) {
    const auto found = last_starting_at_or_before(disjoint, range.start,
                                                  [](const xml::ByteRange& candidate) { return candidate.start; });
    return found && disjoint[*found].contains(range);
}

// The shapes drawn for themselves: not inside another shape, nor inside a container whose
// content is only drawn where it is referenced, nor inside a removed range. In document
// order; shapes that come out of one entity reference give that reference once, so the
// ranges never overlap.
// For each element, whether it is a shape drawn for itself. Parents come before their
// children, so one pass marks every element below a shape or a container.
std::vector<bool> drawable_shapes(const xml::Document& document) {
    const std::vector<xml::Element>& elements = document.elements;
    std::vector<bool> enclosed(elements.size(), false);
    std::vector<bool> drawable(elements.size(), false);
    for (std::size_t index = 0; index < elements.size(); ++index) {
        const std::size_t parent = elements[index].parent;
        if (parent != xml::no_element) {
            const std::string_view name = elements[parent].local_name;
            enclosed[index] = enclosed[parent] || is_one_of(name, shape_names) || is_one_of(name, container_names);
        }
        drawable[index] = !enclosed[index] && is_one_of(elements[index].local_name, shape_names);
    }
    return drawable;
}

std::vector<xml::ByteRange> collect_drawable_ranges(const xml::Document& document,
                                                    const std::vector<xml::ByteRange>& removed) {
    const std::vector<bool> drawable = drawable_shapes(document);
    std::vector<xml::ByteRange> ranges;
    for (std::size_t index = 0; index < document.elements.size(); ++index) {
        if (!drawable[index]) continue;
        const xml::ByteRange range = document.elements[index].range;
        if (lies_within(removed, range)) continue;
        if (!ranges.empty() && ranges.back().contains(range)) continue;
        ranges.push_back(range);
    }
    return ranges;
}

// Writes the text of [range.start, range.end) with `cuts` left out and `edits` made, both
// sorted by start; a cut or edit that starts inside one already made is skipped. Gives
// the position in the output of each cut made (or where it would have been).
class RangeWriter {
public:
    RangeWriter(std::string_view text, const std::vector<xml::ByteRange>& cuts,
                const std::vector<const svg_edit::Edit*>& edits)
        : text_(text), cuts_(cuts), edits_(edits) {}

    std::string write(xml::ByteRange range, std::vector<std::size_t>* cut_positions = nullptr) const {
        const auto first_cut =
            std::lower_bound(cuts_.begin(), cuts_.end(), range.start,
                             [](const xml::ByteRange& cut, std::size_t at) { return cut.start < at; });
        const auto first_edit =
            std::lower_bound(edits_.begin(), edits_.end(), range.start,
                             [](const svg_edit::Edit* edit, std::size_t at) { return edit->range.start < at; });
        std::string out;
        for (int pass = 0; pass < 2; ++pass) {
            // The first pass measures, the second writes.
            const bool writing = pass == 1;
            std::size_t length = 0;
            std::size_t cursor = range.start;
            const auto copy_to = [&](std::size_t end) {
                if (end <= cursor) return;
                if (writing) out.append(text_.substr(cursor, end - cursor));
                length += end - cursor;
            };
            auto cut = first_cut;
            auto edit = first_edit;
            while (true) {
                const bool cut_left = cut != cuts_.end() && cut->end <= range.end;
                const bool edit_left = edit != edits_.end() && (*edit)->range.end <= range.end;
                if (!cut_left && !edit_left) break;
                const bool take_cut = cut_left && (!edit_left || cut->start <= (*edit)->range.start);
                if (take_cut) {
                    if (cut->start >= cursor) {
                        copy_to(cut->start);
                        cursor = cut->end;
                    }
                    if (writing && cut_positions != nullptr) cut_positions->push_back(length);
                    ++cut;
                } else {
                    const svg_edit::Edit& made = **edit;
                    if (made.range.start >= cursor) {
                        copy_to(made.range.start);
                        if (writing) out.append(made.text);
                        length += made.text.size();
                        cursor = made.range.end;
                    }
                    ++edit;
                }
            }
            copy_to(range.end);
            if (!writing) out.reserve(length);
        }
        return out;
    }

private:
    std::string_view text_;
    const std::vector<xml::ByteRange>& cuts_;
    const std::vector<const svg_edit::Edit*>& edits_;
};

}  // namespace

bool is_frame_id(std::string_view id, std::string_view prefix) { return frame_prefix(id) == prefix; }

std::optional<std::size_t> find_element_node(const ParsedSvg& svg, const ElementPlace& place) {
    return place.match == ElementPlace::Match::Exact ? svg.find(place.name) : svg.find_frame(place.name);
}

LayerList cut_static_slices(std::string_view svg_text, const ParsedSvg& svg, const std::vector<svg_edit::Edit>& edits,
                            const std::vector<std::string>& removed_ids,
                            const std::vector<std::string>& removed_prefixes, const std::vector<ElementPlace>& places) {
    const xml::Document& document = svg.document();
    const IdSet ids(removed_ids.begin(), removed_ids.end());
    const IdSet prefixes(removed_prefixes.begin(), removed_prefixes.end());
    const std::vector<xml::ByteRange> removed = outermost(collect_removed_ranges(document, ids, prefixes));
    const std::vector<xml::ByteRange> drawable = collect_drawable_ranges(document, removed);

    std::vector<xml::ByteRange> slices;
    std::size_t cursor = 0;
    for (const ElementPlace& place : places) {
        const auto node = find_element_node(svg, place);
        if (!node) {
            slices.push_back(xml::ByteRange{cursor, cursor});
            continue;
        }
        const xml::ByteRange range = document.elements[*node].range;
        slices.push_back(xml::ByteRange{cursor, std::max(cursor, range.start)});
        cursor = std::max(cursor, range.end);
    }
    slices.push_back(xml::ByteRange{cursor, svg_text.size()});

    // The shapes of each slice: those that lie wholly inside it.
    std::vector<std::vector<std::size_t>> shapes_of(slices.size());
    for (std::size_t shape = 0; shape < drawable.size(); ++shape) {
        const auto last = last_starting_at_or_before(slices, drawable[shape].start,
                                                     [](const xml::ByteRange& range) { return range.start; });
        // An empty shape at a slice border lies in the slices that end there too.
        for (std::size_t slice = last ? *last + 1 : 0; slice > 0 && slices[slice - 1].contains(drawable[shape]);
             --slice) {
            shapes_of[slice - 1].push_back(shape);
        }
    }
    for (std::vector<std::size_t>& shapes : shapes_of) std::sort(shapes.begin(), shapes.end());

    // What every layer leaves out: the removed ranges and all shapes. The text between is
    // written once; each layer is that text with its own shapes put back where they stood.
    std::vector<xml::ByteRange> outer_cuts;
    std::vector<xml::ByteRange> inner_cuts;  // removed ranges inside shapes
    for (const xml::ByteRange& range : removed) {
        (lies_within(drawable, range) ? inner_cuts : outer_cuts).push_back(range);
    }
    std::vector<std::size_t> shape_cut;  // index in outer_cuts of each shape
    {
        std::vector<xml::ByteRange> merged;
        merged.reserve(outer_cuts.size() + drawable.size());
        std::merge(outer_cuts.begin(), outer_cuts.end(), drawable.begin(), drawable.end(), std::back_inserter(merged));
        outer_cuts = std::move(merged);
        shape_cut.reserve(drawable.size());
        for (const xml::ByteRange& shape : drawable) {
            shape_cut.push_back(static_cast<std::size_t>(std::lower_bound(outer_cuts.begin(), outer_cuts.end(), shape) -
                                                         outer_cuts.begin()));
        }
    }
    std::vector<const svg_edit::Edit*> sorted_edits;
    sorted_edits.reserve(edits.size());
    for (const svg_edit::Edit& edit : edits) sorted_edits.push_back(&edit);
    std::stable_sort(sorted_edits.begin(), sorted_edits.end(),
                     [](const svg_edit::Edit* a, const svg_edit::Edit* b) { return a->range < b->range; });

    std::vector<std::size_t> cut_positions;
    const std::string common =
        RangeWriter(svg_text, outer_cuts, sorted_edits).write(xml::ByteRange{0, svg_text.size()}, &cut_positions);
    const RangeWriter shape_writer(svg_text, inner_cuts, sorted_edits);

    LayerList layers;
    layers.reserve(slices.size());
    for (std::size_t k = 0; k < slices.size(); ++k) {
        if (k > 0 && shapes_of[k].empty()) {
            layers.emplace_back(std::nullopt);
            continue;
        }
        std::vector<std::string> shapes;
        std::size_t length = common.size();
        for (const std::size_t shape : shapes_of[k]) {
            shapes.push_back(shape_writer.write(drawable[shape]));
            length += shapes.back().size();
        }
        std::string layer;
        layer.reserve(length);
        std::size_t from = 0;
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            const std::size_t at = cut_positions[shape_cut[shapes_of[k][i]]];
            layer.append(common, from, at - from);
            layer.append(shapes[i]);
            from = at;
        }
        layer.append(common, from);
        layers.emplace_back(std::move(layer));
    }
    return layers;
}

Result<LayerList> cut_static_slices(std::string_view svg_text, const std::vector<std::string>& removed_ids,
                                    const std::vector<std::string>& removed_prefixes,
                                    const std::vector<ElementPlace>& places) {
    auto svg = read_svg(svg_text);
    QV_TRY(svg);
    return cut_static_slices(svg_text, **svg, {}, removed_ids, removed_prefixes, places);
}

LayerList split_static_layers(std::string_view svg_text, const std::vector<std::string>& removed_ids,
                              const std::vector<std::string>& removed_prefixes,
                              const std::vector<ElementPlace>& places) {
    auto layers = cut_static_slices(svg_text, removed_ids, removed_prefixes, places);
    if (layers) return std::move(layers).value();
    return fallback_layers(svg_text, places.size(), layers.error());
}

namespace {

// Adds the id of every reference in the value: a whole "#id" (href) or each "url(#id)".
void collect_references(std::string_view value, bool is_href, std::unordered_set<std::string_view>& ids) {
    if (is_href && value.starts_with('#')) ids.insert(value.substr(1));
    for (std::size_t at = value.find("url("); at != std::string_view::npos; at = value.find("url(", at + 4)) {
        const std::size_t close = value.find(')', at + 4);
        if (close == std::string_view::npos) break;
        std::string_view reference = trim(value.substr(at + 4, close - at - 4));
        while (!reference.empty() && (reference.front() == '"' || reference.front() == '\''))
            reference.remove_prefix(1);
        while (!reference.empty() && (reference.back() == '"' || reference.back() == '\'')) reference.remove_suffix(1);
        if (reference.starts_with('#')) ids.insert(reference.substr(1));
    }
}

}  // namespace

std::string measuring_text(std::string_view svg_text, const ParsedSvg& svg, const std::vector<std::string_view>& ids) {
    const std::vector<xml::Element>& elements = svg.document().elements;
    std::unordered_set<std::string_view> kept_ids(ids.begin(), ids.end());
    for (std::size_t index = 0; index < elements.size(); ++index) {
        const xml::Element& element = elements[index];
        // Style sheets can match elements by their neighbours, and a switch draws the first
        // child that fits: with them, leaving out any element may change what is measured.
        if (!svg.in_metadata(index) && (element.local_name == "style" || element.local_name == "switch")) {
            return std::string(svg_text);
        }
        for (const xml::Attribute& attribute : element.attributes) {
            collect_references(attribute.value, attribute.local_name == "href", kept_ids);
        }
    }
    // Kept: the root, and the elements of those ids with everything inside them and around them.
    std::vector<bool> kept(elements.size(), false);
    kept[0] = true;
    std::size_t kept_until = 0;
    for (std::size_t index = 0; index < elements.size(); ++index) {
        const std::optional<std::string_view> id = elements[index].id();
        if (id && kept_ids.contains(*id)) {
            kept_until = std::max(kept_until, svg.document().subtree_end(index));
            for (std::size_t at = elements[index].parent; at != xml::no_element && !kept[at];
                 at = elements[at].parent) {
                kept[at] = true;
            }
        }
        if (index < kept_until) kept[index] = true;
    }
    // Left out: every element not kept whose parent is kept (elements that come out of an
    // entity cannot be cut one by one).
    std::vector<xml::ByteRange> cuts;
    for (std::size_t index = 1; index < elements.size(); ++index) {
        const xml::Element& element = elements[index];
        if (!kept[index] && kept[element.parent] && !element.from_entity) cuts.push_back(element.range);
    }
    return svg_edit::remove_ranges(svg_text, cuts);
}

LayerList fallback_layers(std::string_view svg_text, std::size_t places, std::string_view error) {
    QV_WARN(kTarget, "Clock elements stay in the background: {}", error);
    LayerList fallback;
    fallback.emplace_back(std::string(svg_text));
    fallback.resize(places + 1);
    return fallback;
}

}  // namespace quarvelin
