/*
 * Loads a clock face from its SVG text. It reads the XML, checks the embedded images and finds the
 * `quarvelin` blocks. The `<option>` declarations of those blocks, with stored settings laid over
 * them, form the option map that every later formula compiles against. It then rejects a face with
 * too many moving parts, reads size and bounds from the first block and the items from every
 * block, and gathers item errors so they are all reported together. After that it crops the text
 * to the bounds, resolves markers and carriers on the bounded text, and orders the elements by
 * drawing position.
 */
#include "quarvelin/metadata/parser.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <utility>

#include "formula_access.hpp"
#include "parser_internal.hpp"
#include "quarvelin/support/debug.hpp"
#include "quarvelin/support/log.hpp"
#include "quarvelin/support/numbers.hpp"
#include "quarvelin/support/text.hpp"
#include "quarvelin/svg/bounds.hpp"
#include "quarvelin/svg/images.hpp"

namespace quarvelin {

namespace metadata_parser {

std::string join_errors(const std::vector<std::string>& lines) {
    return fmt::format("{}{}", kHeading, fmt::join(lines, "\n"));
}

// Walks the text one code point at a time, so a multi-byte space such as U+3000 separates pieces.
// A byte that does not decode moves on by one and stays inside the current piece. With `commas`,
// "0, 0 100 50" gives "0", "0", "100", "50".
std::vector<std::string_view> split_pieces(std::string_view text, bool commas) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t length = 1;
        bool separator = false;
        // A comma is checked before decoding; it is one byte, so the default length of 1 is right
        // for it.
        if (commas && text[pos] == ',') {
            separator = true;
        } else if (auto decoded = decode_utf8(text, pos)) {
            length = decoded->length;
            separator = is_white_space(decoded->code_point);
        }
        if (separator) {
            // Runs of separators give no empty pieces: for "a  b" the second space finds pos ==
            // start, so nothing is pushed.
            if (pos > start) pieces.push_back(text.substr(start, pos - start));
            start = pos + length;
        }
        pos += length;
    }
    // The last piece has no separator after it, so it is flushed here.
    if (pos > start) pieces.push_back(text.substr(start, pos - start));
    return pieces;
}

std::vector<std::string_view> split_white_space(std::string_view text) { return split_pieces(text, false); }

bool has_white_space(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        auto decoded = decode_utf8(text, pos);
        // Undecodable bytes are skipped one at a time instead of ending the scan.
        if (!decoded) {
            ++pos;
            continue;
        }
        if (is_white_space(decoded->code_point)) return true;
        pos += decoded->length;
    }
    return false;
}

std::optional<float> read_float(std::string_view text) { return parse_f32(trim(text), true); }

}  // namespace metadata_parser

using namespace metadata_parser;

namespace {

using OptionEntry = std::pair<std::string, SettingValue>;

// Collects every element whose local name is `quarvelin`, whatever its prefix or depth, in
// document order; the first index is the block that supplies size and bounds.
std::vector<std::size_t> metadata_roots(const xml::Document& document) {
    std::vector<std::size_t> roots;
    for (std::size_t i = 0; i < document.elements.size(); ++i) {
        if (document.elements[i].local_name == "quarvelin") roots.push_back(i);
    }
    return roots;
}

// The tests run in a fixed order. An exact "true" or "false" after trimming is a boolean. A text
// starting with '#' becomes a colour only if parse_color accepts it, and otherwise still gets the
// number and word tests. The error message shows the untrimmed value.
Result<OptionEntry> read_option(const xml::Element& element) {
    const xml::Attribute* name = element.attribute("name");
    if (name == nullptr) return fail("<option> has no name");
    const xml::Attribute* value = element.attribute("value");
    if (value == nullptr) return fail(fmt::format("<option name=\"{}\"> has no value", name->value));
    const std::string_view text = trim(value->value);
    if (text == "true" || text == "false") {
        return OptionEntry{name->value, SettingValue::boolean(text == "true")};
    }
    if (text.starts_with('#')) {
        if (std::optional<Rgb> color = parse_color(text)) {
            return OptionEntry{name->value, SettingValue::color(*color)};
        }
    }
    if (std::optional<std::int32_t> number = parse_number(text)) {
        return OptionEntry{name->value, SettingValue::number(*number)};
    }
    if (std::optional<std::string> word = parse_option_word(text)) {
        return OptionEntry{name->value, SettingValue::choice(std::move(*word))};
    }
    return fail(fmt::format("<option name=\"{}\">: value {} must be true, false, #rrggbb, a whole number or a word",
                            name->value, debug_text(value->value)));
}

// Looks only at direct `<option>` children of each block. Bad options are collected rather than
// ending the loop, so one failure lists every faulty option. Good entries keep declaration order
// across blocks.
Result<std::vector<OptionEntry>> collect_options(const xml::Document& document, const std::vector<std::size_t>& roots) {
    std::vector<OptionEntry> options;
    std::vector<std::string> errors;
    for (std::size_t root : roots) {
        for (std::size_t child : document.elements[root].children) {
            const xml::Element& element = document.elements[child];
            if (element.local_name != "option") continue;
            Result<OptionEntry> option = read_option(element);
            if (option) {
                options.push_back(std::move(*option));
            } else {
                errors.push_back(std::move(option).error());
            }
        }
    }
    if (!errors.empty()) return fail(join_errors(errors));
    return options;
}

// A stored value replaces the declared one only when the kinds fit: boolean over boolean, colour
// over colour, number over number, a time format over a number, and a choice over any kind. A
// stored Auto time format is refused before the number check, so it is dropped even over a number.
// Any other mismatch keeps the declared value and warns; a name with nothing stored is kept
// silently.
SettingValue apply_stored_settings(const std::string& name, const SettingValue& declared, const SettingsMap& settings) {
    const SettingValue* stored = settings.find(name);
    if (stored == nullptr) return declared;
    using Kind = SettingValue::Kind;
    const Kind kind = stored->kind();
    const Kind declared_kind = declared.kind();
    if (kind == Kind::Boolean && declared_kind == Kind::Boolean) return *stored;
    if (kind == Kind::Color && declared_kind == Kind::Color) return *stored;
    if (kind == Kind::TimeFormat && *stored->if_time_format() == HourFormat::Auto) {
        QV_WARN(kTarget,
                "Setting {} = auto ignored: the settings give the time format of the system in "
                "its place",
                name);
        return declared;
    }
    if (kind == Kind::TimeFormat && declared_kind == Kind::Number) return *stored;
    if (kind == Kind::Number && declared_kind == Kind::Number) return *stored;
    if (kind == Kind::Choice) return *stored;
    QV_WARN(kTarget, "Setting {} = {} ignored: the clock declares it as {}", name, stored->debug(), declared.debug());
    return declared;
}

SettingsMap build_option_map(std::vector<OptionEntry> declared, const SettingsMap& settings) {
    for (OptionEntry& entry : declared) {
        entry.second = apply_stored_settings(entry.first, entry.second, settings);
    }
    // The stable sort by name keeps equal names in declaration order, so SettingsMap::insert
    // decides which duplicate survives.
    std::stable_sort(declared.begin(), declared.end(),
                     [](const OptionEntry& a, const OptionEntry& b) { return a.first < b.first; });
    SettingsMap map;
    for (OptionEntry& entry : declared) map.insert(entry.first, std::move(entry.second));
    return map;
}

// A trailing '%' is removed once, so "90%" compiles as "90". The formula is evaluated only at the
// test time, to check that it gives a number and is in range. The compiled expression is returned,
// not the number.
Result<ValueExpression> read_size(const std::string& raw, const SettingsMap& options) {
    std::string_view text = trim(raw);
    if (text.ends_with('%')) text.remove_suffix(1);
    Result<ValueExpression> size = ValueExpression::compile(text, options);
    if (!size) return size;
    Result<FormulaValue> value = size->evaluate(ClockTime::test_time());
    QV_TRY(value);
    const std::optional<double> percent = value->as_number();
    if (!percent) {
        return fail(fmt::format("size '{}' must give a number of percent, it gives {}", raw, kind_word(*value)));
    }
    // The negated range test also sends NaN to the warning; out-of-range sizes only warn and are
    // still accepted.
    if (!(*percent >= 10.0 && *percent <= 100.0)) {
        QV_WARN(kTarget, "Size {}% at midnight is taken as the nearest of {}% and {}%", display_f64(*percent),
                display_f64(10.0), display_f64(100.0));
    }
    return size;
}

Result<BoundsRect> read_bounds(const std::string& raw, const xml::Document& document, const SettingsMap& options) {
    Result<ValueExpression> bounds = ValueExpression::compile(raw, options);
    QV_TRY(bounds);
    // Evaluated without a time; a failure here is reported as the formula depending on the time.
    Result<FormulaValue> value = bounds->formula().evaluate(std::nullopt);
    if (!value) return fail(fmt::format("'{}' must not follow the time", raw));
    const std::string* id = value->if_text();
    if (id == nullptr) {
        return fail(fmt::format("'{}' must give the id of a <rect>, it gives {}", raw, kind_word(*value)));
    }
    // The formula's text result is used as an id and looked up among the `<rect>` elements of the
    // document.
    return find_bounds_rect(document, *id);
}

// The moving parts the items would give: one per turning or frame part, one per part of a
// digital clock.
std::size_t count_moving_parts(const xml::Document& document, const std::vector<std::size_t>& roots) {
    std::size_t count = 0;
    for (std::size_t root : roots) {
        for (std::size_t child : document.elements[root].children) {
            const std::string& tag = document.elements[child].local_name;
            if (tag == "rotate" || tag == "vembo" || tag == "sprite") ++count;
            // A digital clock counts one part per child: a rotate plus a digital-clock with four
            // children gives 5.
            if (tag == "digital-clock") count += document.elements[child].children.size();
        }
    }
    return count;
}

// An option declared by the face, already overlaid with any stored setting, wins over the raw
// setting.
std::optional<Rgb> background_color(const SettingsMap& options, const SettingsMap& settings) {
    if (std::optional<Rgb> color = options.color("backgroundcolor")) return color;
    return settings.color("backgroundcolor");
}

}  // namespace

Result<LoadedFace> load_face(std::string_view svg_text, const SettingsMap& settings) {
    Result<xml::Document> read = parse_svg_xml(svg_text);
    QV_TRY(read);
    xml::Document& document = *read;
    Result<void> images = check_embedded_images(document);
    QV_TRY(images);
    const std::vector<std::size_t> roots = metadata_roots(document);

    Result<std::vector<OptionEntry>> declared = collect_options(document, roots);
    QV_TRY(declared);
    const SettingsMap options = build_option_map(std::move(*declared), settings);

    // Checked before any item is read, so an oversized face fails without compiling its items.
    if (const std::size_t parts = count_moving_parts(document, roots); parts > max_moving_parts) {
        return fail(
            fmt::format("The face has {} moving parts, more than the {} a face may have", parts, max_moving_parts));
    }

    ClockMetadata metadata;
    metadata.background = background_color(options, settings);
    std::vector<std::string> errors;
    // Size and bounds come from the first block only.
    if (!roots.empty()) {
        const xml::Element& root = document.elements[roots.front()];
        if (const xml::Attribute* size = root.attribute("size")) {
            // Size and bounds errors are prefixed and collected, so item errors still get reported
            // in the same message.
            Result<ValueExpression> read_value = read_size(size->value, options);
            if (read_value) {
                metadata.size = std::move(*read_value);
            } else {
                errors.push_back("size: " + read_value.error());
            }
        }
        if (const xml::Attribute* bounds = root.attribute("bounds")) {
            Result<BoundsRect> rect = read_bounds(bounds->value, document, options);
            if (rect) {
                metadata.bounds = *rect;
            } else {
                errors.push_back("bounds: " + rect.error());
            }
        }
    }
    for (std::size_t item_root : roots) {
        for (std::size_t child : document.elements[item_root].children) {
            // read_item appends to `errors` rather than returning, so every item of every block is
            // tried.
            read_item(document, child, options, metadata, errors);
        }
    }
    // Item errors are joined only after all blocks are read; markers and carriers are never
    // resolved for a face with item errors.
    if (!errors.empty()) return fail(join_errors(errors));

    // From here on the document is the tree of the bounded text: cropping moves every
    // element after the root's tag by the same distance, so the drawing order it gives is
    // that of the face text.
    std::string bounded;
    if (metadata.bounds) {
        // apply_bounds reads the document here, before it is moved into the shared tree below.
        Result<std::string> cropped = apply_bounds(svg_text, document, *metadata.bounds);
        QV_TRY(cropped);
        bounded = std::move(*cropped);
    } else {
        bounded = std::string(svg_text);
    }
    SharedSvg svg = std::make_shared<const ParsedSvg>(std::move(document));

    // Marker resolution stops at its first problem, unlike item and carrier errors.
    QV_TRY(resolve_markers(bounded, svg, metadata.elements));

    // Carrier failures are collected over all elements and reported as one joined message.
    const std::vector<std::string> carrier_errors = resolve_all_carriers(metadata.elements);
    if (!carrier_errors.empty()) return fail(join_errors(carrier_errors));

    // Sorting comes last, after marker and carrier resolution have filled the elements.
    sort_by_drawing_order(metadata.elements, *svg);
    return LoadedFace{std::move(metadata), std::move(bounded), std::move(svg)};
}

// Runs the whole load, including cropping and marker resolution, and keeps only the metadata,
// dropping the bounded text and the tree.
Result<ClockMetadata> parse_clock_metadata(std::string_view svg_text, const SettingsMap& settings) {
    Result<LoadedFace> face = load_face(svg_text, settings);
    QV_TRY(face);
    return std::move(face->metadata);
}

}  // namespace quarvelin
