/*
 * Reads SVG text into the XML tree, measures a named untransformed <rect> as the bounds, and
 * rewrites the root start tag so that its viewBox, width and height are the rectangle's.
 * apply_bounds makes a list of edits that all lie inside the root's start tag: one insertion just
 * after the element name and one cut per written viewport attribute; svg_edit::apply_edits then
 * writes the new text. The overload that takes a tree patches it to match a fresh read of the new
 * text: the root's attributes are rebuilt, and every later element's byte ranges move by the
 * change in the tag's length.
 */
#include "quarvelin/svg/bounds.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "quarvelin/svg/text_edit.hpp"
#include "quarvelin/support/debug.hpp"
#include "quarvelin/support/numbers.hpp"
#include "quarvelin/support/text.hpp"

namespace quarvelin {

Result<xml::Document> parse_svg_xml(std::string_view svg_text) {
    auto document = xml::read(svg_text);
    // Each SVG operation reports a read failure in this one form, with the reader's own message
    // after the prefix.
    if (!document) return fail(fmt::format("Failed to parse SVG: {}", document.error()));
    return std::move(document).value();
}

namespace {

// A number of the rectangle: trimmed, a plain decimal number with an optional sign. It
// must stay finite as a 32-bit float: "1e39" or "nan" is as unusable as "10px".
Result<float> bounds_number(const xml::Element& element, std::string_view id, std::string_view name, bool optional) {
    const xml::Attribute* attribute = element.attribute(name);
    if (attribute == nullptr) {
        // A missing x or y counts as 0; a missing width or height falls through to the error
        // below.
        if (optional) return 0.0f;
    } else if (const auto value = parse_f32(trim(attribute->value), true); value && std::isfinite(*value)) {
        return *value;
    }
    return fail(fmt::format("bounds {} needs {} as a plain number", debug_text(id), name));
}

// Cuts each `viewBox`, `width` and `height` of the root: from the end of the text before
// it (so the blanks in front go too) to just after its closing quote. Inside a tag only
// XML white space can stand between attributes.
bool is_viewport_name(std::string_view name) { return name == "viewBox" || name == "width" || name == "height"; }

void cut_viewport_attributes(const xml::Element& root, std::string_view text, std::vector<svg_edit::Edit>& edits) {
    for (const xml::Attribute& attribute : root.attributes) {
        if (!attribute.span || !is_viewport_name(attribute.local_name)) continue;
        std::size_t start = attribute.span->start;
        while (start > 0 && svg_edit::is_xml_space(text[start - 1])) --start;
        edits.push_back(svg_edit::Edit{xml::ByteRange{start, attribute.span->end}, {}});
    }
}

}  // namespace

Result<BoundsRect> find_bounds_rect(std::string_view svg_text, std::string_view id) {
    auto read = parse_svg_xml(svg_text);
    QV_TRY(read);
    return find_bounds_rect(*read, id);
}

Result<BoundsRect> find_bounds_rect(const xml::Document& document, std::string_view id) {
    // An element without an id gives an empty optional, which never equals `id`; the first match
    // in document order wins.
    const auto found = std::find_if(document.elements.begin(), document.elements.end(),
                                    [&](const xml::Element& element) { return element.id() == id; });
    if (found == document.elements.end()) {
        return fail(fmt::format("bounds {}: there is no element with this id", debug_text(id)));
    }
    const xml::Element& rect = *found;
    if (rect.local_name != "rect") return fail(fmt::format("bounds {} must be a <rect>", debug_text(id)));
    // Climbs from the rect through each parent up to the root, whose parent is no_element, so a
    // transform on any ancestor refuses the rect too.
    for (std::size_t at = static_cast<std::size_t>(found - document.elements.begin()); at != xml::no_element;
         at = document.elements[at].parent) {
        if (document.elements[at].attribute("transform") != nullptr) {
            return fail(fmt::format("bounds {} must not be transformed", debug_text(id)));
        }
    }

    BoundsRect bounds;
    const std::pair<std::string_view, float*> numbers[] = {
        {"x", &bounds.x}, {"y", &bounds.y}, {"width", &bounds.width}, {"height", &bounds.height}};
    for (const auto& [name, target] : numbers) {
        const bool optional = name == "x" || name == "y";
        auto value = bounds_number(rect, id, name, optional);
        QV_TRY(value);
        *target = *value;
    }
    // Values are already finite here; this refuses zero and negative sizes, such as width="0",
    // which would give an empty viewport.
    if (!(bounds.width > 0.0f) || !(bounds.height > 0.0f)) {
        return fail(fmt::format("bounds {} must have a width and a height", debug_text(id)));
    }
    return bounds;
}

Result<std::string> apply_bounds(std::string_view svg_text, const BoundsRect& bounds) {
    auto read = parse_svg_xml(svg_text);
    QV_TRY(read);
    return apply_bounds(svg_text, *read, bounds);
}

Result<std::string> apply_bounds(std::string_view svg_text, xml::Document& document, const BoundsRect& bounds) {
    xml::Element& root = document.elements.front();
    // A root that comes out of an entity has no start tag in the text to rewrite.
    if (!root.start_tag) return fail(std::string("bounds cannot be applied: the root element is not in the text"));
    const xml::ByteRange tag = *root.start_tag;
    const std::size_t insert_at = svg_edit::tag_name_end(svg_text, tag);
    const std::string width = display_f32(bounds.width);
    const std::string height = display_f32(bounds.height);
    const std::string view_box =
        fmt::format("{} {} {} {}", display_f32(bounds.x), display_f32(bounds.y), width, height);
    const std::string inserted = fmt::format(" viewBox=\"{}\" width=\"{}\" height=\"{}\"", view_box, width, height);
    // The list always holds the insertion, plus one cut per viewport attribute written in the
    // root's start tag.
    std::vector<svg_edit::Edit> edits{svg_edit::Edit{xml::ByteRange{insert_at, insert_at}, inserted}};
    cut_viewport_attributes(root, svg_text, edits);
    std::string cropped = svg_edit::apply_edits(svg_text, edits);

    // Every edit lies inside the root's start tag: a position there moves by the edits before
    // it, everything after the tag by the change of the tag's length.
    const auto moved = [&edits](std::size_t position) {
        // A position loses each cut and gains each insertion that ends at or before it. With 40
        // bytes inserted at 4 and [4, 15) cut, position 20 becomes 20 + 40 - 11 = 49.
        std::size_t result = position;
        for (const svg_edit::Edit& edit : edits) {
            if (edit.range.end <= position) result = result - edit.range.size() + edit.text.size();
        }
        return result;
    };
    const std::size_t tag_end = moved(tag.end);
    const auto shift = [&](xml::ByteRange& range) {
        range.start = range.start - tag.end + tag_end;
        range.end = range.end - tag.end + tag_end;
    };
    std::vector<xml::Attribute> attributes;
    // The spans of the new attributes follow from the inserted text: the name, `="`, the value,
    // the closing quote, then one blank before the next name.
    std::size_t at = insert_at + 1;  // after the blank in front of `viewBox`
    const std::pair<std::string_view, const std::string*> written[] = {
        {"viewBox", &view_box}, {"width", &width}, {"height", &height}};
    for (const auto& [name, value] : written) {
        xml::Attribute attribute;
        attribute.local_name = name;
        attribute.value = *value;
        // With at = 5, "viewBox" and a 7-byte value, value_start is 14, the span is [5, 22), the
        // value span is [14, 21), and the next name starts at 23.
        const std::size_t value_start = at + attribute.local_name.size() + 2;
        attribute.span = xml::ByteRange{at, value_start + value->size() + 1};
        attribute.value_span = xml::ByteRange{value_start, value_start + value->size()};
        at = attribute.span->end + 1;
        attributes.push_back(std::move(attribute));
    }
    // The new attributes come first because they are written first in the tag; the old ones follow
    // in their own order.
    for (xml::Attribute& attribute : root.attributes) {
        const bool viewport = is_viewport_name(attribute.local_name);
        // Cut from the text, or defaulted from the DTD where the new attribute now stands.
        if (viewport && (attribute.span || attribute.namespace_uri.empty())) continue;
        if (attribute.span) {
            attribute.span = xml::ByteRange{moved(attribute.span->start), moved(attribute.span->end)};
            attribute.value_span = xml::ByteRange{moved(attribute.value_span->start), moved(attribute.value_span->end)};
        }
        attributes.push_back(std::move(attribute));
    }
    // The attributes as written come before those defaulted from the DTD.
    std::stable_partition(attributes.begin(), attributes.end(),
                          [](const xml::Attribute& attribute) { return attribute.span.has_value(); });
    root.attributes = std::move(attributes);
    // The tag's start is unchanged: every edit lies after its "<".
    root.start_tag->end = tag_end;
    root.range.end = root.range.end - tag.end + tag_end;
    // The loop starts at 1 because every other element lies after the root's start tag. Each one
    // therefore moves by the same change in the tag's length, including entity elements, whose
    // range is their reference.
    for (std::size_t index = 1; index < document.elements.size(); ++index) {
        xml::Element& element = document.elements[index];
        shift(element.range);
        if (element.start_tag) shift(*element.start_tag);
        for (xml::Attribute& attribute : element.attributes) {
            if (attribute.span) shift(*attribute.span);
            if (attribute.value_span) shift(*attribute.value_span);
        }
    }
    return cropped;
}

}  // namespace quarvelin
