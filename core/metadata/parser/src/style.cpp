// The style update of a running face: evaluates the show, tint and fill rules and the size,
// and on a change builds the recoloured drawing, its still layers and the visible parts.
#include "quarvelin/metadata/style.hpp"

#include <algorithm>
#include <utility>

#include "formula_access.hpp"
#include "parser_internal.hpp"
#include "quarvelin/svg/bounds.hpp"
#include "quarvelin/svg/layers.hpp"
#include "quarvelin/svg/recolor.hpp"

namespace quarvelin {

using namespace metadata_parser;

namespace {

constexpr float kDefaultSize = 0.9f;

bool contains(const std::vector<std::string>& list, std::string_view text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

struct StyleEdits {
    std::vector<std::string> hidden;
    std::vector<Recolor> recolors;
};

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
// each visible part stands; the text is then cut into still layers around the parts.
LayerList split_layers(std::string_view svg, const std::vector<ClockElement>& elements,
                       const std::vector<std::string>& hidden) {
    std::vector<std::string> removed_ids;
    std::vector<std::string> removed_prefixes;
    std::vector<ElementPlace> places;
    for (const ClockElement& element : elements) {
        removed_ids.push_back(element.id);
        if (const auto* rotate = std::get_if<Rotate>(&element.transform)) {
            if (rotate->pivot) removed_ids.push_back(*rotate->pivot);
            if (rotate->vembo && rotate->vembo->anchor) removed_ids.push_back(*rotate->vembo->anchor);
        } else {
            const Sprite& sprite = std::get<Sprite>(element.transform);
            if (sprite.glyphs) removed_ids.push_back(sprite.glyphs->marker);
            removed_prefixes.push_back(sprite.frames);
        }
        if (!contains(hidden, element.id)) places.push_back(place_of(element));
    }
    removed_ids.insert(removed_ids.end(), hidden.begin(), hidden.end());
    return split_static_layers(svg, removed_ids, removed_prefixes, places);
}

// Both failed, or both gave the same value.
bool same_style_value(const StyleValue& a, const StyleValue& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || same_value(*a, *b);
}

void collect_ancestor_ids(const xml::Document& document, std::optional<std::size_t> node,
                          std::vector<std::string>& ids) {
    if (!node) return;
    for (std::size_t parent = document.elements[*node].parent; parent != xml::no_element;
         parent = document.elements[parent].parent) {
        if (std::optional<std::string_view> id = document.elements[parent].id()) {
            if (!contains(ids, *id)) ids.emplace_back(*id);
        }
    }
}

}  // namespace

bool style_values_equal(const std::vector<StyleValue>& a, const std::vector<StyleValue>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), same_style_value);
}

std::optional<Fade> longest_changed_fade(const std::vector<StyleRule>& rules, const std::vector<StyleValue>& old_values,
                                         const std::vector<StyleValue>& new_values) {
    const std::size_t n = std::min({rules.size(), old_values.size(), new_values.size()});
    std::optional<Fade> longest;
    for (std::size_t i = 0; i < n; ++i) {
        if (same_style_value(old_values[i], new_values[i]) || !rules[i].fade) continue;
        if (!longest || *rules[i].fade > *longest) longest = rules[i].fade;
    }
    return longest;
}

ClockStyle::ClockStyle(std::string svg, ClockMetadata metadata)
    : svg_(std::move(svg)), metadata_(std::move(metadata)) {}

const std::vector<std::vector<std::string>>& ClockStyle::enclosing_ids() {
    if (!enclosing_ids_) {
        std::vector<std::vector<std::string>> all(metadata_.elements.size());
        if (Result<xml::Document> document = parse_svg_xml(svg_)) {
            for (std::size_t i = 0; i < metadata_.elements.size(); ++i) {
                const ClockElement& element = metadata_.elements[i];
                collect_ancestor_ids(*document, find_element_node(*document, place_of(element)), all[i]);
                collect_ancestor_ids(*document,
                                     find_element_node(*document, ElementPlace{element.id, ElementPlace::Match::Exact}),
                                     all[i]);
            }
        }
        enclosing_ids_ = std::move(all);
    }
    return *enclosing_ids_;
}

StyleChange ClockStyle::update(const ClockTime& time) {
    if (!follows_time_) follows_time_ = metadata_.follows_time();
    if (last_values_ && !*follows_time_) return StyleUnchanged{};

    std::vector<StyleValue> values;
    values.reserve(metadata_.style_rules.size());
    for (const StyleRule& rule : metadata_.style_rules) values.push_back(rule.evaluate(time));
    const float size = metadata_.size_at(time).value_or(kDefaultSize);

    std::optional<Fade> fade;
    if (last_values_) {
        if (size == last_size_ && style_values_equal(values, *last_values_)) return StyleUnchanged{};
        fade = longest_changed_fade(metadata_.style_rules, *last_values_, values);
    }
    last_values_ = values;
    last_size_ = size;

    StyleEdits edits = style_edits(metadata_.style_rules, values);
    Result<std::string> recolored = recolor_svg(svg_, edits.recolors);
    if (!recolored) return StyleFailed{std::move(recolored).error()};

    // A hidden group hides every moving part drawn inside it, not only the parts named
    // by the rule itself.
    std::vector<std::string> hidden = edits.hidden;
    if (!edits.hidden.empty()) {
        const std::vector<std::vector<std::string>>& enclosing = enclosing_ids();
        for (std::size_t i = 0; i < metadata_.elements.size(); ++i) {
            const ClockElement& element = metadata_.elements[i];
            if (contains(hidden, element.id)) continue;
            const bool inside_hidden = std::any_of(enclosing[i].begin(), enclosing[i].end(),
                                                   [&](const std::string& id) { return contains(edits.hidden, id); });
            if (inside_hidden) hidden.push_back(element.id);
        }
    }

    StyleChanged changed;
    changed.layers = split_layers(*recolored, metadata_.elements, hidden);
    for (const ClockElement& element : metadata_.elements) {
        if (!contains(hidden, element.id)) changed.elements.push_back(element);
    }
    changed.svg = std::move(*recolored);
    changed.fade = fade;
    changed.size = size;
    return changed;
}

}  // namespace quarvelin
