/*
 * Checks the SVG raster layer from parsed render tree to pixels: fitting a canvas into a box,
 * rasterising whole documents, drawing one group alone in place or cropped, measuring element
 * boxes, loading system fonts, and sizing faces. Most tests parse text or a fixture into a
 * RenderTree, then compare an in-place group drawing with the whole document rasterised by
 * `rasterize_svg`, which holds only when nothing else in the document paints. The caching tests
 * draw groups first and read `cached_documents()` afterwards, so the counts depend on which groups
 * were drawn before. The helpers read fixture files and the alpha byte of tightly packed RGBA
 * images.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "quarvelin/support/log.hpp"
#include "quarvelin/svg/canvas.hpp"
#include "quarvelin/svg/raster.hpp"

namespace quarvelin {
namespace {

// Reads the fixture as raw bytes from the source tree; a file that cannot be opened leaves the
// stream empty, so the result is an empty string rather than an error.
std::string fixture(std::string_view name) {
    std::ifstream file(std::string(QUARVELIN_SOURCE_DIR) + "/core/svg/raster/tests/fixtures/" + std::string(name),
                       std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// ADD_FAILURE records the parse error without stopping the test, so `value()` is still reached;
// the callers pass only text that is meant to parse.
RenderTree tree_of(std::string_view text) {
    auto tree = parse_svg_tree(text);
    if (!tree) ADD_FAILURE() << tree.error();
    return std::move(tree).value();
}

// Alpha is the fourth byte of each 4-byte pixel in row-major order: pixel (10, 10) of a 333-wide
// image starts at (10 * 333 + 10) * 4 = 13360, so its alpha is byte 13363. Widening y to size_t
// before the multiply keeps large images from overflowing 32-bit arithmetic.
std::uint8_t alpha_at(const RasterImage& image, std::uint32_t x, std::uint32_t y) {
    return image.pixels[(std::size_t{y} * image.width + x) * 4 + 3];
}

// Each expected size follows from one uniform scale, the smaller of box/width and box/height, with
// the result truncated: 400 x 200 in 333 x 333 gives scale 0.8325 and 200 * 0.8325 = 166.5, hence
// 166. Sides of 1e-45 are float denormals, so box/side overflows to infinity and the result must
// be held to the box.
TEST(Fitting, ScalesInThirtyTwoBitFloats) {
    struct Case {
        CanvasSize size;
        std::uint32_t box_width, box_height;
        PixelSize expected;
    };
    const Case cases[] = {
        {{400, 200}, 1000, 1000, {1000, 500}},
        {{400, 200}, 333, 333, {333, 166}},  // 332 x 166 when computed in doubles
        {{200, 400}, 1000, 300, {150, 300}},
        {{1000, 1}, 10, 10, {10, 0}},
        {{1, 1}, 0, 50, {0, 0}},
        // A side so thin that the scale overflows: never larger than the box.
        {{1e-45f, 1e-45f}, 1920, 1080, {1920, 1080}},
        {{1e-45f, 100}, 1920, 1080, {0, 1080}},
        {{1e-45f, 1e-44f}, 1920, 1080, {1920, 1080}},
    };
    // The streamed message names the failing case, since the table gives no other way to tell
    // which row broke.
    for (const Case& c : cases) {
        EXPECT_EQ(fit_size(c.size, c.box_width, c.box_height), c.expected)
            << c.size.width << "x" << c.size.height << " in " << c.box_width << "x" << c.box_height;
    }
}

// An absolute width and height win over the viewBox; percentages fall back to the viewBox size (30
// x 20, not its 5 5 offset); physical units are converted at 96 DPI, so 25.4mm and 1in are both 96
// pixels.
TEST(RenderTreeSize, IntrinsicSizeOrViewBox) {
    struct Case {
        std::string root;
        CanvasSize expected;
    };
    const Case cases[] = {
        {"width=\"400\" height=\"200\" viewBox=\"0 0 10 10\"", {400, 200}},
        {"viewBox=\"0 0 640 480\"", {640, 480}},
        {"width=\"100%\" height=\"50%\" viewBox=\"5 5 30 20\"", {30, 20}},
        {"width=\"25.4mm\" height=\"1in\"", {96, 96}},
    };
    for (const Case& c : cases) {
        auto tree = parse_svg_tree("<svg xmlns=\"http://www.w3.org/2000/svg\" " + c.root + "/>");
        ASSERT_TRUE(tree) << c.root << ": " << tree.error();
        EXPECT_FLOAT_EQ(tree->size().width, c.expected.width) << c.root;
        EXPECT_FLOAT_EQ(tree->size().height, c.expected.height) << c.root;
    }
    // A root without any size, malformed XML and a zero side must be refused by both the parser
    // and the one-call rasteriser, so neither path can make an image out of them.
    for (const char* bad : {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "<svg><g></svg>",
                            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"0\" height=\"5\"/>"}) {
        EXPECT_FALSE(parse_svg_tree(bad)) << bad;
        EXPECT_FALSE(rasterize_svg(bad, 10, 10)) << bad;
    }
}

// The 400 x 200 document fitted to 333 x 333 becomes 333 x 166, and the red square fills its left
// half, so x = 300 lies in the transparent right half.
TEST(RasterizeSvg, FitsTheDocumentAndNeverMakesAnEmptySide) {
    const std::string text =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"200\">"
        "<rect width=\"200\" height=\"200\" fill=\"#ff0000\"/></svg>";
    auto image = rasterize_svg(text, 333, 333);
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->width, 333u);
    EXPECT_EQ(image->height, 166u);
    ASSERT_EQ(image->pixels.size(), 333u * 166u * 4u);
    const std::uint8_t* red = &image->pixels[(10u * 333u + 10u) * 4u];
    // Fully opaque red reads 255, 0, 0, 255 because premultiplying by alpha 255 leaves the colour
    // unchanged.
    EXPECT_EQ((std::vector<int>{red[0], red[1], red[2], red[3]}), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(alpha_at(*image, 300, 100), 0) << "the right half is transparent";

    // 400 x 1 fitted into 10 x 10 is 10 x 0 pixels: the image gets one row.
    auto thin = rasterize_svg("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"1\"/>", 10, 10);
    ASSERT_TRUE(thin) << thin.error();
    EXPECT_EQ(thin->width, 10u);
    EXPECT_EQ(thin->height, 1u);

    // A zero box still yields a 1 x 1 fully transparent image rather than an error or an empty
    // buffer.
    auto none = rasterize_svg(text, 0, 0);
    ASSERT_TRUE(none) << none.error();
    EXPECT_EQ(none->width, 1u);
    EXPECT_EQ(none->height, 1u);
    EXPECT_EQ(none->pixels, (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

// The odd box size of 203 forces a non-integer scale, so matching pixels show that the group alone
// goes through the same ancestor transforms and scale as the whole document. The lookup must get
// past the metadata item that shares the id.
TEST(RasterizeElement, InPlaceLandsWhereTheWholeDocumentDrawsIt) {
    // Only the group is visible, under transforms of its ancestors; a metadata item with
    // the same id comes first.
    const std::string text =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 50 40\">"
        "<metadata><item id=\"hand\"/></metadata>"
        "<g transform=\"translate(5 3)\"><g transform=\"rotate(30 20 20) scale(1.5)\">"
        "<g id=\"hand\"><path d=\"M2 2 L20 5 L8 18 Z\" fill=\"#204080\" stroke=\"#ff8000\"/></g>"
        "</g></g></svg>";
    auto whole = rasterize_svg(text, 203, 203);
    ASSERT_TRUE(whole) << whole.error();
    const RenderTree tree = tree_of(text);
    auto alone = rasterize_element_in_place(tree, "hand", 203, 203);
    ASSERT_TRUE(alone) << alone.error();
    EXPECT_EQ(alone->width, whole->width);
    EXPECT_EQ(alone->height, whole->height);
    EXPECT_EQ(alone->pixels, whole->pixels);
    // A non-empty ink box keeps the pixel comparison above from passing on two blank images.
    EXPECT_TRUE(ink_pixel_box(*alone));
}

// Ids holding '#' must be taken whole: a group with id "1" exists, and the circle's id is written
// with a character reference, yet both lookups use the plain "pivot#1".
TEST(RasterizeElement, IdsHoldingAHashAreFound) {
    const std::string text =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 40 40\">"
        "<metadata><item id=\"hand#1\"/></metadata><g id=\"1\"/>"
        "<g transform=\"translate(4 2)\"><g id=\"hand#1\"><rect x=\"5\" y=\"5\" width=\"10\" height=\"10\"/>"
        "<circle id=\"pivot&#35;1\" cx=\"10\" cy=\"10\" r=\"2\" fill=\"#fff\"/></g></g></svg>";
    const RenderTree tree = tree_of(text);
    EXPECT_TRUE(tree.contains("hand#1"));
    EXPECT_FALSE(tree.contains("hand#2"));
    const auto box = tree.layer_box("hand#1");
    ASSERT_TRUE(box);
    // The layer box is in canvas units with ancestor transforms applied: rect x 5 plus translate 4
    // gives left 9, and 5 + 10 + 2 gives bottom 17.
    EXPECT_NEAR(box->left, 9.0f, 0.5f);
    EXPECT_NEAR(box->bottom, 17.0f, 0.5f);
    const auto pivot = tree.bounding_box("pivot#1");
    ASSERT_TRUE(pivot);
    // The circle's left is cx 10 minus r 2 plus translate 4, so 12.
    EXPECT_FLOAT_EQ(pivot->left, 12.0f);

    auto whole = rasterize_svg(text, 40, 40);
    auto alone = rasterize_element_in_place(tree, "hand#1", 40, 40);
    ASSERT_TRUE(whole && alone) << (alone ? "" : alone.error());
    EXPECT_EQ(alone->pixels, whole->pixels);
    auto glyph = rasterize_element_cropped(tree, "hand#1", 1.0f);
    ASSERT_TRUE(glyph) << glyph.error();
    // At scale 1 the cropped image is exactly the 10-unit width of the rect.
    EXPECT_EQ(glyph->image.width, 10u);
    EXPECT_EQ(rasterize_element_in_place(tree, "hand#2", 40, 40).error(), "Element 'hand#2' not found in SVG");
    EXPECT_EQ(rasterize_element_in_place(tree, "pivot#1", 40, 40).error(), "Element 'pivot#1' must be a group <g>");
}

// An in-place drawing keeps only the transforms of its ancestors, so the hand is fully opaque at
// (45, 45) while the whole document dims it there with the ancestor's opacity.
TEST(RasterizeElement, AncestorsKeepOnlyTheirTransforms) {
    const std::string text = fixture("hands.svg");
    const RenderTree tree = tree_of(text);
    auto whole = rasterize_svg(text, 100, 100);
    ASSERT_TRUE(whole) << whole.error();

    // The hand: rect (20,10)-(30,40) rotated 90 degrees about (30,30), moved by (10,20):
    // its middle (25,25) lands at (35,25) + (10,20).
    auto hand = rasterize_element_in_place(tree, "hand", 100, 100);
    ASSERT_TRUE(hand) << hand.error();
    EXPECT_EQ(alpha_at(*hand, 45, 45), 255) << "neither the ancestor's opacity nor its blur";
    EXPECT_LT(alpha_at(*whole, 45, 45), 200) << "in the document, the opacity applies";

    // The masked group shows at (80, 80) when drawn alone, while the same pixel is empty in the
    // whole document, so the ancestor's mask is dropped too.
    auto masked = rasterize_element_in_place(tree, "masked", 100, 100);
    ASSERT_TRUE(masked) << masked.error();
    EXPECT_EQ(alpha_at(*masked, 80, 80), 255) << "an ancestor's mask does not hide the group";
    EXPECT_EQ(alpha_at(*whole, 80, 80), 0);
}

// The layer box must cover a filter's spread, not just the shape, or cropping would cut the blur.
TEST(RasterizeElement, LayerBoxHoldsFiltersAndZeroAreaShapes) {
    const RenderTree tree = tree_of(fixture("hands.svg"));
    const auto blurred = tree.layer_box("blurred");
    ASSERT_TRUE(blurred);
    // The rect is (40,60)-(60,80); a blur of deviation 2 spreads several units further.
    EXPECT_LT(blurred->left, 36.0f);
    EXPECT_LT(blurred->top, 56.0f);
    EXPECT_GT(blurred->right, 64.0f);
    EXPECT_GT(blurred->bottom, 84.0f);

    auto glyph = rasterize_element_cropped(tree, "blurred", 4.0f);
    ASSERT_TRUE(glyph) << glyph.error();
    const RasterImage& image = glyph->image;
    // At scale 4 the first and last rows of the crop are nearly transparent in every column, so
    // the blur fades out inside the image instead of being clipped at its edge.
    for (std::uint32_t x = 0; x < image.width; ++x) {
        ASSERT_LT(alpha_at(image, x, 0), 4) << "the blur is not cut at the top, column " << x;
        ASSERT_LT(alpha_at(image, x, image.height - 1), 4) << "nor at the bottom, column " << x;
    }

    // A horizontal stroke of width 4 at y = 50 covers 48 to 52, and the box must hold it without
    // being widened out to the origin.
    const RenderTree line = tree_of(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 100\">"
        "<g id=\"line\"><path d=\"M60 50 H90\" stroke=\"#000\" stroke-width=\"4\"/></g></svg>");
    const auto box = line.layer_box("line");
    ASSERT_TRUE(box);
    EXPECT_LE(box->top, 48.0f);
    EXPECT_GE(box->bottom, 52.0f);
    EXPECT_LE(box->left, 60.0f);
    EXPECT_GE(box->right, 90.0f);
    EXPECT_GT(box->left, 55.0f) << "the box does not reach out to the origin";
    EXPECT_GT(box->top, 45.0f);
    auto line_glyph = rasterize_element_cropped(line, "line", 1.0f);
    ASSERT_TRUE(line_glyph) << line_glyph.error();
    // The line is 30 units long; allowing up to 34 pixels leaves room for the stroke but not for a
    // box reaching out to the origin.
    EXPECT_LE(line_glyph->image.width, 34u);
    EXPECT_NEAR(line_glyph->ink_box.top, 48.0f, 1.0f);
}

// Groups that paint no pixel (no fill, opacity 0, fill-opacity 0) have no layer box, and drawing
// them in place fails with the same "no visible area" message; a 0.01-wide hairline still counts
// as visible.
TEST(RasterizeElement, GroupsThatPaintNothingHaveNoBox) {
    const RenderTree tree = tree_of(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 100\">"
        "<g id=\"unfilled\"><rect x=\"10\" y=\"10\" width=\"10\" height=\"10\" fill=\"none\"/></g>"
        "<g id=\"invisible\" opacity=\"0\"><rect x=\"10\" y=\"10\" width=\"10\" height=\"10\"/></g>"
        "<g id=\"clear\"><circle cx=\"50\" cy=\"50\" r=\"9\" fill-opacity=\"0\"/></g>"
        "<g id=\"hairline\"><path d=\"M0 50 H100\" stroke=\"#000\" stroke-width=\"0.01\"/></g></svg>");
    struct Case {
        const char* id;
        bool has_box;
    };
    const Case cases[] = {{"unfilled", false}, {"invisible", false}, {"clear", false}, {"hairline", true}};
    for (const Case& c : cases) {
        EXPECT_EQ(tree.layer_box(c.id).has_value(), c.has_box) << c.id;
        auto in_place = rasterize_element_in_place(tree, c.id, 100, 100);
        EXPECT_EQ(in_place.has_value(), c.has_box) << c.id;
        if (!c.has_box) {
            EXPECT_EQ(in_place.error(), "Element '" + std::string(c.id) + "' has no visible area");
        }
    }
}

// Cropped size is the element's extent times the scale: a 10-unit glyph gives 25 pixels at 2.5 and
// 10 at 1. The origin is the canvas point of the image's top-left corner, the same for every
// scale.
TEST(RasterizeElement, CroppedSizesAndInkBox) {
    const RenderTree tree = tree_of(fixture("hands.svg"));
    struct Case {
        const char* id;
        float scale;
        std::uint32_t width, height;
    };
    const Case cases[] = {{"glyph", 2.5f, 25, 25}, {"wide-glyph", 2.5f, 26, 25}, {"glyph", 1.0f, 10, 10}};
    for (const Case& c : cases) {
        auto glyph = rasterize_element_cropped(tree, c.id, c.scale);
        ASSERT_TRUE(glyph) << c.id << ": " << glyph.error();
        EXPECT_EQ(glyph->image.width, c.width) << c.id;
        EXPECT_EQ(glyph->image.height, c.height) << c.id;
        EXPECT_FLOAT_EQ(glyph->origin.x, 5.0f);
        EXPECT_FLOAT_EQ(glyph->origin.y, 5.0f);
    }

    // A faint rect (alpha 10) stays in the image but out of the ink box.
    auto mixed = rasterize_element_cropped(tree, "mixed", 2.0f);
    ASSERT_TRUE(mixed) << mixed.error();
    EXPECT_EQ(mixed->image.width, 50u);
    EXPECT_FLOAT_EQ(mixed->origin.x, 70.0f);
    EXPECT_FLOAT_EQ(mixed->ink_box.left, 70.0f);
    EXPECT_FLOAT_EQ(mixed->ink_box.top, 30.0f);
    EXPECT_FLOAT_EQ(mixed->ink_box.right, 80.0f);
    EXPECT_FLOAT_EQ(mixed->ink_box.bottom, 40.0f);
    EXPECT_GT(alpha_at(mixed->image, 45, 10), 0);

    // A group whose pixels all stay below 16 has no visible area when cropped, but is
    // drawn in place.
    auto faint = rasterize_element_cropped(tree, "faint", 2.0f);
    ASSERT_FALSE(faint);
    EXPECT_EQ(faint.error(), "Element 'faint' has no visible area");
    auto faint_in_place = rasterize_element_in_place(tree, "faint", 100, 100);
    ASSERT_TRUE(faint_in_place) << faint_in_place.error();
    EXPECT_EQ(alpha_at(*faint_in_place, 75, 10), 10);
}

// Every refusal from the cropped path surfaces as one of three messages. At scale 820 the 10-unit
// glyph would be 8200 pixels, over the 8192 limit; 1e30 overflows; 0.01 shrinks the glyph to a
// tenth of a pixel.
TEST(RasterizeElement, Errors) {
    const RenderTree tree = tree_of(fixture("hands.svg"));
    struct Case {
        const char* id;
        float scale;
        const char* message;
    };
    const Case cases[] = {
        {"nowhere", 1.0f, "Element 'nowhere' not found in SVG"},
        {"nothing", 1.0f, "Element 'nothing' must be a group <g>"},
        {"needle", 1.0f, "Element 'needle' must be a group <g>"},
        {"empty", 1.0f, "Element 'empty' has no visible area"},
        // Images above 8192 pixels a side, or whose size overflows, are refused.
        {"glyph", 820.0f, "Element 'glyph' has no visible area"},
        {"glyph", 1e30f, "Element 'glyph' has no visible area"},
        {"glyph", 0.01f, "Element 'glyph' has no visible area"},
    };
    for (const Case& c : cases) {
        auto glyph = rasterize_element_cropped(tree, c.id, c.scale);
        ASSERT_FALSE(glyph) << c.id;
        EXPECT_EQ(glyph.error(), c.message);
    }
    EXPECT_EQ(rasterize_element_in_place(tree, "nowhere", 10, 10).error(), "Element 'nowhere' not found in SVG");
    EXPECT_EQ(rasterize_element_in_place(tree, "needle", 10, 10).error(), "Element 'needle' must be a group <g>");
    EXPECT_EQ(rasterize_element_in_place(tree, "empty", 10, 10).error(), "Element 'empty' has no visible area");
    // In place, a 100000 box is refused like an oversized crop, while a zero box gives the 1 x 1
    // image that `rasterize_svg` also gives.
    EXPECT_EQ(rasterize_element_in_place(tree, "glyph", 100000, 100000).error(), "Element 'glyph' has no visible area");
    auto empty_box = rasterize_element_in_place(tree, "glyph", 0, 0);
    ASSERT_TRUE(empty_box) << empty_box.error();
    EXPECT_EQ(empty_box->width, 1u);
    EXPECT_EQ(empty_box->height, 1u);
}

// Bounding boxes are in output pixels and leave the stroke out. The viewBox of 100 in 200 pixels
// doubles every coordinate, so the circle at cx 20 + translate 10 with r 5 spans 25 to 35 units,
// that is 50 to 70 pixels, despite its stroke of 4.
TEST(RenderTree, MarkerBoundingBoxes) {
    const RenderTree tree = tree_of(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"200\" viewBox=\"0 0 100 100\">"
        "<g transform=\"translate(10 0)\"><circle id=\"pivot\" cx=\"20\" cy=\"30\" r=\"5\" stroke=\"#000\" "
        "stroke-width=\"4\"/></g><g id=\"none\"/></svg>");
    const auto box = tree.bounding_box("pivot");
    ASSERT_TRUE(box);
    EXPECT_FLOAT_EQ(box->left, 50.0f);
    EXPECT_FLOAT_EQ(box->top, 50.0f);
    EXPECT_FLOAT_EQ(box->right, 70.0f);
    EXPECT_FLOAT_EQ(box->bottom, 70.0f);
    // An empty group exists (contains is true) but has no bounding box, while a missing id has
    // neither.
    EXPECT_FALSE(tree.bounding_box("none"));
    EXPECT_FALSE(tree.bounding_box("missing"));
    EXPECT_TRUE(tree.contains("none"));
    EXPECT_FALSE(tree.contains("missing"));
}

// The check runs in a child process so that font caches, which live as long as the process, start
// empty. The threadsafe style is needed because the child starts threads, and the child's verdict
// travels back only through its exit code, since expectations set inside the child are not
// reported to the parent.
TEST(SystemFonts, LoadedOnceAndOnlyForText) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string log_path = std::string(QUARVELIN_BINARY_DIR) + "/svg_fonts.log";
    EXPECT_EXIT(
        {
            log::configure("error,quarvelin_core::svg::raster=debug", "never", log_path);
            const std::string plain =
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"60\" height=\"20\"><rect width=\"5\" "
                "height=\"5\"/></svg>";
            const std::string text =
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"60\" height=\"20\">"
                "<text x=\"2\" y=\"16\" font-family=\"sans-serif\" font-size=\"16\">12:30</text></svg>";
            auto count_lines = [&] {
                // The log is reopened on each count so that lines appended since the last count
                // are seen.
                std::ifstream file(log_path);
                std::string line;
                int count = 0;
                while (std::getline(file, line)) count += line.find("Loaded system fonts: ") != std::string::npos;
                return count;
            };
            (void)rasterize_svg(plain, 60, 20);
            const int before = count_lines();
            std::vector<std::thread> threads;
            for (int i = 0; i < 4; ++i) threads.emplace_back([&] { (void)rasterize_svg(text, 60, 20); });
            for (std::thread& thread : threads) thread.join();
            auto image = rasterize_svg(text, 60, 20);
            const bool drawn = image && ink_pixel_box(*image).has_value();
            // _Exit: the font libraries keep caches for the life of the process.
            std::_Exit(before == 0 && count_lines() == 1 && drawn && system_font_database()->face_count() > 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // Back in the parent, the first log line must carry the debug level and target, which shows
    // the child's configuration wrote the font message in the expected format.
    std::ifstream file(log_path);
    std::string line;
    std::getline(file, line);
    EXPECT_NE(line.find("DEBUG quarvelin_core::svg::raster] Loaded system fonts: "), std::string::npos) << line;
    std::remove(log_path.c_str());
}

// Four threads rendering the same document at once must each match a single-threaded reference; a
// thread whose render fails leaves its image empty, so a failure shows up as a mismatch too.
TEST(RasterizeSvg, SeveralThreadsAtOnceGiveTheSameImage) {
    const std::string text = fixture("face.svg");
    auto reference = rasterize_svg(text, 200, 200);
    ASSERT_TRUE(reference) << reference.error();
    std::vector<RasterImage> images(4);
    std::vector<std::thread> threads;
    for (auto& image : images) {
        threads.emplace_back([&text, &image] {
            auto made = rasterize_svg(text, 200, 200);
            if (made) image = std::move(made).value();
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const RasterImage& image : images) EXPECT_EQ(image.pixels, reference->pixels);
}

// Each hand has a parent of its own whose opacity must be taken away, so each needs its own
// document; the cache holds at most 8 of them, and drawing all 12 hands fills it.
TEST(RenderTree, KeepsAFewDocumentsForDrawingGroupsAlone) {
    // Each hand in a wrapper group of its own: a document for each parent.
    std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 40 40\">";
    for (int i = 0; i < 12; ++i) {
        text += "<g opacity=\"0.5\"><g id=\"hand" + std::to_string(i) + "\"><rect x=\"" + std::to_string(i) +
                "\" width=\"2\" height=\"30\" fill=\"#204080\"/></g></g>";
    }
    text += "</svg>";
    const RenderTree tree = tree_of(text);
    auto first = rasterize_element_in_place(tree, "hand0", 40, 40);
    ASSERT_TRUE(first) << first.error();
    for (int i = 1; i < 12; ++i) {
        ASSERT_TRUE(rasterize_element_in_place(tree, "hand" + std::to_string(i), 40, 40)) << i;
        EXPECT_LE(tree.cached_documents(), 8u);
    }
    EXPECT_EQ(tree.cached_documents(), 8u);
    // Drawing hand0 again after eleven other hands may need its document made again, and it must
    // still give the first pixels; alpha 255 at (1, 10) inside the rect shows the wrapper's 0.5
    // opacity is gone.
    auto again = rasterize_element_in_place(tree, "hand0", 40, 40);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->pixels, first->pixels) << "a document made again draws the same";
    EXPECT_EQ(alpha_at(*again, 1, 10), 255) << "without the wrapper's opacity";
}

// A drawing of `count` frames frame_0, frame_1, ..., each in a wrapper group `wrapper` ("{}"
// is the frame's number), with `extra` after them.
std::string wrapped_frames(int count, std::string_view wrapper, std::string_view extra = "") {
    // Builds a drawing whose frames each sit inside one wrapper element; each frame closes with
    // two end tags, so the wrapper must open exactly one group.
    std::string text =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
        "viewBox=\"0 0 40 40\">";
    for (int i = 0; i < count; ++i) {
        const std::string number = std::to_string(i);
        std::string open(wrapper);
        // Only the first "{}" is replaced, so a wrapper naming the frame number twice would keep
        // the second placeholder.
        if (const auto at = open.find("{}"); at != std::string::npos) open.replace(at, 2, number);
        text += open + "<g id=\"frame_" + number + "\"><rect x=\"" + number +
                "\" width=\"2\" height=\"30\" fill=\"#204080\" opacity=\"0.5\"/></g></g>";
    }
    text += extra;
    text += "</svg>";
    return text;
}

// The ids follow the same frame_N pattern that `wrapped_frames` writes, so the two stay in step.
std::vector<std::string> frame_ids(int count) {
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i) ids.push_back("frame_" + std::to_string(i));
    return ids;
}

// Wrappers whose attributes cannot change how the frame paints need no extra document (0 cached),
// while any wrapper carrying opacity, filter, mask or clip-path, even with a value that has no
// effect, costs one document per parent, so 3 for 3 frames. The concatenated pixels of all three
// frames must match the first case every time.
TEST(RenderTree, DrawsAGroupAloneFromItsOwnDocumentWhenItsAncestorsCarryNothingToTakeAway) {
    // The same drawing with wrappers that carry nothing, and with wrappers whose opacity of
    // 1 changes nothing but must be taken away: the same pixels, without a document of
    // their own for the first.
    const struct {
        std::string wrapper;
        std::size_t documents;
    } cases[] = {
        {"<g transform=\"translate(1 2)\">", 0},
        {"<g transform=\"translate(1 2)\" class=\"x\" style=\"fill:red\">", 0},
        {"<g transform=\"translate(1 2)\" opacity=\"1\">", 3},
        {"<g transform=\"translate(1 2)\" style=\"OPACITY: 1\">", 3},
        {"<g transform=\"translate(1 2)\" filter=\"none\">", 3},
        {"<g transform=\"translate(1 2)\" mask=\"none\">", 3},
        {"<g transform=\"translate(1 2)\" clip-path=\"none\">", 3},
    };
    std::optional<std::vector<std::uint8_t>> reference;
    for (const auto& c : cases) {
        const RenderTree tree = tree_of(wrapped_frames(3, c.wrapper));
        std::vector<std::uint8_t> pixels;
        for (const std::string& id : frame_ids(3)) {
            auto image = rasterize_element_in_place(tree, id, 40, 40);
            ASSERT_TRUE(image) << c.wrapper << " " << image.error();
            pixels.insert(pixels.end(), image->pixels.begin(), image->pixels.end());
        }
        EXPECT_EQ(tree.cached_documents(), c.documents) << c.wrapper;
        if (!reference) reference = pixels;
        EXPECT_EQ(pixels, *reference) << c.wrapper;
    }
    // A style sheet could give any group an opacity: then every parent has its document.
    const RenderTree styled = tree_of(wrapped_frames(3, "<g>", "<style>g { opacity: 1 }</style>"));
    ASSERT_TRUE(rasterize_element_in_place(styled, "frame_0", 40, 40));
    EXPECT_EQ(styled.cached_documents(), 1u);
}

// Asking for frames to be isolated together lets one document serve many frames when neutralising
// all their parents at once draws the same as neutralising each alone; otherwise they fall back to
// per-frame documents under the cap of 8.
TEST(RenderTree, DrawsASetOfGroupsAloneFromOneDocumentWhereThatDrawsTheSame) {
    constexpr int count = 12;
    const struct {
        std::string text;
        std::size_t documents;  // kept after drawing every frame
    } cases[] = {
        // One document for all frames, although each has a see-through parent of its own.
        {wrapped_frames(count, "<g opacity=\"0.5\" id=\"w{}\">"), 1},
        // Parents nested in one another are neutral in one document too.
        {"<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 40 40\"><g opacity=\"0.5\">"
         "<g id=\"frame_0\"><rect width=\"9\" height=\"9\"/></g><g opacity=\"0.5\"><g id=\"frame_1\">"
         "<rect width=\"5\" height=\"5\"/></g></g></g></svg>",
         1},
        // A frame that refers to another frame's parent would lose that parent's opacity.
        {wrapped_frames(count, "<g opacity=\"0.5\" id=\"w{}\">", "<use xlink:href=\"#w3\" x=\"5\"/>"), 8},
        // A style sheet could see the neutral style.
        {wrapped_frames(count, "<g opacity=\"0.5\">", "<style>rect { fill: #802040 }</style>"), 8},
        // A frame holding another frame's parent would be neutral itself.
        {"<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 40 40\"><g opacity=\"0.5\">"
         "<g id=\"frame_0\" opacity=\"0.5\"><rect width=\"9\" height=\"9\"/><g opacity=\"0.5\">"
         "<g id=\"frame_1\"><rect width=\"5\" height=\"5\"/></g></g></g></g></svg>",
         2},
    };
    for (const auto& c : cases) {
        // Texts with no "frame_2" hold only two frames, so the loop asks for just those.
        const int frames = c.text.find("frame_2") == std::string::npos ? 2 : count;
        const RenderTree together = tree_of(c.text);
        together.isolate_together(frame_ids(frames));
        const RenderTree alone = tree_of(c.text);
        for (const std::string& id : frame_ids(frames)) {
            auto shared = rasterize_element_in_place(together, id, 40, 40);
            auto own = rasterize_element_in_place(alone, id, 40, 40);
            ASSERT_TRUE(shared && own) << c.text;
            EXPECT_EQ(shared->pixels, own->pixels) << id << " in " << c.text;
            EXPECT_TRUE(ink_pixel_box(*shared).has_value()) << id << " in " << c.text;
        }
        EXPECT_EQ(together.cached_documents(), c.documents) << c.text;
    }
}

// The embedded image is refused from the size its header declares, before any decoding, and
// parsing and one-call rasterising report the same message.
TEST(RenderTree, RefusesAnEmbeddedImageTooLargeBeforeDecodingIt) {
    // A PNG header that declares 20000 x 20000 pixels (the rest of the image is missing).
    const std::string text =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><image width=\"10\" height=\"10\" "
        "href=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAATiAAAE4gCAYAAAA=\"/></svg>";
    const std::string message =
        "Embedded image in <image> has 20000 x 20000 pixels, more than the 16777216 an image may have";
    auto tree = parse_svg_tree(text);
    ASSERT_FALSE(tree);
    EXPECT_EQ(tree.error(), message);
    auto image = rasterize_svg(text, 100, 100);
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error(), message);
}

// The face size is layer 0 fitted into the box, exactly as `fit_size` does; a layer that has no
// size gives 0 x 0.
TEST(FittedFaceSize, FitsLayerZeroIntoTheBox) {
    const LayerList layers{
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"200\"><rect width=\"10\" "
        "height=\"10\"/></svg>",
        std::nullopt};
    EXPECT_EQ(fitted_face_size(layers, 1000, 1000), (PixelSize{1000, 500}));
    EXPECT_EQ(fitted_face_size(layers, 333, 333), (PixelSize{333, 166}));
    EXPECT_EQ(fitted_face_size(LayerList{"<svg xmlns=\"http://www.w3.org/2000/svg\"/>"}, 10, 10), (PixelSize{0, 0}))
        << "a document without a size cannot be fitted";
}

// Empty groups may be left out of `rasterize_svg` only where they cannot paint, so each drawing is
// also drawn from its full tree onto a canvas with the identity transform and the two must match.
// A filter on an empty group can still flood pixels, and a switch picks its empty first child over
// the shape, so those groups must stay.
TEST(RasterizeSvg, GroupsWithNothingToPaintChangeNoPixel) {
    // Each drawing rasterised whole, beside the same drawing drawn from its full render tree:
    // groups that hold nothing are left out of the first only where they cannot paint.
    const std::string open =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
        "width=\"40\" height=\"40\">";
    const std::string shape = "<rect x=\"4\" y=\"4\" width=\"12\" height=\"12\" fill=\"#2050a0\"/>";
    const std::string flood =
        "<defs><filter id=\"flood\" filterUnits=\"userSpaceOnUse\" x=\"20\" y=\"20\" width=\"10\" "
        "height=\"10\"><feFlood flood-color=\"#a02050\"/></filter></defs>";
    const std::string drawings[] = {
        open + "<g/><g><g/><g></g></g>" + shape + "<g transform=\"scale(2)\"> <g/> </g></svg>",
        open + "<g opacity=\"0.5\"><g/>" + shape + "<g><g id=\"a\"/></g></g></svg>",
        open + flood + "<g filter=\"url(#flood)\"/>" + shape + "</svg>",
        open + flood + "<g style=\"filter: url(#flood)\"><g/></g>" + shape + "</svg>",
        open + flood + "<g id=\"empty\"/><use xlink:href=\"#empty\" filter=\"url(#flood)\"/>" + shape + "</svg>",
        // The switch shows its first child, the empty group, and not the shape.
        open + "<switch><g/>" + shape + "</switch><circle cx=\"30\" cy=\"30\" r=\"5\"/></svg>",
        open + "<style>g { fill: red }</style><g/>" + shape + "</svg>",
        open + "<g><g/><text>x</text></g>" + shape + "</svg>",
    };
    for (const std::string& drawing : drawings) {
        auto image = rasterize_svg(drawing, 40, 40);
        ASSERT_TRUE(image) << drawing << ": " << image.error();
        const RenderTree tree = tree_of(drawing);
        auto canvas = Canvas::create(40, 40);
        ASSERT_TRUE(canvas);
        ASSERT_TRUE(draw_document(*canvas, tree, Affine{}));
        EXPECT_EQ(image->pixels, canvas->to_image().pixels) << drawing;
        // Every drawing leaves some ink, so the match cannot come from two blank images.
        EXPECT_TRUE(ink_pixel_box(*image).has_value()) << drawing;
    }
}

// Whatever route `fitted_face_size` takes to the size, each face must give what fitting the size
// of its whole parsed tree gives, across units, viewBoxes, percentages, a prolog with an entity,
// prefixed elements, and style or style sheet widths.
TEST(FittedFaceSize, IsTheSizeOfTheWholeDocument) {
    // The size is read from the root alone where nothing else can change it; each face fits
    // as its whole render tree does.
    const std::string drawing = "<rect width=\"10\" height=\"10\"/><metadata><x/></metadata>";
    const std::string faces[] = {
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"200\">" + drawing + "</svg>",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"3cm\" height=\"2in\">" + drawing + "</svg>",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 70 30\">" + drawing + "</svg>",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"50%\" viewBox=\"0 0 70 30\">" + drawing + "</svg>",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"200\"/>",
        "<?xml version=\"1.0\"?><!-- a face --><!DOCTYPE svg [<!ENTITY w \"640\">]>"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"&w;\" height=\"48\">" +
            drawing + "</svg>",
        "<s:svg xmlns:s=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\"><s:rect width=\"1\" "
        "height=\"1\"/></s:svg>",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"200\" style=\"width: 100px\">" + drawing +
            "</svg>",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"200\"><style>svg { width: 10px "
        "}</style>" +
            drawing + "</svg>",
        "<svg xmlns=\"http://www.w3.org/2000/svg\">" + drawing + "</svg>",
    };
    std::size_t sized = 0;
    for (const std::string& face : faces) {
        auto tree = parse_svg_tree(face);
        // A face that fails to parse is compared with an empty size, so both paths must agree on
        // refusing it too.
        const PixelSize whole = tree ? fit_size(tree->size(), 500, 300) : PixelSize{};
        EXPECT_EQ(fitted_face_size(LayerList{face}, 500, 300), whole) << face;
        if (whole.width > 0 && whole.height > 0) ++sized;
    }
    // Only the last face has neither width, height nor viewBox, so every other face must fit to a
    // non-empty size.
    EXPECT_EQ(sized, std::size(faces) - 1) << "all but the face without a size have one";
    EXPECT_EQ(
        fitted_face_size(LayerList{"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"2\"><g>"}, 500, 300),
        (PixelSize{0, 0}))
        << "a layer that cannot be read is not measured";
}

}  // namespace
}  // namespace quarvelin
