// The items of a face: style rules (show, tint, fill) and moving parts (rotate, vembo,
// sprite, digital-clock), each read with its checks in a fixed order.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <charconv>
#include <utility>

#include "formula_access.hpp"
#include "parser_internal.hpp"
#include "quarvelin/support/text.hpp"

namespace quarvelin::metadata_parser {

namespace {

using Ids = std::vector<std::string>;

// Presence only: an attribute with an empty value still counts.
bool has(const xml::Element& element, std::string_view name) { return element.attribute(name) != nullptr; }

// "<tag id="...">: message", the id part only when the item has an id.
std::string error_line(const xml::Element& element, std::string_view message) {
    // Example: a <show id="a b"> failing with "it needs value" gives <show id="a b">: it needs
    // value, with the raw id text quoted; an item without id gives just <show>: it needs value.
    std::string line = "<" + element.local_name;
    if (const xml::Attribute* id = element.attribute("id")) {
        line += " id=\"" + id->value + "\"";
    }
    line += ">: ";
    line += message;
    return line;
}

// The id attribute holds ids separated by white space, so id=" a  b " gives a and b; a missing,
// empty or blank id fails with "it needs id".
Result<Ids> read_ids(const xml::Element& element) {
    Ids ids;
    if (const xml::Attribute* id = element.attribute("id")) {
        for (std::string_view piece : split_white_space(id->value)) ids.emplace_back(piece);
    }
    if (ids.empty()) return fail("it needs id");
    return ids;
}

// The one id of a moving part.
Result<std::string> read_moved_id(const xml::Element& element) {
    Result<Ids> ids = read_ids(element);
    QV_TRY(ids);
    // A moving part takes exactly one id, so id="a b" fails here although style rules accept it.
    if (ids->size() > 1) return fail("it moves one group, id names several");
    return std::move(ids->front());
}

// After trimming and dropping one leading '+', only digits are accepted, and from_chars rejects a
// count past the uint64 range. Examples: " +250 " gives 250 ms, while "-5", "1.5" and "250ms"
// fail; the message quotes the untrimmed text.
Result<std::optional<Fade>> read_fade(const xml::Element& element) {
    const xml::Attribute* fade = element.attribute("fade");
    if (fade == nullptr) return std::optional<Fade>();
    std::string_view text = trim(fade->value);
    if (text.starts_with('+')) text.remove_prefix(1);
    std::uint64_t milliseconds = 0;
    const bool digits_only = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    if (digits_only) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), milliseconds);
        if (error == std::errc() && end == text.data() + text.size()) {
            return std::optional<Fade>(Fade{milliseconds});
        }
    }
    return fail(fmt::format("fade must be a whole number of milliseconds, got '{}'", fade->value));
}

// Each given coordinate must read as a number, and both or neither must be given. Neither gives no
// centre and no error; a bad center-x is reported before center-y is looked at.
Result<std::optional<Point>> read_center(const xml::Element& element) {
    const xml::Attribute* x = element.attribute("center-x");
    std::optional<float> cx;
    if (x != nullptr) {
        cx = read_float(x->value);
        if (!cx) return fail(fmt::format("center-x must be a number, got '{}'", x->value));
    }
    const xml::Attribute* y = element.attribute("center-y");
    std::optional<float> cy;
    if (y != nullptr) {
        cy = read_float(y->value);
        if (!cy) return fail(fmt::format("center-y must be a number, got '{}'", y->value));
    }
    if (cx && cy) return std::optional<Point>(Point{*cx, *cy});
    if (cx || cy) return fail("center-x and center-y must be given together");
    return std::optional<Point>();
}

// Required; its value becomes the frame prefix as it stands.
Result<std::string> read_glyphs(const xml::Element& element) {
    const xml::Attribute* glyphs = element.attribute("glyphs");
    if (glyphs == nullptr) return fail("glyphs, the prefix of the frames, is missing");
    return glyphs->value;
}

// A fade without at fails before its format is read; without at the sprite has no placement. The
// position is left empty here.
Result<std::optional<GlyphPlacement>> read_glyph_placement(const xml::Element& element, const std::string& glyphs) {
    if (has(element, "fade") && !has(element, "at")) return fail("fade needs at");
    Result<std::optional<Fade>> fade = read_fade(element);
    QV_TRY(fade);
    const xml::Attribute* at = element.attribute("at");
    if (at == nullptr) return std::optional<GlyphPlacement>();
    return std::optional<GlyphPlacement>(GlyphPlacement{glyphs, at->value, std::nullopt, *fade});
}

Vembo read_anchor(const xml::Element& element) {
    Vembo vembo;
    if (const xml::Attribute* anchor = element.attribute("anchor")) vembo.anchor = anchor->value;
    return vembo;
}

// absolute-angle is compiled with the options and evaluated with no time, so one that needs a time
// fails; it must then give a truth value and needs parent, a bad formula being reported before a
// missing parent. Without absolute-angle a carried part keeps its own angle (true). No parent
// means no carrier and no error; the parent is trimmed and must be one id, so " hand " gives hand
// and "a b" fails.
Result<std::optional<Carrier>> read_carrier(const xml::Element& element, const SettingsMap& options) {
    std::optional<bool> absolute_angle;
    if (const xml::Attribute* absolute = element.attribute("absolute-angle")) {
        Result<ValueExpression> expression = ValueExpression::compile(absolute->value, options);
        QV_TRY(expression);
        Result<FormulaValue> value = expression->formula().evaluate(std::nullopt);
        if (!value) {
            return fail(fmt::format("absolute-angle '{}' must not follow the time", absolute->value));
        }
        absolute_angle = value->as_bool();
        if (!absolute_angle) {
            return fail(fmt::format("absolute-angle '{}' must give true or false, it gives {}", absolute->value,
                                    kind_word(*value)));
        }
        if (!has(element, "parent")) return fail("absolute-angle needs parent, the part it rides on");
    }
    const xml::Attribute* parent = element.attribute("parent");
    if (parent == nullptr) return std::optional<Carrier>();
    const std::string_view id = trim(parent->value);
    if (id.empty() || has_white_space(id)) {
        return fail(fmt::format("parent must be one id, got '{}'", id));
    }
    return std::optional<Carrier>(Carrier{std::string(id), absolute_angle.value_or(true), {}});
}

// A turning or frame value at the test time must read as a number or a truth value.
Result<void> check_number_value(const ValueExpression& expression) {
    Result<FormulaValue> value = expression.evaluate(ClockTime::test_time());
    QV_TRY(value);
    if (value->as_number() || value->as_bool()) return {};
    return fail(fmt::format("formula '{}' gives {}, not a number", expression.source(), kind_word(*value)));
}

// The compiled `value` of an item that cannot ride on another part.
Result<ValueExpression> read_uncarried_value(const xml::Element& element, const SettingsMap& options) {
    const xml::Attribute* value_attribute = element.attribute("value");
    if (value_attribute == nullptr) return fail("it needs value");
    Result<ValueExpression> value = ValueExpression::compile(value_attribute->value, options);
    if (!value) return value;
    if (has(element, "parent") || has(element, "absolute-angle")) {
        return fail(fmt::format("<{}> has no parent and no absolute-angle", element.local_name));
    }
    return value;
}

// Checks run in order: ids, then for a tint its from colour, then the value, its kind at the test
// time, and the fade; the first failure stops the rule, and nothing is added. A tint without from
// therefore fails before its value is compiled.
Result<void> read_style_rule(const xml::Element& element, const SettingsMap& options, ClockMetadata& metadata) {
    Result<Ids> ids = read_ids(element);
    QV_TRY(ids);
    StyleKind kind = StyleKind::show();
    if (element.local_name == "tint") {
        std::optional<Rgb> from;
        if (const xml::Attribute* attribute = element.attribute("from")) {
            from = parse_color(attribute->value);
        }
        if (!from) return fail("tint needs from, the color the parts are drawn in, as #rrggbb");
        kind = StyleKind::tint(*from);
    } else if (element.local_name == "fill") {
        // Fill carries no colour of its own; like a tint, its value must be a colour.
        kind = StyleKind::fill();
    }
    Result<ValueExpression> value = read_uncarried_value(element, options);
    QV_TRY(value);
    Result<FormulaValue> at_test = value->evaluate(ClockTime::test_time());
    QV_TRY(at_test);
    const bool fits =
        kind.code == StyleKind::Code::Show ? at_test->as_bool().has_value() : at_test->as_color().has_value();
    if (!fits) {
        return fail(fmt::format("value must be {}, it is {}",
                                kind.code == StyleKind::Code::Show ? "true or false" : "a color", kind_word(*at_test)));
    }
    Result<std::optional<Fade>> fade = read_fade(element);
    QV_TRY(fade);
    metadata.style_rules.push_back(StyleRule{std::move(*ids), std::move(*value), *fade, kind});
    return {};
}

// A missing value means the angle formula "0", a fixed angle. Both tags reject fade, only <rotate>
// rejects anchor, and the angle is checked at the test time before the centre is read.
Result<void> read_turning_part(const xml::Element& element, const SettingsMap& options, ClockMetadata& metadata) {
    const bool is_vembo = element.local_name == "vembo";
    Result<std::string> id = read_moved_id(element);
    QV_TRY(id);
    if (has(element, "fade")) return fail(fmt::format("<{}> has no fade", element.local_name));
    if (!is_vembo && has(element, "anchor")) {
        return fail("<rotate> has no anchor: a group that keeps upright is moved by <vembo>");
    }
    const xml::Attribute* value_attribute = element.attribute("value");
    Result<ValueExpression> angle =
        ValueExpression::compile(value_attribute != nullptr ? std::string_view(value_attribute->value) : "0", options);
    QV_TRY(angle);
    if (Result<void> checked = check_number_value(*angle); !checked) return checked;
    Result<std::optional<Point>> center = read_center(element);
    QV_TRY(center);
    std::optional<std::string> pivot;
    if (const xml::Attribute* attribute = element.attribute("pivot")) pivot = attribute->value;
    std::optional<Vembo> vembo;
    // The Vembo record is what marks the Rotate as a vembo, as tag_of reads it.
    if (is_vembo) vembo = read_anchor(element);
    Result<std::optional<Carrier>> carrier = read_carrier(element, options);
    QV_TRY(carrier);
    metadata.elements.push_back(ClockElement{
        std::move(*id), Rotate{std::move(*angle), *center, std::move(pivot), std::move(vembo), std::move(*carrier)}});
    return {};
}

// A sprite needs value and glyphs and cannot ride on another part; its frames are the groups named
// glyphs + "_" + digits.
Result<void> read_frame_part(const xml::Element& element, const SettingsMap& options, ClockMetadata& metadata) {
    Result<std::string> id = read_moved_id(element);
    QV_TRY(id);
    Result<ValueExpression> value = read_uncarried_value(element, options);
    QV_TRY(value);
    if (Result<void> checked = check_number_value(*value); !checked) return checked;
    Result<std::string> frames = read_glyphs(element);
    QV_TRY(frames);
    Result<std::optional<GlyphPlacement>> placement = read_glyph_placement(element, *frames);
    QV_TRY(placement);
    metadata.elements.push_back(
        ClockElement{std::move(*id), Sprite{std::move(*value), std::move(*frames), std::move(*placement)}});
    return {};
}

// The frame formula of a digital-clock part, or none for an unknown part.
std::optional<std::string> part_formula(std::string_view tag, const std::string& hour_formula) {
    if (tag == "hour1") return hour_formula + " / 10";
    if (tag == "hour2") return hour_formula + " % 10";
    if (tag == "minute1") return std::string("$minute / 10");
    if (tag == "minute2") return std::string("$minute % 10");
    if (tag == "second1") return std::string("$second / 10");
    if (tag == "second2") return std::string("$second % 10");
    if (tag == "ampm") return std::string("$hour / 12");
    return std::nullopt;
}

// Checks run in order: known tag, one id, fade needs at, glyphs, fade format. The part's own fade
// overrides the clock's, and the frame formula comes from the tag, not from a value attribute.
Result<void> read_clock_part(const xml::Element& part, const SettingsMap& options, const std::string& hour_formula,
                             const std::string& twelve_test, const std::optional<Fade>& clock_fade,
                             ClockMetadata& metadata) {
    const std::optional<std::string> formula = part_formula(part.local_name, hour_formula);
    if (!formula) return fail("unknown part");
    Result<Ids> ids = read_ids(part);
    QV_TRY(ids);
    if (ids->size() > 1) return fail("it is one group, id names several");
    if (has(part, "fade") && !has(part, "at")) return fail("fade needs at");
    Result<std::string> frames = read_glyphs(part);
    QV_TRY(frames);
    Result<std::optional<Fade>> own_fade = read_fade(part);
    QV_TRY(own_fade);
    const std::optional<Fade> fade = *own_fade ? *own_fade : clock_fade;
    Result<ValueExpression> value = ValueExpression::compile(*formula, options);
    QV_TRY(value);
    std::optional<GlyphPlacement> placement;
    if (const xml::Attribute* at = part.attribute("at")) {
        // The placement carries the fade only with at; the ampm style rule below carries it either
        // way.
        placement = GlyphPlacement{*frames, at->value, std::nullopt, fade};
    }
    const bool is_ampm = part.local_name == "ampm";
    std::optional<ValueExpression> shown;
    if (is_ampm) {
        Result<ValueExpression> test = ValueExpression::compile(twelve_test, options);
        QV_TRY(test);
        shown = std::move(*test);
    }
    // The element gets a copy of the first id before the ids are moved into the ampm rule; with
    // these two pushes swapped, the first id would be read from a moved-from vector.
    metadata.elements.push_back(
        ClockElement{ids->front(), Sprite{std::move(*value), std::move(*frames), std::move(placement)}});
    if (shown) {
        // The ampm group is shown only while the format gives 12, through a Show rule on the same
        // id.
        metadata.style_rules.push_back(StyleRule{std::move(*ids), std::move(*shown), fade, StyleKind::show()});
    }
    return {};
}

// format defaults to "24" and must give exactly 12 or 24 at the test time. Its text, not its
// value, is spliced into the part formulas inside parentheses, so a format such as "6 * 2" still
// compares as a whole: "(6 * 2) == 12".
Result<void> read_digital_clock(const xml::Document& document, const xml::Element& element, const SettingsMap& options,
                                ClockMetadata& metadata) {
    const xml::Attribute* format_attribute = element.attribute("format");
    const std::string format = format_attribute != nullptr ? format_attribute->value : "24";
    Result<ValueExpression> format_expression = ValueExpression::compile(format, options);
    QV_TRY(format_expression);
    Result<FormulaValue> format_value = format_expression->evaluate(ClockTime::test_time());
    QV_TRY(format_value);
    const std::optional<double> hours = format_value->as_number();
    if (!hours || (*hours != 12.0 && *hours != 24.0)) {
        return fail(fmt::format("format '{}' must give 12 or 24", format));
    }
    Result<std::optional<Fade>> clock_fade = read_fade(element);
    QV_TRY(clock_fade);

    const std::string twelve_test = "(" + format + ") == 12";
    const std::string hour_formula = "if(" + twelve_test + ", $hour12, $hour)";
    std::vector<std::string> part_lines;
    // Every part is read even after one fails; parts that succeed stay in the metadata, and the
    // failures are joined with ", " into one error for the whole clock.
    for (std::size_t child : element.children) {
        const xml::Element& part = document.elements[child];
        Result<void> read = read_clock_part(part, options, hour_formula, twelve_test, *clock_fade, metadata);
        if (!read) part_lines.push_back(error_line(part, read.error()));
    }
    if (!part_lines.empty()) return fail(fmt::format("{}", fmt::join(part_lines, ", ")));
    return {};
}

}  // namespace

// Dispatches on the tag; a failure adds one line, with tag and id, to errors and leaves the other
// items to be read, so errors gathers one line per failing item. <option> elements produce nothing
// here.
void read_item(const xml::Document& document, std::size_t index, const SettingsMap& options, ClockMetadata& metadata,
               std::vector<std::string>& errors) {
    const xml::Element& element = document.elements[index];
    const std::string& tag = element.local_name;
    Result<void> read;
    if (tag == "show" || tag == "tint" || tag == "fill") {
        read = read_style_rule(element, options, metadata);
    } else if (tag == "rotate" || tag == "vembo") {
        read = read_turning_part(element, options, metadata);
    } else if (tag == "sprite") {
        read = read_frame_part(element, options, metadata);
    } else if (tag == "digital-clock") {
        read = read_digital_clock(document, element, options, metadata);
    } else if (tag == "option") {
        return;
    } else if (tag == "text") {
        read = fail(
            "<text> is no longer supported: show a number with <sprite> and a set of frames, see "
            "clock/create-clock-svg.adoc in the plan repository");
    } else if (tag == "element") {
        read = fail(
            "the old format: the action is now the tag, such as <rotate id=\"...\" "
            "value=\"...\"/>, see clock/create-clock-svg.adoc in the plan repository");
    } else {
        read = fail("unknown tag");
    }
    if (!read) errors.push_back(error_line(element, read.error()));
}

}  // namespace quarvelin::metadata_parser
