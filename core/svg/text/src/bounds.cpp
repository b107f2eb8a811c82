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
    if (!document) return fail(fmt::format("Failed to parse SVG: {}", document.error()));
    return std::move(document).value();
}

namespace {

// A number of the rectangle: trimmed, a plain decimal number with an optional sign. It
// must stay finite as a 32-bit float: "1e39" or "nan" is as unusable as "10px".
Result<float> bounds_number(const xml::Element& element, std::string_view id, std::string_view name, bool optional) {
    const xml::Attribute* attribute = element.attribute(name);
    if (attribute == nullptr) {
        if (optional) return 0.0f;
    } else if (const auto value = parse_f32(trim(attribute->value), true); value && std::isfinite(*value)) {
        return *value;
    }
    return fail(fmt::format("bounds {} needs {} as a plain number", debug_text(id), name));
}

// Cuts each `viewBox`, `width` and `height` of the root: from the end of the text before
// it (so the blanks in front go too) to just after its closing quote. Inside a tag only
// XML white space can stand between attributes.
void cut_viewport_attributes(const xml::Element& root, std::string_view text, std::vector<svg_edit::Edit>& edits) {
    for (const xml::Attribute& attribute : root.attributes) {
        if (!attribute.span) continue;
        const std::string_view name = attribute.local_name;
        if (name != "viewBox" && name != "width" && name != "height") continue;
        std::size_t start = attribute.span->start;
        while (start > 0 && svg_edit::is_xml_space(text[start - 1])) --start;
        edits.push_back(svg_edit::Edit{xml::ByteRange{start, attribute.span->end}, {}});
    }
}

}  // namespace

Result<BoundsRect> find_bounds_rect(std::string_view svg_text, std::string_view id) {
    auto read = parse_svg_xml(svg_text);
    QV_TRY(read);
    const xml::Document& document = *read;

    const auto found = std::find_if(document.elements.begin(), document.elements.end(),
                                    [&](const xml::Element& element) { return element.id() == id; });
    if (found == document.elements.end()) {
        return fail(fmt::format("bounds {}: there is no element with this id", debug_text(id)));
    }
    const xml::Element& rect = *found;
    if (rect.local_name != "rect") return fail(fmt::format("bounds {} must be a <rect>", debug_text(id)));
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
    if (!(bounds.width > 0.0f) || !(bounds.height > 0.0f)) {
        return fail(fmt::format("bounds {} must have a width and a height", debug_text(id)));
    }
    return bounds;
}

Result<std::string> apply_bounds(std::string_view svg_text, const BoundsRect& bounds) {
    auto read = parse_svg_xml(svg_text);
    QV_TRY(read);
    const xml::Element& root = read->root();
    const std::size_t insert_at = svg_edit::tag_name_end(svg_text, *root.start_tag);
    std::vector<svg_edit::Edit> edits{
        svg_edit::Edit{xml::ByteRange{insert_at, insert_at},
                       fmt::format(" viewBox=\"{} {} {} {}\" width=\"{}\" height=\"{}\"", display_f32(bounds.x),
                                   display_f32(bounds.y), display_f32(bounds.width), display_f32(bounds.height),
                                   display_f32(bounds.width), display_f32(bounds.height))}};
    cut_viewport_attributes(root, svg_text, edits);
    return svg_edit::apply_edits(svg_text, std::move(edits));
}

}  // namespace quarvelin
