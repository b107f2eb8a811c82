// The glyph frames of one preparation: the frames of each glyph set are cut out of the
// drawing once (one job per frame, one job per preparation step), then the first glyph
// renderer of a prefix turns them into a GlyphSet that every later renderer of that prefix
// shares.
//
// Threads: a cache belongs to one preparation and is used by its worker. Its two maps have a
// lock each; the set lock is always taken before the image lock. A lock whose holder failed
// with an exception is poisoned: what needs it fails with "Glyph set cache is poisoned" (a
// poisoned image lock reads as holding nothing).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvelin/metadata/clock_metadata.hpp"
#include "quarvelin/renderer/svg/element/interface.hpp"
#include "quarvelin/support/result.hpp"
#include "quarvelin/svg/raster.hpp"

namespace quarvelin {

// The cut-out frames of one prefix with their textures (glyph.hpp).
class GlyphSet;

// One frame to cut out: the group "{prefix}_{frame}".
struct GlyphJob {
    std::string prefix;
    std::uint32_t frame = 0;
    friend bool operator==(const GlyphJob&, const GlyphJob&) = default;
};

class GlyphSetCache {
public:
    GlyphSetCache();
    ~GlyphSetCache();
    GlyphSetCache(const GlyphSetCache&) = delete;
    GlyphSetCache& operator=(const GlyphSetCache&) = delete;

    // Stores a cut-out frame, replacing an older one. Fails when the image lock is poisoned.
    Result<void> insert_glyph_image(std::string_view prefix, std::uint32_t frame, GlyphImage image);
    // Removes and returns a cut-out frame; none when absent or when the image lock is
    // poisoned.
    std::optional<GlyphImage> take_glyph_image(std::string_view prefix, std::uint32_t frame);

    // The set of the prefix: the stored one, or the one `build` makes (stored when it
    // succeeds). The set lock is held while `build` runs; `build` may take glyph images.
    using BuildGlyphSet = std::function<Result<std::shared_ptr<const GlyphSet>>()>;
    Result<std::shared_ptr<const GlyphSet>> find_or_build_set(std::string_view prefix, const BuildGlyphSet& build);

    std::size_t glyph_image_count() const;
    std::size_t glyph_set_count() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The same as GlyphSetCache::take_glyph_image.
std::optional<GlyphImage> take_glyph_image(GlyphSetCache& cache, std::string_view prefix, std::uint32_t frame);

// The frames to cut out for the glyph sprites among the elements: each prefix once, in order
// of first appearance, with frames 0 .. count - 1 as find_frames gives them. A find_frames
// error is returned.
Result<std::vector<GlyphJob>> collect_glyph_jobs(std::string_view svg_text, const std::vector<ClockElement>& elements);
Result<std::vector<GlyphJob>> collect_glyph_jobs(std::string_view svg_text, const std::deque<ClockElement>& elements);

// Cuts out one frame at the scale that fits the document into the box, and stores it in the
// context's cache. The rasteriser's error is returned.
Result<void> render_glyph_job(const PrepareContext& context, const GlyphJob& job);

}  // namespace quarvelin
