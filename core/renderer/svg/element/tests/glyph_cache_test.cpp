/*
 * Covers the two stores of GlyphSetCache: images that are taken out once, and glyph sets built
 * once per prefix. Also covers the set lock being poisoned after a builder throws, and
 * collect_glyph_jobs, which lists every frame of each glyph prefix the elements use.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "quarvelin/renderer/svg/element/element_renderer.hpp"
#include "quarvelin/renderer/svg/element/glyph.hpp"
#include "test_elements.hpp"

namespace quarvelin {
namespace {

using element_test::glyph_element;
using element_test::sprite_element;

// A transparent picture one row high, width * 4 bytes, so cached images can be told apart by
// width.
GlyphImage image_of_width(std::uint32_t width) {
    GlyphImage image;
    image.image.width = width;
    image.image.height = 1;
    image.image.pixels.assign(std::size_t{width} * 4, 0);
    return image;
}

TEST(GlyphSetCache, ImagesAreTakenOnce) {
    GlyphSetCache cache;
    ASSERT_TRUE(cache.insert_glyph_image("d", 0, image_of_width(3)));
    // The same prefix and index replace the earlier image, so the count stays at two.
    ASSERT_TRUE(cache.insert_glyph_image("d", 0, image_of_width(5)));  // replaces
    ASSERT_TRUE(cache.insert_glyph_image("e", 0, image_of_width(7)));
    EXPECT_EQ(cache.glyph_image_count(), 2u);
    const auto taken = take_glyph_image(cache, "d", 0);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->image.width, 5u);
    // Taking removes the image, so a second take of d 0 finds nothing, and so does an index that
    // was never inserted.
    EXPECT_FALSE(take_glyph_image(cache, "d", 0));
    EXPECT_FALSE(take_glyph_image(cache, "d", 1));
    EXPECT_EQ(cache.glyph_image_count(), 1u);
}

TEST(GlyphSetCache, BuildsEachSetOnceAndKeepsOnlySuccesses) {
    GlyphSetCache cache;
    int builds = 0;
    const auto failing = [&]() -> Result<std::shared_ptr<const GlyphSet>> {
        ++builds;
        return fail("frame d_1 is missing");
    };
    auto first = cache.find_or_build_set("d", failing);
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error(), "frame d_1 is missing");
    EXPECT_EQ(cache.glyph_set_count(), 0u);
    // A failed build leaves nothing behind: the next one tries again.
    EXPECT_FALSE(cache.find_or_build_set("d", failing));
    EXPECT_EQ(builds, 2);
}

TEST(GlyphSetCache, AHolderThatThrowsPoisonsTheLock) {
    GlyphSetCache cache;
    // An exception from the builder leaves the set lock poisoned and passes on to the caller.
    EXPECT_THROW((void)cache.find_or_build_set(
                     "d", []() -> Result<std::shared_ptr<const GlyphSet>> { throw std::runtime_error("boom"); }),
                 std::runtime_error);
    int builds = 0;
    // Once the lock is poisoned, a lookup of any prefix fails at once without running its builder.
    auto after = cache.find_or_build_set("e", [&]() -> Result<std::shared_ptr<const GlyphSet>> {
        ++builds;
        return fail("unused");
    });
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error(), "Glyph set cache is poisoned");
    EXPECT_EQ(builds, 0);
    // The image lock is a lock of its own: it still works.
    EXPECT_TRUE(cache.insert_glyph_image("d", 0, image_of_width(1)));
}

// Prefix d has frames 0 to 2, and s has frames 0 and 1.
constexpr std::string_view kDigits = R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="20">
  <g id="d_0"><rect width="5" height="10"/></g><g id="d_1"><rect width="5" height="10"/></g>
  <g id="d_2"><rect width="5" height="10"/></g>
  <g id="s_0"><rect width="5" height="10"/></g><g id="s_1"><rect width="5" height="10"/></g>
</svg>)";

TEST(CollectGlyphJobs, EachPrefixOnceInOrderOfFirstUse) {
    // d is first used by h1 and s comes after it, so d's three frames come before s's two. Later
    // uses of d add nothing.
    const std::vector<ClockElement> elements{
        glyph_element("h1", "1", "d", Point{10, 10}), sprite_element("sprite", "0", "s"),
        glyph_element("h2", "2", "d", Point{20, 10}), glyph_element("sec", "0", "s", Point{30, 10}),
        glyph_element("m1", "3", "d", Point{40, 10})};
    auto jobs = collect_glyph_jobs(kDigits, elements);
    ASSERT_TRUE(jobs) << jobs.error();
    const std::vector<GlyphJob> expected{{"d", 0}, {"d", 1}, {"d", 2}, {"s", 0}, {"s", 1}};
    EXPECT_EQ(*jobs, expected);

    // A deque of the same elements gives the same jobs, so the scan is not tied to std::vector.
    const std::deque<ClockElement> queued(elements.begin(), elements.end());
    auto from_queue = collect_glyph_jobs(kDigits, queued);
    ASSERT_TRUE(from_queue);
    EXPECT_EQ(*from_queue, expected);
}

TEST(CollectGlyphJobs, AMissingFrameFailsTheScan) {
    const std::vector<ClockElement> elements{glyph_element("x", "1", "missing", Point{1, 1})};
    auto jobs = collect_glyph_jobs(kDigits, elements);
    ASSERT_FALSE(jobs);
    // The scan passes on find_frames' message for the missing prefix.
    EXPECT_EQ(jobs.error(), "no frames missing_0, missing_1 and on in the drawing");
    // No elements give an empty job list.
    EXPECT_TRUE(collect_glyph_jobs(kDigits, std::vector<ClockElement>{})->empty());
}

}  // namespace
}  // namespace quarvelin
