// Marker positions: the points that a face names by a group of the drawing (pivot, anchor,
// at) or by coordinates, in canvas units of the bounded drawing.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "parser_internal.hpp"
#include "quarvelin/svg/raster.hpp"

namespace quarvelin::metadata_parser {

namespace {

bool needs_markers(const std::vector<ClockElement>& elements) {
    return std::any_of(elements.begin(), elements.end(), [](const ClockElement& element) {
        if (const auto* sprite = std::get_if<Sprite>(&element.transform)) {
            return sprite->glyphs.has_value();
        }
        const Rotate& rotate = std::get<Rotate>(element.transform);
        return rotate.pivot || rotate.center || rotate.vembo;
    });
}

// Maps user units of the viewBox to canvas units (the centred default aspect-ratio fit).
struct Fit {
    float scale = 1.0f;
    float offset_x = 0.0f;
    float offset_y = 0.0f;

    Point map(Point point) const { return Point{point.x * scale + offset_x, point.y * scale + offset_y}; }
};

Result<Fit> view_box_fit(const xml::Element& root, CanvasSize canvas) {
    const xml::Attribute* view_box = root.attribute("viewBox");
    if (view_box == nullptr) return Fit{};
    const std::vector<std::string_view> pieces = split_pieces(view_box->value, true);
    float numbers[4] = {};
    bool valid = pieces.size() == 4;
    for (std::size_t i = 0; valid && i < 4; ++i) {
        const std::optional<float> number = read_float(pieces[i]);
        if (!number) {
            valid = false;
        } else {
            numbers[i] = *number;
        }
    }
    if (!valid) {
        return fail(fmt::format("viewBox must be four numbers, got '{}'", view_box->value));
    }
    const float vx = numbers[0], vy = numbers[1], vw = numbers[2], vh = numbers[3];
    const float sx = canvas.width / vw;
    const float sy = canvas.height / vh;
    // fmin passes over a NaN side; when both are NaN the width's ratio is kept.
    float scale = std::fmin(sx, sy);
    if (std::isnan(scale)) scale = sx;
    Fit fit;
    fit.scale = scale;
    fit.offset_x = (canvas.width - vw * scale) / 2.0f - vx * scale;
    fit.offset_y = (canvas.height - vh * scale) / 2.0f - vy * scale;
    return fit;
}

std::optional<Point> box_middle(const RenderTree& tree, std::string_view id) {
    const std::optional<CanvasBox> box = tree.bounding_box(id);
    if (!box) return std::nullopt;
    return Point{box->left + (box->right - box->left) / 2.0f, box->top + (box->bottom - box->top) / 2.0f};
}

// The ids whose boxes are measured.
std::vector<std::string_view> marker_ids(const std::vector<ClockElement>& elements) {
    std::vector<std::string_view> ids;
    for (const ClockElement& element : elements) {
        if (const auto* rotate = std::get_if<Rotate>(&element.transform)) {
            if (rotate->pivot) ids.emplace_back(*rotate->pivot);
            if (rotate->vembo) ids.emplace_back(rotate->vembo->anchor ? *rotate->vembo->anchor : element.id);
        } else if (const Sprite& sprite = std::get<Sprite>(element.transform); sprite.glyphs) {
            ids.emplace_back(sprite.glyphs->marker);
        }
    }
    return ids;
}

}  // namespace

Result<void> resolve_markers(std::string_view bounded_text, const SharedSvg& svg, std::vector<ClockElement>& elements) {
    if (!needs_markers(elements)) return {};
    // The renderer reads only what it needs to measure the markers: the reading and every
    // measurement then take time with the markers, not with the whole drawing. When that is
    // the whole text, the tree read already serves.
    const std::string measured = measuring_text(bounded_text, *svg, marker_ids(elements));
    Result<RenderTree> tree =
        measured.size() == bounded_text.size() ? parse_svg_tree(bounded_text, svg) : parse_svg_tree(measured);
    if (!tree) return fail(fmt::format("Failed to parse SVG for markers: {}", tree.error()));
    Result<Fit> fit = view_box_fit(svg->document().root(), tree->size());
    QV_TRY(fit);

    for (ClockElement& element : elements) {
        if (auto* rotate = std::get_if<Rotate>(&element.transform)) {
            const bool had_center = rotate->center.has_value();
            if (rotate->center) rotate->center = fit->map(*rotate->center);
            if (rotate->pivot) {
                if (had_center) {
                    return fail(
                        fmt::format("Element '{}' has both pivot and center-x/center-y, use one of them", element.id));
                }
                rotate->center = box_middle(*tree, *rotate->pivot);
                if (!rotate->center) {
                    return fail(fmt::format("Pivot marker '{}' of element '{}' not found", *rotate->pivot, element.id));
                }
            }
            if (rotate->vembo) {
                const std::string& anchor = rotate->vembo->anchor ? *rotate->vembo->anchor : element.id;
                rotate->vembo->point = box_middle(*tree, anchor);
                if (!rotate->vembo->point) {
                    if (rotate->vembo->anchor) {
                        return fail(fmt::format("Anchor marker '{}' of element '{}' not found", anchor, element.id));
                    }
                    return fail(fmt::format("Element '{}' has nothing drawn to vembo", element.id));
                }
            }
        } else {
            Sprite& sprite = std::get<Sprite>(element.transform);
            if (!sprite.glyphs) continue;
            sprite.glyphs->position = box_middle(*tree, sprite.glyphs->marker);
            if (!sprite.glyphs->position) {
                return fail(fmt::format("Marker '{}' of element '{}' not found", sprite.glyphs->marker, element.id));
            }
        }
    }
    return {};
}

}  // namespace quarvelin::metadata_parser
