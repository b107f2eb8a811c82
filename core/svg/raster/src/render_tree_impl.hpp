// Inside a render tree: the source text with its XML tree, the renderer's document of the
// text without `metadata`, and documents in which one group can be drawn alone.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvelin/svg/drawing.hpp"
#include "quarvelin/svg/raster.hpp"
#include "quarvelin/svg/text_edit.hpp"
#include "quarvelin/svg/xml.hpp"
#include "rsvg_document.hpp"

namespace quarvelin {

// Whether a style sheet (a `style` element, or an xml-stylesheet instruction) may style
// the document.
bool has_style_sheets(std::string_view source, const xml::Document& document);

// A render tree only for drawing the whole document (no group is looked up or drawn alone
// in it): groups that cannot paint anything are left out of the renderer's document.
Result<RenderTree> parse_drawing_tree(std::string_view svg_text);

// How many documents for drawing groups alone a render tree keeps (see isolated_document).
inline constexpr std::size_t isolated_cache_size = 8;

class RenderTree::Impl {
public:
    // `renderer_edits` turn the source into the text the renderer reads (the cut of
    // `metadata` and the stand-in ids); `base` is that text loaded.
    Impl(std::string source, SharedSvg svg, std::vector<svg_edit::Edit> renderer_edits, rsvg::Document base);

    CanvasSize size() const { return base_.size(); }
    const rsvg::Document& base() const { return base_; }
    const xml::Document& document() const { return svg_->document(); }
    bool contains(std::string_view id) const;
    // The element the renderer finds for the id: the first one outside `metadata`.
    std::optional<std::size_t> find_element(std::string_view id) const;
    // find_element, when the renderer's document also has the element.
    std::optional<std::size_t> find_rendered_element(std::string_view id) const;
    bool is_group(std::size_t element) const;
    // The id under which the renderer's documents know the element the id names.
    std::string renderer_id(std::string_view id) const;
    std::string renderer_id(std::size_t element) const;
    // A document in which the group's ancestors keep only their transforms. When none of
    // them carries anything to take away (and no style sheet could), that is the base
    // document itself. Otherwise one is made per parent, or one for all the parents of a
    // set of groups given to isolate_together, and the last few used are kept
    // (isolated_cache_size): each is a whole document of the renderer. The pointer is good
    // until the next call. Callers hold the lock, also for layer_box (measured once).
    const rsvg::Document* isolated_document(std::size_t group) const;
    // The groups will be drawn alone: one document serves them all when drawing each from it
    // gives the same pixels as drawing it from its own.
    void isolate_together(const std::vector<std::size_t>& groups) const;
    std::optional<CanvasBox> layer_box(std::size_t group) const;
    std::size_t cached_documents() const { return isolated_.size(); }

    std::mutex& mutex() const { return mutex_; }

private:
    std::optional<CanvasBox> measure_layer_box(std::size_t group) const;
    // Whether making the ancestors from `element` up neutral changes anything.
    bool needs_neutralising(std::size_t element) const;

    using Parents = std::shared_ptr<const std::vector<std::size_t>>;  // sorted
    struct Isolated {
        Parents parents;  // whose ancestors are neutral in it
        std::optional<rsvg::Document> document;
        std::uint64_t last_use = 0;
    };

    std::string source_;
    SharedSvg svg_;
    std::vector<svg_edit::Edit> renderer_edits_;
    rsvg::Document base_;
    mutable std::mutex mutex_;
    mutable std::vector<Isolated> isolated_;
    mutable std::uint64_t uses_ = 0;
    mutable std::map<std::size_t, std::optional<CanvasBox>> layer_boxes_;
    // Parents isolated together (isolate_together), each with the whole set.
    mutable std::map<std::size_t, Parents> together_;
    bool has_style_sheets_ = false;
};

}  // namespace quarvelin
