// Recolouring edits the raw bytes of attribute values: every span is found in the text as
// written (references unresolved), so a value that is not literally a hexadecimal colour
// is never touched and the rest of the document stays byte for byte.
#include "quarvelin/svg/recolor.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "quarvelin/support/log.hpp"
#include "quarvelin/support/text.hpp"

namespace quarvelin {

namespace {

constexpr std::string_view kTarget = "quarvelin_core::svg::recolor";

// One order made ready for use. ids points into the caller's Recolor, so the prepared list must
// not outlive those orders. A fill uses only fill; a tint uses only from and to, converted to
// Oklch once per order rather than once per colour.
struct PreparedOrder {
    const std::vector<std::string>* ids = nullptr;
    bool is_fill = false;
    Rgb fill;
    Oklch from;
    Oklch to;
};

// Keeps the given order of the orders, since earlier orders win. A tint whose from equals its to
// is dropped, so an empty list, or one made only of such tints, prepares to nothing;
// changes_colors and recolor_edits read that as no change.
std::vector<PreparedOrder> prepare_recolors(const std::vector<Recolor>& orders) {
    std::vector<PreparedOrder> prepared;
    for (const Recolor& order : orders) {
        PreparedOrder entry;
        entry.ids = &order.ids;
        if (const auto* fill = std::get_if<Recolor::Fill>(&order.kind)) {
            entry.is_fill = true;
            entry.fill = fill->color;
        } else {
            const auto& tint = std::get<Recolor::Tint>(order.kind);
            if (tint.from == tint.to) continue;
            entry.from = srgb_to_oklch(tint.from);
            entry.to = srgb_to_oklch(tint.to);
        }
        prepared.push_back(entry);
    }
    return prepared;
}

// A fill replaces the colour outright. A tint scales the lightness by to.l / from.l, capped at 1,
// so it can darken but never lighten. With from.l 0.8 and to.l 0.4 the factor is 0.5, and an old
// lightness of 0.6 becomes 0.3. A zero from.l leaves the lightness as it is.
Rgb new_color(const PreparedOrder& order, Rgb old) {
    if (order.is_fill) return order.fill;
    const Oklch color = srgb_to_oklch(old);
    const double factor = order.from.l > 0.0 ? std::min(order.to.l / order.from.l, 1.0) : 1.0;
    Oklch result{color.l * factor, 0.0, 0.0};
    // A from colour with next to no chroma has no hue to shift from, so the result takes the
    // target's chroma and hue as they are. Otherwise the chroma is scaled by the ratio of the two
    // chromas and the hue is turned by their difference.
    if (order.from.c < 0.0001) {
        result.c = order.to.c;
        result.h = order.to.h;
    } else {
        constexpr double full_turn = 2.0 * std::numbers::pi;
        result.c = color.c * order.to.c / order.from.c;
        // fmod keeps the sign of its first argument, so a negative sum is moved into [0, 2π). For
        // example, old hue 0.5, to.h 0.2 and from.h 1.0 give -0.3, which becomes about 5.98.
        result.h = std::fmod(color.h + order.to.h - order.from.h, full_turn);
        if (result.h < 0.0) result.h += full_turn;
    }
    return oklch_to_srgb(result);
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Accepts only the exact forms #rgb and #rrggbb with no surrounding space, so callers pass trimmed
// spans. #rgba, named colours and rgb() fail and stay as written.
bool is_hex_color(std::string_view value) {
    if ((value.size() != 4 && value.size() != 7) || value[0] != '#') return false;
    return std::all_of(value.begin() + 1, value.end(), is_hex_digit);
}

// A value that is_hex_color accepts; "#abc" stands for "#aabbcc".
Rgb read_hex_color(std::string_view value) {
    // Callers pass only values that is_hex_color accepted, and the parse result is used without a
    // check.
    if (value.size() == 7) return *parse_color(value);
    const char wide[] = {'#', value[1], value[1], value[2], value[2], value[3], value[3]};
    return *parse_color(std::string_view(wide, sizeof wide));
}

// A part of the text, trimmed of white space at both ends.
xml::ByteRange trimmed(std::string_view text, xml::ByteRange range) {
    const std::string_view part = text.substr(range.start, range.size());
    const std::string_view inner = trim(part);
    // An all-space value becomes an empty range at the old start, which no colour test accepts.
    if (inner.empty()) return xml::ByteRange{range.start, range.start};
    // The trimmed view shares the part's bytes, so its offset is a pointer difference. For range
    // {10, 17} over "  #abc " the inner text starts 2 bytes in, giving {12, 16}.
    const auto start = range.start + static_cast<std::size_t>(inner.data() - part.data());
    return xml::ByteRange{start, start + inner.size()};
}

// Writes the first few warnings of one kind as they come and counts the rest.
class WarningBudget {
public:
    static constexpr std::size_t kWritten = 5;

    // Returns true for the first five calls. The count keeps rising after that, so rest can report
    // the warnings held back.
    bool take() { return ++count_ <= kWritten; }
    // The count of those not written.
    std::size_t rest() const { return count_ > kWritten ? count_ - kWritten : 0; }

private:
    std::size_t count_ = 0;
};

// Holds the state shared by all orders on one document. apply runs once per order, in the given
// order, so nothing an earlier order reached is touched again. edits is then called once to
// collect the result.
class Recolorer {
public:
    Recolorer(std::string_view text, const ParsedSvg& svg)
        : text_(text),
          svg_(svg),
          document_(svg.document()),
          done_(document_.elements.size(), false),
          chain_end_(document_.elements.size(), kUnknown),
          on_path_(document_.elements.size(), false),
          stops_edited_(document_.elements.size(), false) {}

    void apply(const PreparedOrder& order) {
        for (const std::string& id : *order.ids) {
            const auto target = svg_.find(id);
            if (!target) {
                if (missing_targets_.take()) QV_WARN(kTarget, "Recolor target {} not found in the drawing", id);
                continue;
            }
            // An element already looked at, with everything inside it, has its colours
            // decided by an earlier order (or by this one through an earlier id).
            const std::size_t end = document_.subtree_end(*target);
            // Subtrees are contiguous in document order, so [target, end) covers the element and
            // everything inside it.
            for (std::size_t index = *target; index < end; ++index) {
                if (done_[index]) {
                    // Skips the whole subtree of an element already done; the -1 makes up for the
                    // loop's own increment.
                    index = document_.subtree_end(index) - 1;
                    continue;
                }
                // The element is marked before the metadata test, so a metadata element is not
                // revisited either, and its colours stay as written.
                done_[index] = true;
                if (svg_.in_metadata(index)) continue;
                for_each_color_span(document_.elements[index], {"fill", "stroke"},
                                    [&](xml::ByteRange span) { recolor_span(order, span); });
            }
        }
    }

    // Called once on an rvalue after all orders. It writes one summary line per kind of warning
    // held back, then moves out the edits in order of start offset, as the map keeps them.
    std::vector<svg_edit::Edit> edits() && {
        if (missing_targets_.rest() > 0) {
            QV_WARN(kTarget, "{} more recolor targets not found in the drawing", missing_targets_.rest());
        }
        if (missing_gradients_.rest() > 0) {
            QV_WARN(kTarget, "{} more gradients not found or without stops", missing_gradients_.rest());
        }
        std::vector<svg_edit::Edit> edits;
        edits.reserve(edits_.size());
        for (auto& [start, edit] : edits_) edits.push_back(std::move(edit));
        return edits;
    }

private:
    // Where a chain of gradient references ends: at the element whose stops it takes, or
    // at nothing (a missing element, or a loop).
    static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
    static constexpr std::size_t kMissing = static_cast<std::size_t>(-2);
    static constexpr std::size_t kLoop = static_cast<std::size_t>(-3);

    // Visits the trimmed value span of each listed attribute that has no namespace, and of each
    // listed property inside a style attribute. An attribute without a recorded value span is
    // skipped.
    template <class Visit>
    void for_each_color_span(const xml::Element& element, std::initializer_list<std::string_view> names,
                             Visit visit) const {
        const auto is_name = [&](std::string_view name) {
            return std::find(names.begin(), names.end(), name) != names.end();
        };
        for (const xml::Attribute& attribute : element.attributes) {
            if (!attribute.value_span) continue;
            if (attribute.namespace_uri.empty() && is_name(attribute.local_name)) {
                visit(trimmed(text_, *attribute.value_span));
            } else if (attribute.local_name == "style") {
                const std::size_t value_end = attribute.value_span->end;
                std::size_t part_start = attribute.value_span->start;
                // The <= lets the part after the last semicolon be read, and the loop ends once
                // part_start passes value_end. "fill:#fff;stroke:#000" yields two parts; a
                // trailing semicolon adds one empty part, which has no colon.
                while (part_start <= value_end) {
                    const std::string_view rest = text_.substr(part_start, value_end - part_start);
                    const std::size_t semicolon = rest.find(';');
                    const std::size_t part_end =
                        semicolon == std::string_view::npos ? value_end : part_start + semicolon;
                    // The colon is looked for only inside this declaration, so a declaration
                    // without one is skipped instead of being paired with a later colon.
                    const std::size_t colon = rest.substr(0, part_end - part_start).find(':');
                    if (colon != std::string_view::npos) {
                        const xml::ByteRange property = trimmed(text_, {part_start, part_start + colon});
                        if (is_name(text_.substr(property.start, property.size()))) {
                            visit(trimmed(text_, {part_start + colon + 1, part_end}));
                        }
                    }
                    part_start = part_end + 1;
                }
            }
        }
    }

    // A url(#id) value passes the order on to that gradient's stops, and a hexadecimal colour is
    // edited in place. Anything else, such as a named colour or none, is left alone.
    void recolor_span(const PreparedOrder& order, xml::ByteRange span) {
        const std::string_view value = text_.substr(span.start, span.size());
        if (value.starts_with("url(")) {
            const std::size_t close = value.find(')', 4);
            if (close == std::string_view::npos) return;
            std::string_view reference = trim(value.substr(4, close - 4));
            // Quotes are stripped from both ends, so url('#g') and url("#g") both name g.
            while (!reference.empty() && (reference.front() == '"' || reference.front() == '\''))
                reference.remove_prefix(1);
            while (!reference.empty() && (reference.back() == '"' || reference.back() == '\''))
                reference.remove_suffix(1);
            if (reference.empty() || reference.front() != '#') return;
            recolor_gradient(order, reference.substr(1));
            return;
        }
        if (is_hex_color(value)) edit(order, span);
    }

    void recolor_gradient(const PreparedOrder& order, std::string_view id) {
        const auto start = svg_.find(id);
        const std::size_t end = start ? chain_end(*start) : kMissing;
        if (end == kLoop) return;
        if (end == kMissing) {
            if (missing_gradients_.take()) QV_WARN(kTarget, "Gradient {} not found or has no stops", id);
            return;
        }
        // The first order to reach the stops decides them all.
        if (stops_edited_[end]) return;
        stops_edited_[end] = true;
        // Only the direct stop children of the element that ends the chain are edited, and only
        // their hexadecimal stop colours.
        for (const std::size_t child : document_.elements[end].children) {
            if (document_.elements[child].local_name != "stop") continue;
            for_each_color_span(document_.elements[child], {"stop-color"}, [&](xml::ByteRange span) {
                if (is_hex_color(text_.substr(span.start, span.size()))) edit(order, span);
            });
        }
    }

    bool has_stops(std::size_t element) const {
        const std::vector<std::size_t>& children = document_.elements[element].children;
        return std::any_of(children.begin(), children.end(),
                           [&](std::size_t child) { return document_.elements[child].local_name == "stop"; });
    }

    // Follows the references from the element: the first with stops ends the chain; an
    // element reached a second time is a loop. Every element on the way remembers the end,
    // so each element is followed once per call.
    std::size_t chain_end(std::size_t start) {
        path_.clear();
        std::size_t node = start;
        std::size_t end = kUnknown;
        while (end == kUnknown) {
            // This end is known from an earlier call, so the walk stops here and every element
            // passed so far takes the same end.
            if (chain_end_[node] != kUnknown) {
                end = chain_end_[node];
            } else if (has_stops(node)) {
                end = node;
                chain_end_[node] = node;
            } else if (on_path_[node]) {
                end = kLoop;
            } else {
                on_path_[node] = true;
                path_.push_back(node);
                const xml::Element& element = document_.elements[node];
                const xml::Attribute* href = element.attribute("href");
                if (href == nullptr) href = element.attribute(xml::xlink_namespace, "href");
                std::optional<std::size_t> next;
                // Only a reference to an id in this document is followed. Any other value ends the
                // chain as missing, and a plain href is preferred over the xlink one.
                if (href != nullptr && href->value.starts_with('#')) {
                    next = svg_.find(std::string_view(href->value).substr(1));
                }
                if (next) {
                    node = *next;
                } else {
                    end = kMissing;
                }
            }
        }
        // Storing the end for every element passed, kLoop and kMissing included, lets later calls
        // return at once. Clearing on_path_ readies it for the next walk.
        for (const std::size_t passed : path_) {
            chain_end_[passed] = end;
            on_path_[passed] = false;
        }
        return end;
    }

    void edit(const PreparedOrder& order, xml::ByteRange span) {
        // The first edit of a value wins, so a later order cannot recolour a value an earlier one
        // changed.
        if (edits_.contains(span.start)) return;
        const Rgb color = new_color(order, read_hex_color(text_.substr(span.start, span.size())));
        edits_.emplace(span.start, svg_edit::Edit{span, format_color(color)});
    }

    std::string_view text_;
    const ParsedSvg& svg_;
    const xml::Document& document_;
    std::vector<bool> done_;
    std::vector<std::size_t> chain_end_;
    std::vector<bool> on_path_;
    std::vector<std::size_t> path_;
    std::vector<bool> stops_edited_;
    WarningBudget missing_targets_;
    WarningBudget missing_gradients_;
    std::map<std::size_t, svg_edit::Edit> edits_;  // by start: the first edit of a value wins
};

}  // namespace

// Returns false for an empty list and for one made only of tints from a colour to itself.
bool changes_colors(const std::vector<Recolor>& orders) { return !prepare_recolors(orders).empty(); }

std::vector<svg_edit::Edit> recolor_edits(std::string_view svg_text, const ParsedSvg& svg,
                                          const std::vector<Recolor>& orders) {
    const std::vector<PreparedOrder> prepared = prepare_recolors(orders);
    if (prepared.empty()) return {};
    Recolorer recolorer(svg_text, svg);
    for (const PreparedOrder& order : prepared) recolorer.apply(order);
    return std::move(recolorer).edits();
}

Result<std::string> recolor_svg(std::string_view svg_text, const std::vector<Recolor>& orders) {
    // With nothing to change, the text comes back as it is without being read, so even text that
    // would fail to read is returned unchanged.
    if (!changes_colors(orders)) return std::string(svg_text);
    auto svg = read_svg(svg_text);
    QV_TRY(svg);
    return svg_edit::apply_edits(svg_text, recolor_edits(svg_text, **svg, orders));
}

}  // namespace quarvelin
