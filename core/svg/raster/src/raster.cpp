/*
 * Turns SVG text and render trees into pixel images: it fits a document's size into a box, then
 * draws the whole document, one group at its place on the fitted canvas, or one group cropped to
 * its layer box, and it measures layer 0's size without rendering the drawing. The group calls
 * lock the tree's mutex, find the group, check its layer box and draw from the tree's isolated
 * document for it, so the group's ancestors add only their transforms. Once the group is found,
 * each later failure is reported as having no visible area.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "quarvelin/support/numbers.hpp"
#include "quarvelin/svg/images.hpp"
#include "quarvelin/svg/text_edit.hpp"
#include "render_tree_impl.hpp"

namespace quarvelin {

namespace {

// Glyph images beyond this side are refused: no clock face needs them, and a huge layer
// box would otherwise exhaust memory.
constexpr std::uint32_t max_cropped_side = 8192;

// Used for both fitted and cropped sides; the float is widened to double before the saturating
// conversion.
std::uint32_t fitted_side(float value) { return saturate_cast<std::uint32_t>(static_cast<double>(value)); }

// A box of 0 pixels scales by 0, which cannot be drawn.
bool is_drawable_scale(float scale) { return scale > 0.0f && std::isfinite(scale); }

std::string no_visible_area(std::string_view id) { return fmt::format("Element '{}' has no visible area", id); }

// The group the renderer finds for the id, checked to be a <g>.
Result<std::size_t> find_group(const RenderTree::Impl& tree, std::string_view id) {
    const auto element = tree.find_rendered_element(id);
    if (!element) return fail(fmt::format("Element '{}' not found in SVG", id));
    if (!tree.is_group(*element)) return fail(fmt::format("Element '{}' must be a group <g>", id));
    return *element;
}

Result<rsvg::Surface> make_surface(PixelSize size) {
    // Sides of 0 are raised to 1, so a box that fits the document to 0 pixels still yields a
    // 1-pixel image.
    auto surface = rsvg::Surface::create(std::max(size.width, 1u), std::max(size.height, 1u));
    if (!surface) {
        return fail(
            fmt::format("Cannot make an image of {} x {} pixels: {}", size.width, size.height, surface.error()));
    }
    return std::move(surface).value();
}

}  // namespace

float fit_scale(CanvasSize size, std::uint32_t box_width, std::uint32_t box_height) {
    // Example: a 200 x 100 document in a 100 x 100 box gives min(0.5, 1.0) = 0.5. A zero box side
    // gives 0, which the rasterizers treat as not drawable.
    return std::min(static_cast<float>(box_width) / size.width, static_cast<float>(box_height) / size.height);
}

PixelSize fit_size(CanvasSize size, std::uint32_t box_width, std::uint32_t box_height) {
    const float scale = fit_scale(size, box_width, box_height);
    // Taking the min with the box keeps rounding or an overflowing scale from exceeding the box;
    // 200 x 100 at 0.5 gives 100 x 50.
    return PixelSize{std::min(fitted_side(size.width * scale), box_width),
                     std::min(fitted_side(size.height * scale), box_height)};
}

std::optional<PixelBox> ink_pixel_box(const RasterImage& image) {
    constexpr std::uint8_t min_alpha = 16;
    // Alpha is byte 3 of each RGBA pixel, and rows are packed width pixels apart.
    return rsvg::alpha_box(image.width, image.height, min_alpha, [&](std::uint32_t x, std::uint32_t y) {
        return image.pixels[(std::size_t{y} * image.width + x) * 4 + 3];
    });
}

Result<RasterImage> rasterize_svg(std::string_view svg_text, std::uint32_t box_width, std::uint32_t box_height) {
    auto tree = parse_drawing_tree(svg_text);
    QV_TRY(tree);
    const RenderTree::Impl& impl = tree->impl();
    const float scale = fit_scale(impl.size(), box_width, box_height);
    auto surface = make_surface(fit_size(impl.size(), box_width, box_height));
    QV_TRY(surface);
    // With an undrawable scale the 1-pixel or fitted image is returned fully transparent.
    if (is_drawable_scale(scale)) impl.base().render_document(*surface, rsvg::Placement{scale, 0.0, 0.0});
    return surface->to_raster_image();
}

Result<RasterImage> rasterize_element_in_place(const RenderTree& tree, std::string_view id, std::uint32_t box_width,
                                               std::uint32_t box_height) {
    const RenderTree::Impl& impl = tree.impl();
    std::lock_guard lock(impl.mutex());
    auto group = find_group(impl, id);
    QV_TRY(group);
    const float scale = fit_scale(impl.size(), box_width, box_height);
    auto surface = make_surface(fit_size(impl.size(), box_width, box_height));
    // A surface that cannot be made counts as no visible area here, whereas rasterize_svg passes
    // the surface error on.
    if (!surface) return fail(no_visible_area(id));
    if (!impl.layer_box(*group)) return fail(no_visible_area(id));
    // An empty box leaves the one-pixel image transparent.
    if (!is_drawable_scale(scale)) return surface->to_raster_image();
    const rsvg::Document* document = impl.isolated_document(*group);
    if (document == nullptr ||
        !document->render_element(impl.renderer_id(*group), *surface, rsvg::Placement{scale, 0.0, 0.0})) {
        return fail(no_visible_area(id));
    }
    return surface->to_raster_image();
}

Result<GlyphImage> rasterize_element_cropped(const RenderTree& tree, std::string_view id, float scale) {
    const RenderTree::Impl& impl = tree.impl();
    std::lock_guard lock(impl.mutex());
    auto group = find_group(impl, id);
    QV_TRY(group);
    const auto box = impl.layer_box(*group);
    if (!box) return fail(no_visible_area(id));

    // Sides round up so the whole layer box fits: a box 10.2 wide at scale 2 needs 21 pixels.
    const std::uint32_t width = fitted_side(std::ceil((box->right - box->left) * scale));
    const std::uint32_t height = fitted_side(std::ceil((box->bottom - box->top) * scale));
    if (width == 0 || height == 0 || width > max_cropped_side || height > max_cropped_side) {
        return fail(no_visible_area(id));
    }
    auto surface = rsvg::Surface::create(width, height);
    if (!surface) return fail(no_visible_area(id));
    const rsvg::Document* document = impl.isolated_document(*group);
    if (document == nullptr ||
        !document->render_element(impl.renderer_id(*group), *surface, rsvg::Placement{scale, box->left, box->top})) {
        return fail(no_visible_area(id));
    }

    GlyphImage glyph;
    glyph.image = surface->to_raster_image();
    const auto ink = ink_pixel_box(glyph.image);
    // Paint that stays below alpha 16 everywhere counts as nothing visible.
    if (!ink) return fail(no_visible_area(id));
    glyph.origin = CanvasPoint{box->left, box->top};
    // Ink pixels go back to canvas units by dividing by the scale: ink left 3 at scale 2 with box
    // left 10 gives 11.5.
    glyph.ink_box = CanvasBox{
        box->left + static_cast<float>(ink->left) / scale, box->top + static_cast<float>(ink->top) / scale,
        box->left + static_cast<float>(ink->right) / scale, box->top + static_cast<float>(ink->bottom) / scale};
    return glyph;
}

// The size the renderer gives the whole text. It comes from the root element's start tag
// alone (with the prolog before it, for its entities), unless a style sheet or the root's
// own style attribute could take part; so the drawing is not read into the renderer just
// to be measured.
Result<CanvasSize> document_size(std::string_view text, xml::Document document) {
    const xml::Element& root = document.root();
    // These cases need the full renderer, because style could change the root's size; the parsed
    // tree is handed over to be shared rather than read again.
    if (root.from_entity || !root.start_tag || root.attribute("style") != nullptr || has_style_sheets(text, document)) {
        auto tree = parse_svg_tree(text, std::make_shared<const ParsedSvg>(std::move(document)));
        QV_TRY(tree);
        return tree->size();
    }
    const xml::ByteRange tag = *root.start_tag;
    // Keeps the prolog and the root start tag, and closes the root with an end tag of its name
    // unless the tag is self-closing: <svg width="10" height="5"> gains </svg>.
    std::string root_only(text.substr(0, tag.end));
    if (!text.substr(tag.start, tag.size()).ends_with("/>")) {
        const std::size_t name_end = svg_edit::tag_name_end(text, tag);
        root_only += "</";
        root_only += text.substr(tag.start + 1, name_end - tag.start - 1);
        root_only += ">";
    }
    auto loaded = rsvg::Document::load(root_only);
    QV_TRY(loaded);
    return loaded->size();
}

PixelSize fitted_face_size(const LayerList& layers, std::uint32_t box_width, std::uint32_t box_height) {
    // No layers or a missing first layer gives 0 x 0, and so do unreadable XML and refused
    // embedded images.
    if (layers.empty() || !layers.front()) return {};
    const std::string_view text = *layers.front();
    auto document = xml::read(text);
    if (!document || !check_embedded_images(*document)) return {};
    const auto size = document_size(text, std::move(*document));
    if (!size) return {};
    return fit_size(*size, box_width, box_height);
}

}  // namespace quarvelin
