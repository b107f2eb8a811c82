/*
 * Tests the loading indicator from its motion down to its pixels. The angle follows a
 * pause-then-turn cycle eased at both ends, and loading_svg writes that angle into opposite
 * rotations of two rings. Rasterised at rest, each band and gap is probed at points placed by
 * radius and clock angle. On the GPU, LoadingIndicator draws into a shared OffscreenTarget driven
 * by manual clocks. Its frames are compared with a CPU reference, spaced at least 16 ms apart, and
 * retried after refused textures with a reconfigure, and its bands are rasterised once per size.
 * The pure helpers for cropping, turning and centring are checked with worked numbers.
 */
#include "quarvelin/renderer/svg/loading/loading_indicator.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "gpu_fixture.hpp"
#include "manual_clocks.hpp"
#include "quarvelin/renderer/gpu/offscreen.hpp"
#include "quarvelin/renderer/svg/gpu_frame.hpp"
#include "quarvelin/svg/raster.hpp"
#include "quarvelin/testing/log_capture.hpp"

namespace quarvelin {
namespace {

using namespace std::chrono_literals;
using gpu_test::pixel_at;
using gpu_test::Rgba;

// ---- The motion --------------------------------------------------------------------------

TEST(LoadingAngle, PausesThenTurnsOnceEvery2Point2Seconds) {
    struct Case {
        std::chrono::nanoseconds elapsed;
        float angle;
    };
    // With a 2.2 s cycle, 2500 ms and 3600 ms repeat 300 ms and 1400 ms. Everything from 0 to 300
    // ms reads 0, so the pause lasts at least 300 ms, and 1400 ms lands on half a turn.
    const Case cases[] = {
        {0ms, 0.0f}, {200ms, 0.0f}, {300ms, 0.0f}, {1400ms, 180.0f}, {2500ms, 0.0f}, {3600ms, 180.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(loading_angle(c.elapsed), c.angle, 0.001f) << c.elapsed.count() << " ns";
    }
}

TEST(LoadingAngle, EasingStartsAndEndsSlowlyAndIsSymmetric) {
    EXPECT_NEAR(ease_in_out(0.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(ease_in_out(1.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(ease_in_out(0.5f), 0.5f, 1e-6f);
    // Slow at both ends: the first and last tenth cover far less than a tenth of the turn.
    EXPECT_LT(ease_in_out(0.1f), 0.03f);
    EXPECT_GT(ease_in_out(0.9f), 0.97f);
    float previous = 0.0f;
    // Twenty steps of 0.05 check symmetry about (0.5, 0.5), that is ease(x) = 1 - ease(1 - x).
    // They also check that the curve does not decrease from one sample to the next.
    for (int i = 1; i <= 20; ++i) {
        const float x = static_cast<float>(i) / 20.0f;
        EXPECT_NEAR(ease_in_out(x), 1.0f - ease_in_out(1.0f - x), 1e-5f) << x;
        EXPECT_GE(ease_in_out(x), previous) << x;
        previous = ease_in_out(x);
    }
}

TEST(LoadingSvg, TurnsTheMiddleRingOneWayAndTheOuterRingTheOther) {
    const std::string text = loading_svg(180.0f);
    // Both rings turn about the same point in the drawing's units, written with three decimals;
    // one ring gets +180 and the other -180.
    EXPECT_NE(text.find("rotate(180.000 202.08 174.97)"), std::string::npos);
    EXPECT_NE(text.find("rotate(-180.000 202.08 174.97)"), std::string::npos);
    EXPECT_EQ(text.find('{'), std::string::npos);
    // No negative zero at rest.
    EXPECT_EQ(loading_svg(0.0f).find("-0.000"), std::string::npos);
}

// ---- The drawing -------------------------------------------------------------------------

// A point of the drawing at `radius` units from the rings' centre, `clock_degrees`
// clockwise from 12 o'clock, in pixels of an image of `side` pixels placed at (left, top).
struct Probe {
    float radius;
    float clock_degrees;
};

// Takes the drawing as 1300 units square with the rings' centre at (650, 650), so scale = side /
// 1300. Sin gives x and -cos gives y, because 0 degrees points up and screen y grows downward. For
// example, side 240 at (40, 0) with radius 144.3 at 90 degrees gives x = 40 + 794.3 * 0.1846 ≈
// 186.6, truncated to 186, and y = 650 * 0.1846 = 120.
std::pair<std::uint32_t, std::uint32_t> probe_pixel(Probe probe, float side, float left, float top) {
    const float a = probe.clock_degrees * std::numbers::pi_v<float> / 180.0f;
    const float scale = side / 1300.0f;
    const float x = left + (650.0f + probe.radius * std::sin(a)) * scale;
    const float y = top + (650.0f - probe.radius * std::cos(a)) * scale;
    return {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)};
}

constexpr float kMiddle = 144.3f;  // half way across each band
constexpr float kInner = 101.0f;
constexpr float kOuter = 187.6f;
constexpr Rgba kMiddleColour{0x0F, 0x98, 0xB7, 255};
constexpr Rgba kInnerColour{0x00, 0xC0, 0xE8, 255};
constexpr Rgba kOuterColour{0x1C, 0x75, 0x92, 255};
// The opaque colour the GPU frames show wherever no band lies; the rasterised drawing alone is
// transparent there instead, hence {0, 0, 0, 0} in the CPU cases.
constexpr Rgba kBackground{2, 2, 3, 255};

void expect_colour(const Rgba& got, const Rgba& want, const std::string& where) {
    for (int c = 0; c < 4; ++c) {
        // Each channel, alpha included, may be off by up to 3.
        EXPECT_NEAR(got[c], want[c], 3) << where << " channel " << c;
    }
}

// Where each band has its gap at rest: the middle ring from 12 to 3 o'clock, the inner arc
// around 3 o'clock, the outer ring from 330 to 60 degrees.
TEST(LoadingTemplate, BandsAndGapsLieWhereTheDrawingSaysAtRest) {
    auto image = rasterize_svg(loading_svg(0.0f), 1300, 1300);
    ASSERT_TRUE(image) << image.error();
    ASSERT_EQ(image->width, 1300u);
    // The last case probes 30 units beyond the outer ring, where the drawing must be transparent.
    const struct {
        Probe probe;
        Rgba colour;
    } cases[] = {
        {{kMiddle, 45}, {0, 0, 0, 0}},     {{kMiddle, 135}, kMiddleColour}, {{kMiddle, 315}, kMiddleColour},
        {{kInner, 90}, {0, 0, 0, 0}},      {{kInner, 180}, kInnerColour},   {{kInner, 0}, kInnerColour},
        {{kOuter, 15}, {0, 0, 0, 0}},      {{kOuter, 90}, kOuterColour},    {{kOuter, 300}, kOuterColour},
        {{kOuter + 30, 90}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const auto [x, y] = probe_pixel(c.probe, 1300.0f, 0.0f, 0.0f);
        expect_colour(pixel_at(*image, x, y), c.colour,
                      "radius " + std::to_string(c.probe.radius) + " at " + std::to_string(c.probe.clock_degrees));
    }
}

class LoadingIndicatorTest : public gpu_test::GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        if (HasFatalFailure()) return;
        // An aliasing shared_ptr with an empty owner: it points at the fixture's gpu_ but never
        // deletes it, so the indicator can hold a shared_ptr while the fixture keeps ownership.
        gpu_shared_ = std::shared_ptr<const gpu::Gpu>(std::shared_ptr<void>(), gpu_);
        pipelines_ = std::make_shared<ClockPipelines>(create_clock_pipelines(*gpu_, gpu_test::kTargetFormat));
        configuration_.format = gpu_test::kTargetFormat;
        configuration_.width = 320;
        configuration_.height = 240;
        target_ = std::make_shared<OffscreenTarget>();
        // The target is configured before any indicator is made, so the first draw has a texture
        // to acquire.
        target_->configure(gpu_->device, configuration_);
    }

    LoadingIndicator make_indicator() {
        // Each indicator shares the fixture's target, pipelines and clocks, so the test can
        // advance time, queue failures and read counters from outside.
        return LoadingIndicator(gpu_shared_, target_, pipelines_, configuration_, clocks_.clocks());
    }

    RasterImage read_frame() {
        // Reads the target's texture back to the CPU. On failure it records a test failure and
        // returns an empty image, which the later width checks also catch.
        auto image = gpu::read_texture(gpu_->instance, gpu_->device, gpu_->queue, target_->texture().get());
        EXPECT_TRUE(image) << image.error();
        return image ? std::move(*image) : RasterImage{};
    }

    testing::ManualClocks clocks_;
    std::shared_ptr<const gpu::Gpu> gpu_shared_;
    std::shared_ptr<ClockPipelines> pipelines_;
    SurfaceConfiguration configuration_;
    std::shared_ptr<OffscreenTarget> target_;
};

// In a 320 x 240 window the drawing is a 240 x 240 square in the middle; the middle ring
// turns clockwise and the outer ring counter-clockwise, half a turn at 1.4 s.
TEST_F(LoadingIndicatorTest, DrawsTheRingsTurnedByTheTimeCentredOnTheBackground) {
    LoadingIndicator indicator = make_indicator();
    const struct {
        std::chrono::milliseconds at;
        bool turned;
    } moments[] = {{200ms, false}, {1400ms, true}, {2500ms, false}};
    // Time is advanced by the difference between moments, so the elapsed time always equals the
    // moment: 200, then +1200 to 1400, then +1100 to 2500.
    std::chrono::milliseconds elapsed = 0ms;
    for (const auto& moment : moments) {
        clocks_.advance(moment.at - elapsed);
        elapsed = moment.at;
        ASSERT_EQ(indicator.draw(), LoadingFrame::Presented) << moment.at.count() << " ms";
        const RasterImage frame = read_frame();
        ASSERT_EQ(frame.width, 320u);
        const std::string when = std::to_string(moment.at.count()) + " ms: ";
        expect_colour(pixel_at(frame, 2, 2), kBackground, when + "corner");
        expect_colour(pixel_at(frame, 317, 237), kBackground, when + "corner");
        const auto at = [&](Probe probe) {
            // The 240 x 240 drawing sits at left (320 - 240) / 2 = 40 and top 0.
            const auto [x, y] = probe_pixel(probe, 240.0f, 40.0f, 0.0f);
            return pixel_at(frame, x, y);
        };
        // At 1400 ms both rings have turned 180 degrees. The middle ring's gap at 45 now shows
        // band and its band at 225 shows background, and the outer ring swaps the same way at 15
        // and 195. The inner arc is expected unchanged at every moment.
        const Rgba middle_gap = moment.turned ? kMiddleColour : kBackground;
        const Rgba middle_band = moment.turned ? kBackground : kMiddleColour;
        expect_colour(at({kMiddle, 45}), middle_gap, when + "middle ring at 45");
        expect_colour(at({kMiddle, 225}), middle_band, when + "middle ring at 225");
        expect_colour(at({kOuter, 15}), moment.turned ? kOuterColour : kBackground, when + "outer ring at 15");
        expect_colour(at({kOuter, 195}), moment.turned ? kBackground : kOuterColour, when + "outer ring at 195");
        expect_colour(at({kInner, 90}), kBackground, when + "inner arc at 90");
        expect_colour(at({kInner, 270}), kInnerColour, when + "inner arc at 270");
    }
    EXPECT_EQ(target_->present_count(), 3u);
}

TEST_F(LoadingIndicatorTest, FramesAreAtLeast16MillisecondsApart) {
    LoadingIndicator indicator = make_indicator();
    EXPECT_EQ(indicator.next_frame(), clocks_.now()) << "the first frame is due at once";
    EXPECT_EQ(indicator.draw(), LoadingFrame::Presented);
    ASSERT_TRUE(indicator.last_frame());
    // A draw sets last_frame to now and makes the next frame due 16 ms later. At 10 ms draw
    // returns TooSoon without presenting, and at 16 ms it presents again.
    EXPECT_EQ(indicator.next_frame(), clocks_.now() + 16ms);
    clocks_.advance(10ms);
    EXPECT_EQ(indicator.draw(), LoadingFrame::TooSoon);
    clocks_.advance(6ms);
    EXPECT_EQ(indicator.draw(), LoadingFrame::Presented);
    EXPECT_EQ(target_->present_count(), 2u);
}

// A refused texture used to leave the last frame where it was: the loop asked again at once,
// and the surface was never configured again, so it stayed lost.
TEST_F(LoadingIndicatorTest, ALostSurfaceIsConfiguredAgainAndTheAttemptCountsAsAFrame) {
    LoadingIndicator indicator = make_indicator();
    // Counting starts after the fixture's own configure, so only reconfigurations made by the
    // indicator are measured.
    const std::size_t configured = target_->configure_count();
    target_->fail_next(FrameFailure::Lost);
    EXPECT_EQ(indicator.draw(), LoadingFrame::NoTexture);
    EXPECT_EQ(target_->configure_count(), configured + 1);
    // A refused acquire still sets last_frame, so the 16 ms spacing also limits retries.
    EXPECT_EQ(indicator.last_frame(), clocks_.now());
    EXPECT_EQ(indicator.next_frame(), clocks_.now() + 16ms);

    clocks_.advance(5ms);
    EXPECT_EQ(indicator.draw(), LoadingFrame::TooSoon);
    EXPECT_EQ(target_->acquire_count(), 1u) << "no new attempt within 16 ms";

    target_->fail_next(FrameFailure::Outdated);
    // 5 + 11 = 16 ms since the failed attempt makes the draw exactly due, and Outdated
    // reconfigures just as Lost does.
    clocks_.advance(11ms);
    EXPECT_EQ(indicator.draw(), LoadingFrame::NoTexture);
    EXPECT_EQ(target_->configure_count(), configured + 2);
    clocks_.advance(16ms);
    EXPECT_EQ(indicator.draw(), LoadingFrame::Presented);
    // Only this draw presented; failed attempts do not count as presents.
    EXPECT_EQ(target_->present_count(), 1u);
}

// The whole drawing rasterised at `angle` and laid over the background in the middle of the
// window, as a frame used to be made.
RasterImage reference_frame(float angle, std::uint32_t width, std::uint32_t height) {
    auto drawing = rasterize_svg(loading_svg(angle), width, height);
    EXPECT_TRUE(drawing) << drawing.error();
    RasterImage frame{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
    // For 320 x 240 the drawing comes out 240 x 240, giving left 40 and top 0. The unsigned
    // subtraction needs the drawing to be no larger than the window.
    const std::uint32_t left = (width - drawing->width) / 2;
    const std::uint32_t top = (height - drawing->height) / 2;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* out = &frame.pixels[(std::size_t{y} * width + x) * 4];
            Rgba source{0, 0, 0, 0};
            // Outside the drawing the source stays transparent, so the pixel is pure background.
            if (x >= left && y >= top && x - left < drawing->width && y - top < drawing->height) {
                source = pixel_at(*drawing, x - left, y - top);
            }
            for (int c = 0; c < 3; ++c) {
                const int background = kBackground[c];
                // Premultiplied source-over: out = src + background * (255 - alpha) / 255, rounded
                // by adding 127 before the integer division. Alpha 0 gives the background and
                // alpha 255 the source; background 2 at alpha 128 adds (254 + 127) / 255 = 1.
                out[c] = static_cast<std::uint8_t>(source[c] + (background * (255 - source[3]) + 127) / 255);
            }
            out[3] = 255;
        }
    }
    return frame;
}

// Every frame shows what the drawing rasterised at that instant shows: within 2/255 on all
// but the smoothed edges of the turned rings, and within a few steps of colour on average.
TEST_F(LoadingIndicatorTest, FramesLookAsTheDrawingRasterisedAtTheirInstant) {
    LoadingIndicator indicator = make_indicator();
    std::chrono::milliseconds elapsed = 0ms;
    for (const std::chrono::milliseconds at : {200ms, 900ms, 1400ms, 1777ms}) {
        clocks_.advance(at - elapsed);
        elapsed = at;
        ASSERT_EQ(indicator.draw(), LoadingFrame::Presented);
        const RasterImage frame = read_frame();
        const RasterImage expected = reference_frame(loading_angle(at), 320, 240);
        ASSERT_EQ(frame.pixels.size(), expected.pixels.size());
        std::size_t off = 0;
        std::size_t far_off = 0;
        long total = 0;
        for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
            // Alpha is skipped because the reference sets it to 255 everywhere.
            if (i % 4 == 3) continue;
            const int difference = std::abs(int{frame.pixels[i]} - int{expected.pixels[i]});
            total += difference;
            if (difference > 2) ++off;
            if (difference > 64) ++far_off;
        }
        // Colour channels only: 320 * 240 * 3 = 230400 channels. Fewer than 4608 may be more than
        // 2 off, none may be more than 64 off, and the mean difference must stay under 0.5.
        const std::size_t channels = frame.pixels.size() / 4 * 3;
        EXPECT_LT(off, channels / 50) << at.count() << " ms: channels more than 2/255 off";
        EXPECT_EQ(far_off, 0u) << at.count() << " ms";
        EXPECT_LT(static_cast<double>(total) / static_cast<double>(channels), 0.5) << at.count() << " ms";
    }
}

// The bands are rasterised once per size: frames at one size only turn them, a new size
// rasterises them again.
TEST_F(LoadingIndicatorTest, RasterisesTheBandsOncePerSize) {
    // Captures debug messages so the test can count rasterisations against presented frames.
    const testing::LogCapture log("debug");
    LoadingIndicator indicator = make_indicator();
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_EQ(indicator.draw(), LoadingFrame::Presented);
        clocks_.advance(16ms);
    }
    SurfaceConfiguration larger = configuration_;
    larger.width = 400;
    larger.height = 300;
    // Both the target and the indicator are told the new size; the next draw then rasterises the
    // bands again.
    target_->configure(gpu_->device, larger);
    indicator.set_configuration(larger);
    ASSERT_EQ(indicator.draw(), LoadingFrame::Presented);
    EXPECT_EQ(log.messages(log::Level::Debug, "quarvelin_core::renderer::svg::loading"),
              (std::vector<std::string>{
                  "Loading indicator bands rasterised for 320x240", "Loading indicator frame presented",
                  "Loading indicator frame presented", "Loading indicator frame presented",
                  "Loading indicator bands rasterised for 400x300", "Loading indicator frame presented"}));
}

TEST(LoadingBands, CropAroundTheRingsKeepsTheParityOfTheSide) {
    // The crop is about 0.32 of the side (1080 gives 350, 240 gives 78) and always has the side's
    // parity. Sides of 2 and below crop to themselves.
    const struct {
        std::uint32_t side;
        std::uint32_t crop;
    } cases[] = {{1080, 350}, {1081, 351}, {240, 78}, {3, 1}, {2, 2}, {1, 1}, {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(loading_crop_side(c.side), c.crop) << c.side;
    const auto bands = rasterize_loading_bands(240);
    ASSERT_TRUE(bands) << bands.error();
    for (const RasterImage* image : {&bands->middle, &bands->inner, &bands->outer}) {
        EXPECT_EQ(image->width, 78u);
        EXPECT_EQ(image->height, 78u);
    }
    // Each image holds its own band only: the middle ring's band at 225 degrees is empty in the
    // others.
    const auto [x, y] = probe_pixel({kMiddle, 225}, 240.0f, -81.0f, -81.0f);
    expect_colour(pixel_at(bands->middle, x, y), kMiddleColour, "middle");
    expect_colour(pixel_at(bands->inner, x, y), {0, 0, 0, 0}, "inner");
    expect_colour(pixel_at(bands->outer, x, y), {0, 0, 0, 0}, "outer");
}

TEST(LoadingBands, ATurnMovesTheTextureClockwiseAboutItsCentre) {
    // Where the output point (u, v) samples the texture.
    const auto sampled = [](const TransformUniform& t, float u, float v) {
        return std::pair{t.x_axis[0] * u + t.y_axis[0] * v + t.shift[0],
                         t.x_axis[1] * u + t.y_axis[1] * v + t.shift[1]};
    };
    // With v pointing down, a clockwise 90-degree turn brings the texture's top centre (0.5, 0) to
    // the output's right centre (1, 0.5). The centre (0.5, 0.5) stays fixed.
    const struct {
        float degrees;
        float u, v;  // output point
        float s, t;  // texture point it shows
    } cases[] = {
        {0.0f, 0.2f, 0.7f, 0.2f, 0.7f},   {90.0f, 1.0f, 0.5f, 0.5f, 0.0f},  // 12 o'clock comes to 3 o'clock
        {-90.0f, 0.0f, 0.5f, 0.5f, 0.0f},                                   // and to 9 o'clock the other way
        {180.0f, 0.5f, 1.0f, 0.5f, 0.0f}, {45.0f, 0.5f, 0.5f, 0.5f, 0.5f},  // the centre stays
    };
    for (const auto& c : cases) {
        const auto [s, t] = sampled(loading_turn(c.degrees), c.u, c.v);
        EXPECT_NEAR(s, c.s, 1e-5f) << c.degrees;
        EXPECT_NEAR(t, c.t, 1e-5f) << c.degrees;
    }
}

TEST(CentredQuad, CoversTheImageInTheMiddleOfTheWindow) {
    // A 1080 x 1080 indicator in a 1920 x 1080 window.
    const auto quad = centred_quad(1080, 1080, 1920, 1080);
    EXPECT_FLOAT_EQ(quad[0].position[0], -0.5625f);
    EXPECT_FLOAT_EQ(quad[0].position[1], -1.0f);
    EXPECT_FLOAT_EQ(quad[2].position[0], 0.5625f);
    EXPECT_FLOAT_EQ(quad[2].position[1], 1.0f);
    EXPECT_FLOAT_EQ(quad[3].tex_coords[0], 0.0f);
    EXPECT_FLOAT_EQ(quad[3].tex_coords[1], 0.0f);
    // A window side of 0 counts as 1.
    const auto degenerate = centred_quad(3, 2, 0, 0);
    EXPECT_FLOAT_EQ(degenerate[2].position[0], 3.0f);
    EXPECT_FLOAT_EQ(degenerate[2].position[1], 2.0f);
}

}  // namespace
}  // namespace quarvelin
