/*
 * A thread-safe cache for a glyph renderer, plus the helpers that fill it. It holds built glyph
 * sets keyed by prefix and rasterised glyph images keyed by (prefix, frame). Each map has its own
 * lock, and that lock is marked poisoned if an exception leaves a locked section, because the map
 * may then be half changed. The usual path is: collect_glyph_jobs lists one job per frame of each
 * distinct sprite prefix, render_glyph_job rasterises a job and inserts its image, and
 * take_glyph_image later removes that image. find_or_build_set returns the set already stored for
 * a prefix, or builds and stores one under the sets lock.
 */
#include "quarvelin/renderer/svg/element/glyph_cache.hpp"

#include <fmt/format.h>

#include <exception>
#include <map>
#include <mutex>
#include <utility>

#include "quarvelin/renderer/svg/element/element_renderer.hpp"
#include "quarvelin/renderer/svg/element/glyph.hpp"

namespace quarvelin {

namespace {

constexpr std::string_view kPoisoned = "Glyph set cache is poisoned";

// A lock that remembers when a holder left it by an exception: what it guards may be half
// changed, so later holders are told.
struct PoisonableLock {
    // Held only through PoisonGuard by the mutating methods; the count getters lock it directly.
    std::mutex mutex;
    // Once set, nothing in this file clears it, so every later guarded call on this lock reports
    // failure.
    bool poisoned = false;
};

class PoisonGuard {
public:
    // Records how many exceptions are in flight now, so a guard created during unwinding poisons
    // the lock only if a further exception leaves its scope.
    explicit PoisonGuard(PoisonableLock& lock)
        : lock_(lock), guard_(lock.mutex), exceptions_(std::uncaught_exceptions()) {}
    // The body runs before guard_ is destroyed, so the flag is set while the mutex is still held
    // and no other thread sees the data unflagged.
    ~PoisonGuard() {
        if (std::uncaught_exceptions() > exceptions_) lock_.poisoned = true;
    }
    PoisonGuard(const PoisonGuard&) = delete;
    PoisonGuard& operator=(const PoisonGuard&) = delete;

    bool poisoned() const { return lock_.poisoned; }

private:
    PoisonableLock& lock_;
    std::lock_guard<std::mutex> guard_;
    int exceptions_;
};

// Prefixes are deduplicated in first-seen order, and each is then expanded to one job per frame.
// For example, prefix "d" with 3 frames gives ("d",0), ("d",1), ("d",2). The first find_frames
// failure aborts the whole list.
template <class Elements>
Result<std::vector<GlyphJob>> collect_jobs(std::string_view svg_text, const Elements& elements) {
    std::vector<std::string_view> prefixes;
    for (const ClockElement& element : elements) {
        const auto* sprite = std::get_if<Sprite>(&element.transform);
        // Skips elements that are not sprites or whose sprite has no glyphs.
        if (sprite == nullptr || !sprite->glyphs) continue;
        const std::string_view prefix = sprite->glyphs->prefix;
        if (std::find(prefixes.begin(), prefixes.end(), prefix) == prefixes.end()) prefixes.push_back(prefix);
    }
    std::vector<GlyphJob> jobs;
    for (const std::string_view prefix : prefixes) {
        auto count = find_frames(svg_text, prefix);
        QV_TRY(count);
        for (std::uint32_t frame = 0; frame < *count; ++frame) jobs.push_back(GlyphJob{std::string(prefix), frame});
    }
    return jobs;
}

}  // namespace

struct GlyphSetCache::State {
    // Always taken in this order: sets, then images.
    PoisonableLock sets_lock;
    // The transparent comparator std::less<> lets find take a string_view without building a
    // std::string.
    std::map<std::string, std::shared_ptr<const GlyphSet>, std::less<>> glyph_sets;
    PoisonableLock images_lock;
    std::map<std::pair<std::string, std::uint32_t>, GlyphImage> glyph_images;
};

GlyphSetCache::GlyphSetCache() : state_(std::make_unique<State>()) {}
GlyphSetCache::~GlyphSetCache() = default;

// A second insert for the same (prefix, frame) replaces the earlier image. A poisoned lock turns
// the insert into an error.
Result<void> GlyphSetCache::insert_glyph_image(std::string_view prefix, std::uint32_t frame, GlyphImage image) {
    PoisonGuard guard(state_->images_lock);
    if (guard.poisoned()) return fail(std::string(kPoisoned));
    state_->glyph_images.insert_or_assign(std::pair{std::string(prefix), frame}, std::move(image));
    return {};
}

// The image is moved out and erased, so it is handed out once: a second take for the same key
// returns nullopt. A poisoned lock also gives nullopt, so the caller cannot tell it from a missing
// key.
std::optional<GlyphImage> GlyphSetCache::take_glyph_image(std::string_view prefix, std::uint32_t frame) {
    PoisonGuard guard(state_->images_lock);
    if (guard.poisoned()) return std::nullopt;
    const auto found = state_->glyph_images.find(std::pair{std::string(prefix), frame});
    if (found == state_->glyph_images.end()) return std::nullopt;
    GlyphImage image = std::move(found->second);
    state_->glyph_images.erase(found);
    return image;
}

// build runs while sets_lock is held. Concurrent calls for any prefix therefore wait, and later
// calls reuse the stored set. build must not call find_or_build_set again, because std::mutex is
// not recursive. An error result stores nothing, so the next call builds again; a throw poisons
// the lock.
Result<std::shared_ptr<const GlyphSet>> GlyphSetCache::find_or_build_set(std::string_view prefix,
                                                                         const BuildGlyphSet& build) {
    PoisonGuard guard(state_->sets_lock);
    if (guard.poisoned()) return fail(std::string(kPoisoned));
    if (const auto found = state_->glyph_sets.find(prefix); found != state_->glyph_sets.end()) return found->second;
    auto built = build();
    QV_TRY(built);
    // The key was just found absent under the same lock, so emplace always inserts.
    state_->glyph_sets.emplace(std::string(prefix), *built);
    return std::move(built).value();
}

// Locks the mutex directly and ignores the poisoned flag, so it reports the size even after
// poisoning.
std::size_t GlyphSetCache::glyph_image_count() const {
    std::lock_guard lock(state_->images_lock.mutex);
    return state_->glyph_images.size();
}

std::size_t GlyphSetCache::glyph_set_count() const {
    std::lock_guard lock(state_->sets_lock.mutex);
    return state_->glyph_sets.size();
}

std::optional<GlyphImage> take_glyph_image(GlyphSetCache& cache, std::string_view prefix, std::uint32_t frame) {
    return cache.take_glyph_image(prefix, frame);
}

// This overload and the deque overload share collect_jobs, so both produce the same list for the
// same elements.
Result<std::vector<GlyphJob>> collect_glyph_jobs(std::string_view svg_text, const std::vector<ClockElement>& elements) {
    return collect_jobs(svg_text, elements);
}

Result<std::vector<GlyphJob>> collect_glyph_jobs(std::string_view svg_text, const std::deque<ClockElement>& elements) {
    return collect_jobs(svg_text, elements);
}

Result<void> render_glyph_job(const PrepareContext& context, const GlyphJob& job) {
    // The element id is prefix and frame joined by an underscore, e.g. prefix "digit", frame 7
    // gives "digit_7".
    const std::string id = fmt::format("{}_{}", job.prefix, job.frame);
    const float scale = glyph_scale(context.box_size, context.tree.size());
    auto image = rasterize_element_cropped(context.tree, id, scale);
    // A rasterising failure returns before anything is inserted, so the cache gains no image for
    // this job.
    QV_TRY(image);
    return context.glyph_cache.insert_glyph_image(job.prefix, job.frame, std::move(image).value());
}

}  // namespace quarvelin
