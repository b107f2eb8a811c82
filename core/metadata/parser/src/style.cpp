// The style update of a running face: evaluates the show, tint and fill rules and the size,
// and on a change builds the recoloured drawing, its still layers and the visible parts.
#include "quarvelin/metadata/style.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "formula_access.hpp"
#include "parser_internal.hpp"
#include "quarvelin/svg/layers.hpp"
#include "quarvelin/svg/recolor.hpp"

namespace quarvelin {

using namespace metadata_parser;

namespace {

// Used when the metadata gives no size for the current time.
constexpr float kDefaultSize = 0.9f;

using IdSet = std::unordered_set<std::string_view>;

// `hidden` may repeat ids named by several rules; recolours keep rule order.
struct StyleEdits {
    std::vector<std::string> hidden;
    std::vector<Recolor> recolors;
};

// Rules and values are paired by index up to the shorter list, and failed values are skipped. Show
// hides only when as_bool gives false, so a non-boolean value leaves the parts shown. Tint and
// Fill are dropped when the value is not a colour.
StyleEdits style_edits(const std::vector<StyleRule>& rules, const std::vector<StyleValue>& values) {
    StyleEdits edits;
    const std::size_t n = std::min(rules.size(), values.size());
    for (std::size_t i = 0; i < n; ++i) {
        const StyleRule& rule = rules[i];
        if (!values[i]) continue;
        const FormulaValue& value = *values[i];
        switch (rule.kind.code) {
            case StyleKind::Code::Show:
                if (value.as_bool() == false) {
                    edits.hidden.insert(edits.hidden.end(), rule.ids.begin(), rule.ids.end());
                }
                break;
            case StyleKind::Code::Tint:
                if (std::optional<Rgb> to = value.as_color()) {
                    edits.recolors.push_back(Recolor{rule.ids, Recolor::Tint{rule.kind.from, *to}});
                }
                break;
            case StyleKind::Code::Fill:
                if (std::optional<Rgb> color = value.as_color()) {
                    edits.recolors.push_back(Recolor{rule.ids, Recolor::Fill{*color}});
                }
                break;
        }
    }
    return edits;
}

// The ids that leave the layers (moving parts, their markers, hidden groups) and where
// each visible part stands; the text is then cut into still layers around the parts, with
// the recolouring edits made in each. A text that cannot be read stays whole.
LayerList split_layers(std::string_view svg, const Result<SharedSvg>& tree, const std::vector<svg_edit::Edit>& edits,
                       const std::vector<ClockElement>& elements, const std::vector<std::string>& hidden,
                       const IdSet& hidden_set) {
    std::vector<std::string> removed_ids;
    std::vector<std::string> removed_prefixes;
    std::vector<ElementPlace> places;
    for (const ClockElement& element : elements) {
        // The element's own id is always removed, which also covers an anchor that defaults to
        // that id.
        removed_ids.push_back(element.id);
        if (const auto* rotate = std::get_if<Rotate>(&element.transform)) {
            if (rotate->pivot) removed_ids.push_back(*rotate->pivot);
            if (rotate->vembo && rotate->vembo->anchor) removed_ids.push_back(*rotate->vembo->anchor);
        } else {
            const Sprite& sprite = std::get<Sprite>(element.transform);
            if (sprite.glyphs) removed_ids.push_back(sprite.glyphs->marker);
            // Sprite frames are removed by prefix, so every frame id starting with it leaves the
            // still layers.
            removed_prefixes.push_back(sprite.frames);
        }
        // Hidden elements still leave the layers, but they get no place, so no slice is cut around
        // them.
        if (!hidden_set.contains(element.id)) places.push_back(place_of(element));
    }
    removed_ids.insert(removed_ids.end(), hidden.begin(), hidden.end());
    // A tree that cannot be read gives fallback layers sized by the number of visible parts.
    if (!tree) return fallback_layers(svg, places.size(), tree.error());
    return cut_static_slices(svg, **tree, edits, removed_ids, removed_prefixes, places);
}

// True when an ancestor of the element has one of the ids.
bool has_ancestor_among(const xml::Document& document, std::optional<std::size_t> node, const IdSet& ids) {
    if (!node) return false;
    // The walk starts at the parent, so the element's own id never counts; a missing node gives
    // false.
    for (std::size_t parent = document.elements[*node].parent; parent != xml::no_element;
         parent = document.elements[parent].parent) {
        const std::optional<std::string_view> id = document.elements[parent].id();
        if (id && ids.contains(*id)) return true;
    }
    return false;
}

// Both failed, or both gave the same value.
bool same_style_value(const StyleValue& a, const StyleValue& b) {
    // A failed value equals only another failed value.
    if (a.has_value() != b.has_value()) return false;
    return !a || same_value(*a, *b);
}

}  // namespace

bool style_values_equal(const std::vector<StyleValue>& a, const std::vector<StyleValue>& b) {
    // The four-iterator std::equal treats lists of different lengths as unequal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), same_style_value);
}

std::optional<Fade> longest_changed_fade(const std::vector<StyleRule>& rules, const std::vector<StyleValue>& old_values,
                                         const std::vector<StyleValue>& new_values) {
    const std::size_t n = std::min({rules.size(), old_values.size(), new_values.size()});
    std::optional<Fade> longest;
    for (std::size_t i = 0; i < n; ++i) {
        // Only rules whose value changed and that carry a fade take part; with none, the result is
        // empty.
        if (same_style_value(old_values[i], new_values[i]) || !rules[i].fade) continue;
        if (!longest || *rules[i].fade > *longest) longest = rules[i].fade;
    }
    return longest;
}

ClockStyle::ClockStyle(std::string svg, ClockMetadata metadata)
    : svg_(std::move(svg)), metadata_(std::move(metadata)) {}

ClockStyle::ClockStyle(LoadedFace face)
    : svg_(std::move(face.svg)), metadata_(std::move(face.metadata)), parsed_(std::move(face.parsed)) {}

const Result<SharedSvg>& ClockStyle::parsed() {
    // The text is read once, and a failed read is cached too, so it is not retried.
    if (!parsed_) parsed_ = read_svg(svg_);
    return *parsed_;
}

StyleChange ClockStyle::update(const ClockTime& time) {
    // follows_time_ is computed on the first call only; after the first evaluation, a face that
    // does not follow the time always returns StyleUnchanged.
    if (!follows_time_) follows_time_ = metadata_.follows_time();
    if (last_values_ && !*follows_time_) return StyleUnchanged{};

    std::vector<StyleValue> values;
    values.reserve(metadata_.style_rules.size());
    for (const StyleRule& rule : metadata_.style_rules) values.push_back(rule.evaluate(time));
    const float size = metadata_.size_at(time).value_or(kDefaultSize);

    std::optional<Fade> fade;
    if (last_values_) {
        // The first call always builds a full change with no fade. Later calls compare the size
        // exactly and each rule value.
        if (size == last_size_ && style_values_equal(values, *last_values_)) return StyleUnchanged{};
        fade = longest_changed_fade(metadata_.style_rules, *last_values_, values);
    }
    // The new values are recorded here, before the drawing is built below.
    last_values_ = values;
    last_size_ = size;

    StyleEdits edits = style_edits(metadata_.style_rules, values);
    const Result<SharedSvg>& svg = parsed();
    std::vector<svg_edit::Edit> color_edits;
    // The tree is needed only when the recolours change colours; only then does a failed read fail
    // the update. Otherwise the layers fall back.
    if (changes_colors(edits.recolors)) {
        if (!svg) return StyleFailed{svg.error()};
        color_edits = recolor_edits(svg_, **svg, edits.recolors);
    }

    // A hidden group hides every moving part drawn inside it, not only the parts named
    // by the rule itself.
    const IdSet hidden_by_rules(edits.hidden.begin(), edits.hidden.end());
    std::vector<std::string> hidden = edits.hidden;
    IdSet hidden_set = hidden_by_rules;
    // Both the element's drawing place and its own id node are checked, so a part inside a hidden
    // group is hidden too. When the tree could not be read, only the named ids are hidden.
    if (!edits.hidden.empty() && svg) {
        const ParsedSvg& tree = **svg;
        for (const ClockElement& element : metadata_.elements) {
            if (hidden_set.contains(element.id)) continue;
            if (has_ancestor_among(tree.document(), find_element_node(tree, place_of(element)), hidden_by_rules) ||
                has_ancestor_among(tree.document(), tree.find(element.id), hidden_by_rules)) {
                hidden.push_back(element.id);
            }
        }
        // New ids were appended after the rule's ids, so only they are added to the set.
        hidden_set.insert(hidden.begin() + static_cast<std::ptrdiff_t>(edits.hidden.size()), hidden.end());
    }

    StyleChanged changed;
    changed.layers = split_layers(svg_, svg, color_edits, metadata_.elements, hidden, hidden_set);
    for (const ClockElement& element : metadata_.elements) {
        // Visible elements keep the metadata order.
        if (!hidden_set.contains(element.id)) changed.elements.push_back(element);
    }
    // The recoloured full drawing is built after split_layers has used the same edits, which are
    // moved here.
    changed.svg = svg_edit::apply_edits(svg_, std::move(color_edits));
    changed.fade = fade;
    changed.size = size;
    return changed;
}

}  // namespace quarvelin
