#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_set>

#include "quarvelin/support/numbers.hpp"
#include "quarvelin/support/text.hpp"
#include "quarvelin/svg/images.hpp"
#include "render_tree_impl.hpp"

namespace quarvelin {

namespace {

// Added to every ancestor of a group drawn alone, so that only their transforms remain.
constexpr std::string_view neutral_style =
    "opacity:1 !important;clip-path:none !important;mask:none !important;"
    "filter:none !important";

// librsvg reads a "#" in an id it is asked for as the start of a fragment, so an element
// whose id holds one cannot be found by that id. In the texts handed to librsvg such an id
// is replaced by a stand-in named after the element's place in the document.
bool needs_stand_in(const xml::Element& element) {
    const xml::Attribute* id = element.attribute("id");
    return id != nullptr && id->value_span && id->value.find('#') != std::string::npos;
}

std::string stand_in_id(std::size_t element) { return fmt::format("quarvelin-element-{}", element); }

// `metadata` elements written in the text (one that comes out of an entity cannot be cut
// without its neighbours), and the stand-in ids. Edits nested in a cut are skipped when
// the edits are applied.
std::vector<svg_edit::Edit> renderer_edits(const xml::Document& document) {
    std::vector<svg_edit::Edit> edits;
    for (std::size_t index = 0; index < document.elements.size(); ++index) {
        const xml::Element& element = document.elements[index];
        if (element.local_name == "metadata" && !element.from_entity) {
            edits.push_back(svg_edit::Edit{element.range, {}});
        }
        if (needs_stand_in(element)) {
            edits.push_back(svg_edit::Edit{*element.attribute("id")->value_span, stand_in_id(index)});
        }
    }
    return edits;
}

svg_edit::Edit neutralise(std::string_view source, const xml::Element& element) {
    if (const xml::Attribute* style = element.attribute("style"); style && style->value_span) {
        return svg_edit::Edit{xml::ByteRange{style->value_span->end, style->value_span->end},
                              ";" + std::string(neutral_style)};
    }
    const std::size_t at = svg_edit::tag_name_end(source, *element.start_tag);
    return svg_edit::Edit{xml::ByteRange{at, at}, " style=\"" + std::string(neutral_style) + "\""};
}

// Whether the element sets any of what neutral_style takes away: as an attribute, or in its
// style attribute (any declaration naming one of them, in any letter case, or written with
// escapes, counts).
bool carries_group_effects(const xml::Element& element) {
    for (const std::string_view name : {"opacity", "clip-path", "mask", "filter"}) {
        if (element.attribute(name) != nullptr) return true;
    }
    const xml::Attribute* style = element.attribute("style");
    if (style == nullptr) return false;
    const std::string declarations = ascii_lowercase(style->value);
    if (declarations.find('\\') != std::string::npos) return true;
    return std::ranges::any_of(std::initializer_list<std::string_view>{"opacity", "clip", "mask", "filter"},
                               [&](std::string_view word) { return declarations.find(word) != std::string::npos; });
}

// Calls `found` with each id named after a "#" anywhere in an attribute value (href="#a",
// fill="url(#a)"), in document order, until it returns true; true when it did.
template <class Found>
bool find_referenced_id(const xml::Document& document, Found&& found) {
    for (const xml::Element& element : document.elements) {
        for (const xml::Attribute& attribute : element.attributes) {
            const std::string_view value = attribute.value;
            for (std::size_t at = value.find('#'); at != std::string_view::npos; at = value.find('#', at + 1)) {
                const std::size_t end = value.find_first_of(")\"' \t\r\n", at + 1);
                if (found(value.substr(at + 1, end == std::string_view::npos ? end : end - at - 1))) return true;
            }
        }
    }
    return false;
}

bool any_referenced(const xml::Document& document, const std::unordered_set<std::string_view>& ids) {
    if (ids.empty()) return false;
    return find_referenced_id(document, [&](std::string_view id) { return ids.contains(id); });
}

// How far a probe looks around the seed box, and how often it widens when the painted
// pixels reach its border.
constexpr double probe_pixels = 128.0;
constexpr int probe_rounds = 4;

struct Box {
    double left, top, right, bottom;
    double width() const { return right - left; }
    double height() const { return bottom - top; }
};

bool is_finite(const rsvg::Rect& rect) {
    return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.x + rect.width) &&
           std::isfinite(rect.y + rect.height);
}

Box to_box(const rsvg::Rect& rect) { return Box{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height}; }

Box unite(const Box& a, const Box& b) {
    return Box{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
               std::max(a.bottom, b.bottom)};
}

CanvasBox to_canvas_box(const Box& box) {
    return CanvasBox{static_cast<float>(box.left), static_cast<float>(box.top), static_cast<float>(box.right),
                     static_cast<float>(box.bottom)};
}

// Whether the element paints any pixel inside the box, looked at finely: the box's longer
// side spread over this many pixels, with one pixel more around it.
constexpr double detail_pixels = 1024.0;

bool paints_within(const rsvg::Document& document, std::string_view id, const Box& box) {
    const double scale = detail_pixels / std::max(box.width(), box.height());
    if (!std::isfinite(scale) || !(scale > 0.0)) return false;
    const double pixel = 1.0 / scale;
    const auto width = saturate_cast<std::uint32_t>(std::ceil(box.width() * scale) + 2.0);
    const auto height = saturate_cast<std::uint32_t>(std::ceil(box.height() * scale) + 2.0);
    auto surface = rsvg::Surface::create(width, height);
    if (!surface) return false;
    return document.render_element(id, *surface, rsvg::Placement{scale, box.left - pixel, box.top - pixel}) &&
           surface->painted_box();
}

}  // namespace

bool has_style_sheets(std::string_view source, const xml::Document& document) {
    if (source.find("xml-stylesheet") != std::string_view::npos) return true;
    return std::ranges::any_of(document.elements,
                               [](const xml::Element& element) { return element.local_name == "style"; });
}

RenderTree::Impl::Impl(std::string source, SharedSvg svg, std::vector<svg_edit::Edit> renderer_edits,
                       rsvg::Document base)
    : source_(std::move(source)),
      svg_(std::move(svg)),
      renderer_edits_(std::move(renderer_edits)),
      base_(std::move(base)),
      has_style_sheets_(has_style_sheets(source_, svg_->document())) {}

bool RenderTree::Impl::contains(std::string_view id) const { return base_.has_element(renderer_id(id)); }

std::string RenderTree::Impl::renderer_id(std::string_view id) const {
    if (id.find('#') == std::string_view::npos) return std::string(id);
    const auto element = find_element(id);
    return element ? renderer_id(*element) : std::string(id);
}

std::string RenderTree::Impl::renderer_id(std::size_t element) const {
    const xml::Element& found = document().elements[element];
    return needs_stand_in(found) ? stand_in_id(element) : std::string(*found.id());
}

std::optional<std::size_t> RenderTree::Impl::find_element(std::string_view id) const { return svg_->find(id); }

std::optional<std::size_t> RenderTree::Impl::find_rendered_element(std::string_view id) const {
    const auto element = find_element(id);
    if (!element || !base_.has_element(renderer_id(*element))) return std::nullopt;
    return element;
}

bool RenderTree::Impl::is_group(std::size_t element) const {
    const xml::Element& found = document().elements[element];
    return found.local_name == "g" && found.namespace_uri == xml::svg_namespace;
}

// A style sheet can reach any element, also through the style attribute that neutralising
// adds; with one, every document for drawing groups alone is made as written.
bool RenderTree::Impl::needs_neutralising(std::size_t element) const {
    const xml::Document& tree = document();
    for (std::size_t at = element; at != xml::no_element; at = tree.elements[at].parent) {
        if (has_style_sheets_) return true;
        // An element out of an entity is never edited, so it stays as it is either way.
        if (!tree.elements[at].from_entity && carries_group_effects(tree.elements[at])) return true;
    }
    return false;
}

const rsvg::Document* RenderTree::Impl::isolated_document(std::size_t group) const {
    const xml::Document& tree = document();
    const std::size_t parent = tree.elements[group].parent;
    if (!needs_neutralising(parent)) return &base_;
    ++uses_;
    auto cached = std::find_if(isolated_.begin(), isolated_.end(), [parent](const Isolated& entry) {
        return std::binary_search(entry.parents->begin(), entry.parents->end(), parent);
    });
    if (cached == isolated_.end()) {
        const auto together = together_.find(parent);
        Parents parents = together != together_.end() ? together->second
                                                      : std::make_shared<const std::vector<std::size_t>>(1, parent);
        std::vector<svg_edit::Edit> edits = renderer_edits_;
        std::set<std::size_t> neutral;
        for (const std::size_t from : *parents) {
            for (std::size_t at = from; at != xml::no_element; at = tree.elements[at].parent) {
                if (!neutral.insert(at).second) break;  // the rest of the way is done
                if (!tree.elements[at].from_entity) edits.push_back(neutralise(source_, tree.elements[at]));
            }
        }
        auto loaded = rsvg::Document::load(svg_edit::apply_edits(source_, std::move(edits)));
        Isolated entry{std::move(parents), std::nullopt, uses_};
        if (loaded) entry.document.emplace(std::move(loaded).value());
        if (isolated_.size() < isolated_cache_size) {
            cached = isolated_.insert(isolated_.end(), std::move(entry));
        } else {
            // The one used longest ago makes room.
            cached = std::min_element(isolated_.begin(), isolated_.end(),
                                      [](const Isolated& a, const Isolated& b) { return a.last_use < b.last_use; });
            *cached = std::move(entry);
        }
    }
    cached->last_use = uses_;
    return cached->document ? &*cached->document : nullptr;
}

void RenderTree::Impl::isolate_together(const std::vector<std::size_t>& groups) const {
    // Neutralising more than a group's own ancestors changes nothing for it as long as no
    // style sheet can see the change, the group holds none of the neutral elements (is not
    // an ancestor of another group), and nothing refers to a neutral element that is not
    // an ancestor of every group.
    if (has_style_sheets_) return;
    const xml::Document& tree = document();
    std::vector<std::size_t> parents;
    for (const std::size_t group : groups) {
        const std::size_t parent = tree.elements[group].parent;
        if (needs_neutralising(parent)) parents.push_back(parent);
    }
    std::sort(parents.begin(), parents.end());
    parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
    if (parents.size() < 2) return;

    std::map<std::size_t, std::size_t> chains;  // neutral element -> how many parents reach it
    for (const std::size_t from : parents) {
        for (std::size_t at = from; at != xml::no_element; at = tree.elements[at].parent) ++chains[at];
    }
    std::unordered_set<std::string_view> not_shared;
    for (const auto& [element, count] : chains) {
        if (count == parents.size()) continue;
        if (const auto id = tree.elements[element].id()) not_shared.insert(*id);
    }
    if (std::ranges::any_of(groups, [&](std::size_t group) { return chains.contains(group); }) ||
        any_referenced(tree, not_shared)) {
        return;
    }
    const Parents shared = std::make_shared<const std::vector<std::size_t>>(std::move(parents));
    for (const std::size_t parent : *shared) together_[parent] = shared;
}

// librsvg's ink rectangle leaves filter effects out and, for shapes without area, reaches
// out to the origin; so it is checked against the pixels the group really paints, found
// by a probe render around it.
std::optional<CanvasBox> RenderTree::Impl::layer_box(std::size_t group) const {
    auto cached = layer_boxes_.find(group);
    if (cached == layer_boxes_.end()) cached = layer_boxes_.emplace(group, measure_layer_box(group)).first;
    return cached->second;
}

std::optional<CanvasBox> RenderTree::Impl::measure_layer_box(std::size_t group) const {
    const std::string id = renderer_id(group);
    const rsvg::Document* document = isolated_document(group);
    if (document == nullptr) return std::nullopt;
    const auto geometry = document->geometry(id);
    if (!geometry) return std::nullopt;

    std::optional<Box> ink;
    if (!geometry->ink.is_zero() && is_finite(geometry->ink)) ink = to_box(geometry->ink);
    Box seed{0.0, 0.0, size().width, size().height};
    if (ink) seed = *ink;
    if (!geometry->logical.is_zero() && is_finite(geometry->logical))
        seed = ink ? unite(seed, to_box(geometry->logical)) : to_box(geometry->logical);

    bool has_paint = false;
    bool at_border = false;
    Box painted{0.0, 0.0, 0.0, 0.0};
    double probe_pixel = 0.0;
    for (int round = 0; round < probe_rounds; ++round) {
        const double margin = std::max({seed.width(), seed.height(), 1.0}) * 0.5;
        const Box region{seed.left - margin, seed.top - margin, seed.right + margin, seed.bottom + margin};
        const double scale = probe_pixels / std::max(region.width(), region.height());
        if (!std::isfinite(scale) || !std::isfinite(region.left) || !std::isfinite(region.top) || !(scale > 0.0)) {
            break;
        }
        const auto width = saturate_cast<std::uint32_t>(std::ceil(region.width() * scale));
        const auto height = saturate_cast<std::uint32_t>(std::ceil(region.height() * scale));
        auto surface = rsvg::Surface::create(std::max(width, 1u), std::max(height, 1u));
        if (!surface) break;
        if (!document->render_element(id, *surface, rsvg::Placement{scale, region.left, region.top})) break;

        const auto pixels = surface->painted_box();
        has_paint = pixels.has_value();
        if (!has_paint) break;
        probe_pixel = 1.0 / scale;
        painted = Box{region.left + pixels->left / scale, region.top + pixels->top / scale,
                      region.left + pixels->right / scale, region.top + pixels->bottom / scale};
        at_border = pixels->left == 0 || pixels->top == 0 || pixels->right == surface->width() ||
                    pixels->bottom == surface->height();
        if (!at_border) break;
        seed = region;
    }

    if (!has_paint) {
        // Nothing showed at the probe's resolution. Shapes too thin for it keep their ink
        // rectangle; a group that paints nothing at all (no fill or stroke, opacity 0) has
        // no box.
        if (!ink || !paints_within(*document, id, *ink)) return std::nullopt;
        return to_canvas_box(*ink);
    }
    // Each side is the ink rectangle's, unless the paint reaches further out (filters), or
    // the side lies at 0 where the paint does not come near (librsvg counts the origin in
    // for shapes without area). The probe's sides are then taken a probe pixel wider.
    const double slack = probe_pixel;
    const auto side = [&](double probe, double exact, double outward) {
        const double widened = probe + outward * slack;
        if (!ink) return widened;
        if ((probe - exact) * outward > slack)
            return at_border ? (outward < 0 ? std::min(widened, exact) : std::max(widened, exact)) : widened;
        if (exact == 0.0 && std::abs(probe - exact) > slack) return widened;
        return exact;
    };
    const Box exact = ink ? *ink : painted;
    return to_canvas_box(Box{side(painted.left, exact.left, -1.0), side(painted.top, exact.top, -1.0),
                             side(painted.right, exact.right, 1.0), side(painted.bottom, exact.bottom, 1.0)});
}

RenderTree::RenderTree(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RenderTree::RenderTree(RenderTree&&) noexcept = default;
RenderTree& RenderTree::operator=(RenderTree&&) noexcept = default;
RenderTree::~RenderTree() = default;

CanvasSize RenderTree::size() const { return impl_->size(); }
const xml::Document& RenderTree::document() const { return impl_->document(); }

bool RenderTree::contains(std::string_view id) const {
    std::lock_guard lock(impl_->mutex());
    return impl_->contains(id);
}

std::optional<CanvasBox> RenderTree::bounding_box(std::string_view id) const {
    std::lock_guard lock(impl_->mutex());
    const auto geometry = impl_->base().geometry(impl_->renderer_id(id));
    if (!geometry || geometry->logical.is_zero()) return std::nullopt;
    return to_canvas_box(to_box(geometry->logical));
}

std::size_t RenderTree::cached_documents() const {
    std::lock_guard lock(impl_->mutex());
    return impl_->cached_documents();
}

void RenderTree::isolate_together(const std::vector<std::string>& ids) const {
    std::lock_guard lock(impl_->mutex());
    std::vector<std::size_t> groups;
    for (const std::string& id : ids) {
        const auto element = impl_->find_rendered_element(id);
        if (element && impl_->is_group(*element)) groups.push_back(*element);
    }
    impl_->isolate_together(groups);
}

std::optional<CanvasBox> RenderTree::layer_box(std::string_view id) const {
    std::lock_guard lock(impl_->mutex());
    const auto element = impl_->find_rendered_element(id);
    if (!element || !impl_->is_group(*element)) return std::nullopt;
    return impl_->layer_box(*element);
}

Result<RenderTree> parse_svg_tree(std::string_view svg_text) {
    auto document = xml::read(svg_text);
    QV_TRY(document);
    return parse_svg_tree(svg_text, std::make_shared<const ParsedSvg>(std::move(document).value()));
}

namespace {

// Groups that paint nothing however they are drawn: a group with nothing in it but such
// groups, that sets no opacity, clip path, mask or filter (a filter can paint on its own),
// whose id nothing refers to, and that no `switch` chooses among its children. A layer keeps
// every group of the face whatever shapes it holds, so most of a layer's groups are of this
// kind; the renderer spends time on each group it reads and draws, also an empty one.
// None where a style sheet could style them.
std::vector<svg_edit::Edit> idle_group_cuts(std::string_view source, const xml::Document& document) {
    std::vector<svg_edit::Edit> cuts;
    if (has_style_sheets(source, document)) return cuts;
    std::unordered_set<std::string_view> referenced;
    find_referenced_id(document, [&](std::string_view id) {
        referenced.insert(id);
        return false;
    });
    const std::size_t count = document.elements.size();
    std::vector<bool> idle(count, false);
    for (std::size_t index = count; index-- > 1;) {  // children before their parents; never the root
        const xml::Element& element = document.elements[index];
        if (element.local_name != "g" || element.namespace_uri != xml::svg_namespace || element.from_entity ||
            carries_group_effects(element)) {
            continue;
        }
        if (const auto id = element.id(); id && referenced.contains(*id)) continue;
        if (document.elements[element.parent].local_name == "switch") continue;
        idle[index] = std::ranges::all_of(element.children, [&](std::size_t child) { return idle[child]; });
    }
    for (std::size_t index = 1; index < count; ++index) {
        if (idle[index] && !idle[document.elements[index].parent]) {
            cuts.push_back(svg_edit::Edit{document.elements[index].range, {}});
        }
    }
    return cuts;
}

Result<RenderTree> parse_tree(std::string_view svg_text, SharedSvg svg, bool drawing_only) {
    if (svg_text.find("<text") != std::string_view::npos || svg_text.find("<tspan") != std::string_view::npos) {
        system_font_database();
    }
    Result<void> images = check_embedded_images(svg->document());
    QV_TRY(images);
    std::vector<svg_edit::Edit> edits = renderer_edits(svg->document());
    if (drawing_only) {
        std::vector<svg_edit::Edit> cuts = idle_group_cuts(svg_text, svg->document());
        edits.insert(edits.end(), std::make_move_iterator(cuts.begin()), std::make_move_iterator(cuts.end()));
    }
    auto base = rsvg::Document::load(svg_edit::apply_edits(svg_text, edits));
    QV_TRY(base);
    return RenderTree(std::make_unique<RenderTree::Impl>(std::string(svg_text), std::move(svg), std::move(edits),
                                                         std::move(base).value()));
}

}  // namespace

Result<RenderTree> parse_svg_tree(std::string_view svg_text, SharedSvg svg) {
    return parse_tree(svg_text, std::move(svg), false);
}

Result<RenderTree> parse_drawing_tree(std::string_view svg_text) {
    auto document = xml::read(svg_text);
    QV_TRY(document);
    return parse_tree(svg_text, std::make_shared<const ParsedSvg>(std::move(document).value()), true);
}

}  // namespace quarvelin
