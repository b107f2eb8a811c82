// Recolouring edits the raw bytes of attribute values: every span is found in the text as
// written (references unresolved), so a value that is not literally a hexadecimal colour
// is never touched and the rest of the document stays byte for byte.
#include "quarvelin/svg/recolor.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "quarvelin/svg/drawing.hpp"
#include "quarvelin/svg/text_edit.hpp"
#include "quarvelin/support/log.hpp"
#include "quarvelin/support/text.hpp"
#include "quarvelin/svg/bounds.hpp"

namespace quarvelin {

namespace {

constexpr std::string_view recolor_target = "quarvelin_core::svg::recolor";

struct PreparedOrder {
    const std::vector<std::string>* ids = nullptr;
    bool is_fill = false;
    Rgb fill;
    Oklch from;
    Oklch to;
};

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

Rgb new_color(const PreparedOrder& order, Rgb old) {
    if (order.is_fill) return order.fill;
    const Oklch color = srgb_to_oklch(old);
    const double factor = order.from.l > 0.0 ? std::min(order.to.l / order.from.l, 1.0) : 1.0;
    Oklch result{color.l * factor, 0.0, 0.0};
    if (order.from.c < 0.0001) {
        result.c = order.to.c;
        result.h = order.to.h;
    } else {
        constexpr double full_turn = 2.0 * std::numbers::pi;
        result.c = color.c * order.to.c / order.from.c;
        result.h = std::fmod(color.h + order.to.h - order.from.h, full_turn);
        if (result.h < 0.0) result.h += full_turn;
    }
    return oklch_to_srgb(result);
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool is_hex_color(std::string_view value) {
    if ((value.size() != 4 && value.size() != 7) || value[0] != '#') return false;
    return std::all_of(value.begin() + 1, value.end(), is_hex_digit);
}

// A value that is_hex_color accepts; "#abc" stands for "#aabbcc".
Rgb read_hex_color(std::string_view value) {
    if (value.size() == 7) return *parse_color(value);
    const char wide[] = {'#', value[1], value[1], value[2], value[2], value[3], value[3]};
    return *parse_color(std::string_view(wide, sizeof wide));
}

// A part of the text, trimmed of white space at both ends.
xml::ByteRange trimmed(std::string_view text, xml::ByteRange range) {
    const std::string_view part = text.substr(range.start, range.size());
    const std::string_view inner = trim(part);
    if (inner.empty()) return xml::ByteRange{range.start, range.start};
    const auto start = range.start + static_cast<std::size_t>(inner.data() - part.data());
    return xml::ByteRange{start, start + inner.size()};
}

class Recolorer {
public:
    Recolorer(std::string_view text, const xml::Document& document) : text_(text), document_(document) {}

    void apply(const PreparedOrder& order) {
        for (const std::string& id : *order.ids) {
            const auto target = find_drawn_element(document_, id);
            if (!target) {
                QV_WARN(recolor_target, "Recolor target {} not found in the drawing", id);
                continue;
            }
            const std::size_t end = document_.subtree_end(*target);
            for (std::size_t index = *target; index < end; ++index) {
                if (document_.is_within(index, "metadata")) continue;
                for (const xml::ByteRange& span : collect_color_spans(document_.elements[index], {"fill", "stroke"})) {
                    recolor_span(order, span);
                }
            }
        }
    }

    std::string write() && {
        std::vector<svg_edit::Edit> edits;
        edits.reserve(edits_.size());
        for (auto& [start, edit] : edits_) edits.push_back(std::move(edit));
        return svg_edit::apply_edits(text_, std::move(edits));
    }

private:
    std::vector<xml::ByteRange> collect_color_spans(const xml::Element& element,
                                                    std::initializer_list<std::string_view> names) const {
        std::vector<xml::ByteRange> spans;
        const auto is_name = [&](std::string_view name) {
            return std::find(names.begin(), names.end(), name) != names.end();
        };
        for (const xml::Attribute& attribute : element.attributes) {
            if (!attribute.value_span) continue;
            if (attribute.namespace_uri.empty() && is_name(attribute.local_name)) {
                spans.push_back(trimmed(text_, *attribute.value_span));
            } else if (attribute.local_name == "style") {
                const std::size_t value_end = attribute.value_span->end;
                std::size_t part_start = attribute.value_span->start;
                while (part_start <= value_end) {
                    const std::string_view rest = text_.substr(part_start, value_end - part_start);
                    const std::size_t semicolon = rest.find(';');
                    const std::size_t part_end =
                        semicolon == std::string_view::npos ? value_end : part_start + semicolon;
                    const std::size_t colon = rest.substr(0, part_end - part_start).find(':');
                    if (colon != std::string_view::npos) {
                        const xml::ByteRange property = trimmed(text_, {part_start, part_start + colon});
                        if (is_name(text_.substr(property.start, property.size()))) {
                            spans.push_back(trimmed(text_, {part_start + colon + 1, part_end}));
                        }
                    }
                    part_start = part_end + 1;
                }
            }
        }
        return spans;
    }

    void recolor_span(const PreparedOrder& order, xml::ByteRange span) {
        const std::string_view value = text_.substr(span.start, span.size());
        if (value.starts_with("url(")) {
            const std::size_t close = value.find(')', 4);
            if (close == std::string_view::npos) return;
            std::string_view reference = trim(value.substr(4, close - 4));
            while (!reference.empty() && (reference.front() == '"' || reference.front() == '\''))
                reference.remove_prefix(1);
            while (!reference.empty() && (reference.back() == '"' || reference.back() == '\''))
                reference.remove_suffix(1);
            if (reference.empty() || reference.front() != '#') return;
            for (const xml::ByteRange& stop : resolve_gradient(reference.substr(1))) edit(order, stop);
            return;
        }
        if (is_hex_color(value)) edit(order, span);
    }

    std::vector<xml::ByteRange> resolve_gradient(std::string_view id) const {
        std::vector<std::size_t> visited;
        auto node = find_drawn_element(document_, id);
        while (node) {
            std::vector<xml::ByteRange> spans;
            bool has_stops = false;
            for (const std::size_t child : document_.elements[*node].children) {
                if (document_.elements[child].local_name != "stop") continue;
                has_stops = true;
                for (const xml::ByteRange& span : collect_color_spans(document_.elements[child], {"stop-color"})) {
                    if (is_hex_color(text_.substr(span.start, span.size()))) spans.push_back(span);
                }
            }
            if (has_stops) return spans;
            if (std::find(visited.begin(), visited.end(), *node) != visited.end()) return {};
            visited.push_back(*node);
            const xml::Element& element = document_.elements[*node];
            const xml::Attribute* href = element.attribute("href");
            if (href == nullptr) href = element.attribute(xml::xlink_namespace, "href");
            if (href == nullptr || !href->value.starts_with('#')) break;
            node = find_drawn_element(document_, std::string_view(href->value).substr(1));
        }
        QV_WARN(recolor_target, "Gradient {} not found or has no stops", id);
        return {};
    }

    void edit(const PreparedOrder& order, xml::ByteRange span) {
        if (edits_.contains(span.start)) return;
        const Rgb color = new_color(order, read_hex_color(text_.substr(span.start, span.size())));
        edits_.emplace(span.start, svg_edit::Edit{span, format_color(color)});
    }

    std::string_view text_;
    const xml::Document& document_;
    std::map<std::size_t, svg_edit::Edit> edits_;  // by start: the first edit of a value wins
};

}  // namespace

Result<std::string> recolor_svg(std::string_view svg_text, const std::vector<Recolor>& orders) {
    const std::vector<PreparedOrder> prepared = prepare_recolors(orders);
    if (prepared.empty()) return std::string(svg_text);
    auto document = parse_svg_xml(svg_text);
    QV_TRY(document);
    Recolorer recolorer(svg_text, *document);
    for (const PreparedOrder& order : prepared) recolorer.apply(order);
    return std::move(recolorer).write();
}

}  // namespace quarvelin
