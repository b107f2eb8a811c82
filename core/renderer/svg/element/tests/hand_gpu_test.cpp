/*
 * Draws the turned group "hand" of a small face on the GPU and checks pixels. Each renderer is
 * prepared against a Preparing context and drawn alone, without the rest of the face. It keeps
 * only its group's painted box, grown by a texel, and limits the draw to where that box is turned.
 * A missing group surfaces from prepare, not create. Renderers are also prepared and destroyed on
 * a worker thread while the test pumps the device thread.
 */
#include <thread>

#include "element_fixture.hpp"
#include "quarvelin/renderer/svg/element/hand.hpp"
#include "test_elements.hpp"

namespace quarvelin::element_test {
namespace {

using gpu_test::pixel_at;
using gpu_test::Rgba;

// A 100 x 100 face whose hand points right from the middle: red, (50, 46)-(90, 54).
constexpr std::string_view kHandFace = R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">
  <rect width="100" height="100" fill="#ffffff"/>
  <g id="hand"><rect x="50" y="46" width="40" height="8" fill="#ff0000"/></g>
</svg>)";

constexpr PixelSize kWindow{100, 100};
constexpr Rgba kRed{255, 0, 0, 255};
// The expected background is fully transparent, not the face's white, because the part is drawn
// alone.
constexpr Rgba kNothing{0, 0, 0, 0};

using HandGpuTest = ElementGpuTest;

TEST_F(HandGpuTest, AQuarterTurnPointsTheHandDown) {
    const Preparing preparing(*gpu_, pipelines(), std::string(kHandFace), kWindow, kWindow);
    // A fixed 90 turns clockwise on screen, so the bar that ran right from the middle now runs
    // down.
    auto hand = create_element_renderer(rotate_element("hand", "90"));
    ASSERT_TRUE(hand) << hand.error();
    ASSERT_TRUE((*hand)->prepare(preparing.context()));

    const RasterImage image = draw(kWindow, {hand->get()}, ClockTime::test_time());
    EXPECT_EQ(pixel_at(image, 50, 80), kRed);  // turned clockwise: now pointing down
    EXPECT_EQ(pixel_at(image, 50, 60), kRed);
    EXPECT_EQ(pixel_at(image, 80, 50), kNothing);  // where it stood unturned
    EXPECT_EQ(pixel_at(image, 20, 20), kNothing);  // the part is drawn alone, without the face
}

// Only the hand's painted box is kept (with a transparent texel round it), and the draw is
// held to where the box is turned to; the pixels are those of the whole canvas.
TEST_F(HandGpuTest, KeepsOnlyItsPaintedBoxAndDrawsWhereItIsTurnedTo) {
    const Preparing preparing(*gpu_, pipelines(), std::string(kHandFace), kWindow, kWindow);
    auto made = HandRenderer::create(rotate_element("hand", "90"));
    ASSERT_TRUE(made);
    HandRenderer& hand = **made;
    ASSERT_TRUE(hand.prepare(preparing.context()));
    // The painted box (50, 46)-(90, 54), grown by one texel on each side.
    EXPECT_EQ(hand.texture_box(), (TexelBox{49, 45, 91, 55}));

    const RasterImage image = draw(kWindow, {&hand}, ClockTime::test_time());
    const auto region = hand.draw_region();
    ASSERT_TRUE(region);
    // Turned a quarter clockwise round (50, 50): x 45..55, y 49..91.
    EXPECT_NEAR(region->left, 0.45f, 1e-4f);
    EXPECT_NEAR(region->right, 0.55f, 1e-4f);
    EXPECT_NEAR(region->top, 0.49f, 1e-4f);
    EXPECT_NEAR(region->bottom, 0.91f, 1e-4f);
    for (std::uint32_t y = 0; y < kWindow.height; ++y) {
        for (std::uint32_t x = 0; x < kWindow.width; ++x) {
            // Turning (x, y) a quarter clockwise about (50, 50) gives (100 - y, x). So the bar at
            // x 50..90, y 46..54 lands on x 46..54, y 50..90.
            const bool on_hand = x >= 46 && x < 54 && y >= 50 && y < 90;
            EXPECT_EQ(pixel_at(image, x, y), on_hand ? kRed : kNothing) << x << ", " << y;
        }
    }
}

TEST_F(HandGpuTest, UnturnedItStaysInPlace) {
    const Preparing preparing(*gpu_, pipelines(), std::string(kHandFace), kWindow, kWindow);
    // "$second * 0" is 0 at any time, so the bar stays where the face put it.
    auto hand = create_element_renderer(rotate_element("hand", "$second * 0"));
    ASSERT_TRUE(hand);
    ASSERT_TRUE((*hand)->prepare(preparing.context()));
    const RasterImage image = draw(kWindow, {hand->get()}, ClockTime::test_time());
    EXPECT_EQ(pixel_at(image, 80, 50), kRed);
    EXPECT_EQ(pixel_at(image, 50, 80), kNothing);
}

TEST_F(HandGpuTest, AnUnknownGroupFailsWithTheRasterisersMessage) {
    const Preparing preparing(*gpu_, pipelines(), std::string(kHandFace), kWindow, kWindow);
    auto hand = create_element_renderer(rotate_element("missing", "90"));
    ASSERT_TRUE(hand);
    // Creating succeeded; the missing group is only found when prepare rasterises.
    auto prepared = (*hand)->prepare(preparing.context());
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error(), "Element 'missing' not found in SVG");
}

TEST_F(HandGpuTest, PreparedOnAWorkerAndDroppedThere) {
    const Preparing preparing(*gpu_, pipelines(), std::string(kHandFace), kWindow, kWindow);
    std::unique_ptr<ElementRenderer> kept;
    // Atomic because the main thread polls it while the worker sets it.
    std::atomic<bool> done = false;
    std::string error;
    std::thread worker([&] {
        auto hand = create_element_renderer(rotate_element("hand", "90"));
        auto dropped = create_element_renderer(rotate_element("hand", "45"));
        if (auto prepared = (*hand)->prepare(preparing.context()); !prepared) error = prepared.error();
        if (auto prepared = (*dropped)->prepare(preparing.context()); !prepared) error = prepared.error();
        dropped->reset();  // its GPU objects go back to the device's thread
        // The prepared renderer leaves the worker through `kept` and is drawn on the main thread
        // afterwards.
        kept = std::move(hand).value();
        done = true;
    });
    // The device thread is pumped until the worker reports done, and only then is the worker
    // joined.
    const bool finished = gpu_test::pump_until(
        *gpu_->device_thread, [&] { return done.load(); }, "hand worker");
    worker.join();
    ASSERT_TRUE(finished);
    ASSERT_EQ(error, "");
    // One further pump handles anything queued last, so nothing is left waiting.
    gpu_->device_thread->pump();
    EXPECT_EQ(gpu_->device_thread->waiting(), 0u);

    const RasterImage image = draw(kWindow, {kept.get()}, ClockTime::test_time());
    EXPECT_EQ(pixel_at(image, 50, 80), kRed);
}

}  // namespace
}  // namespace quarvelin::element_test
