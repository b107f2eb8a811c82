// Carrier chains of the parts that ride on others, and the drawing order of the parts.
#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "parser_internal.hpp"
#include "quarvelin/svg/layers.hpp"

namespace quarvelin::metadata_parser {

namespace {

// The tag quoted in carrier error lines: a Rotate holding a Vembo was read from <vembo>, any other
// Rotate from <rotate>.
std::string_view tag_of(const ClockElement& element) {
    if (const auto* rotate = std::get_if<Rotate>(&element.transform)) {
        return rotate->vembo ? "vembo" : "rotate";
    }
    return "sprite";
}

// The parts by id: the first turning part of each id, and whether any part has it.
struct PartsById {
    // emplace keeps the first entry of a repeated id, so a parent id shared by several turning
    // parts resolves to the earliest one in the vector.
    std::unordered_map<std::string_view, const Rotate*> turning;
    // Holds every id, turning or not, so an error can tell a parent that names a sprite from one
    // that names nothing.
    std::unordered_map<std::string_view, bool> any;

    explicit PartsById(const std::vector<ClockElement>& elements) {
        for (const ClockElement& element : elements) {
            any.emplace(element.id, true);
            if (const auto* rotate = std::get_if<Rotate>(&element.transform)) turning.emplace(element.id, rotate);
        }
    }
};

// The motions that carry the element, nearest carrier first; none when it rides on nothing.
Result<std::optional<std::vector<Motion>>> resolve_carrier_chain(const ClockElement& element, std::size_t count,
                                                                 const PartsById& parts) {
    // Only a Rotate with a parent is carried; anything else succeeds with an empty optional, not
    // an error.
    const auto* rotate = std::get_if<Rotate>(&element.transform);
    if (rotate == nullptr || !rotate->carrier) return std::optional<std::vector<Motion>>();
    std::string parent = rotate->carrier->parent;
    std::vector<Motion> chain;
    while (true) {
        // A chain longer than the list of elements has run into a loop.
        if (parent == element.id || chain.size() >= count) {
            return fail(fmt::format("parent '{}' leads back to the part itself", parent));
        }
        // Only turning parts can carry; any then separates an id that names a sprite from an id
        // that no part has.
        const auto found = parts.turning.find(parent);
        if (found == parts.turning.end()) {
            if (parts.any.contains(parent))
                return fail(fmt::format("parent '{}' must be a <rotate> or <vembo>", parent));
            return fail(fmt::format("parent '{}' is no <rotate> or <vembo> of the clock", parent));
        }
        const Rotate* carrier = found->second;
        // Each motion copies the carrier's angle, centre and vembo point, and as absolute_angle
        // whether the carrier itself keeps its own angle on its parent, false when it rides on
        // nothing.
        chain.push_back(Motion{carrier->angle_expr, carrier->center,
                               carrier->vembo ? carrier->vembo->point : std::nullopt,
                               carrier->carrier ? carrier->carrier->absolute_angle : false});
        if (!carrier->carrier) break;
        parent = carrier->carrier->parent;
    }
    return std::optional<std::vector<Motion>>(std::move(chain));
}

// (byte position in the face text, index before sorting) for each element.
std::vector<std::pair<std::uint64_t, std::size_t>> element_sort_keys(const std::vector<ClockElement>& elements,
                                                                     const ParsedSvg& svg) {
    std::vector<std::pair<std::uint64_t, std::size_t>> keys;
    keys.reserve(elements.size());
    for (std::size_t index = 0; index < elements.size(); ++index) {
        const ClockElement& element = elements[index];
        const std::optional<std::size_t> node = find_element_node(svg, place_of(element));
        // An element whose node is not found gets the largest key and sorts after every found one;
        // the index in the second member breaks ties.
        const std::uint64_t key =
            node ? svg.document().elements[*node].range.start : std::numeric_limits<std::uint64_t>::max();
        keys.emplace_back(key, index);
    }
    return keys;
}

}  // namespace

// The node that marks where an element is drawn: a sprite with glyphs is found by its marker's
// exact id, a sprite without glyphs by the prefix of its frame groups, and a turning part by its
// own id.
ElementPlace place_of(const ClockElement& element) {
    if (const auto* sprite = std::get_if<Sprite>(&element.transform)) {
        if (sprite->glyphs) return ElementPlace{sprite->glyphs->marker, ElementPlace::Match::Exact};
        return ElementPlace{sprite->frames, ElementPlace::Match::FramePrefix};
    }
    return ElementPlace{element.id, ElementPlace::Match::Exact};
}

// All or nothing: every chain is resolved first and written only when no element failed, so on any
// error the elements keep their empty chains; the result holds one line per failing element.
std::vector<std::string> resolve_all_carriers(std::vector<ClockElement>& elements) {
    std::vector<std::string> errors;
    std::vector<std::optional<std::vector<Motion>>> chains;
    chains.reserve(elements.size());
    const PartsById parts(elements);
    for (const ClockElement& element : elements) {
        Result<std::optional<std::vector<Motion>>> chain = resolve_carrier_chain(element, elements.size(), parts);
        if (chain) {
            chains.push_back(std::move(*chain));
        } else {
            errors.push_back(fmt::format("<{} id=\"{}\">: {}", tag_of(element), element.id, chain.error()));
            chains.emplace_back();
        }
    }
    if (!errors.empty()) return errors;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (!chains[i]) continue;
        // A filled slot comes only from a Rotate with a carrier, so get<Rotate> and carrier-> hold
        // here.
        std::get<Rotate>(elements[i].transform).carrier->chain = std::move(*chains[i]);
    }
    return errors;
}

// Sorting on the start offset of each element's node puts the parts in document order. Example:
// keys (120,0), (max,1), (40,2) sort to elements 2, 0, 1.
void sort_by_drawing_order(std::vector<ClockElement>& elements, const ParsedSvg& svg) {
    if (elements.size() < 2) return;
    std::vector<std::pair<std::uint64_t, std::size_t>> keys = element_sort_keys(elements, svg);
    std::sort(keys.begin(), keys.end());
    std::vector<ClockElement> sorted;
    sorted.reserve(elements.size());
    for (const auto& key : keys) sorted.push_back(std::move(elements[key.second]));
    elements = std::move(sorted);
}

}  // namespace quarvelin::metadata_parser
