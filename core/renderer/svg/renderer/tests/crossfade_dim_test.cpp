/*
 * Checks the crossfade and dim passes in two ways. Plain tests check the functions that give the
 * crossfade opacity and the dim blend constant. GPU tests draw each pass onto a small cleared
 * offscreen texture, read it back and compare pixels channel by channel within a tolerance.
 * PassTest holds the steps every GPU test runs in order: make the pipeline for the target's
 * format, clear a target, encode the pass, submit, then read back. Each expected colour is worked
 * out from the clear colours and the opacity or factor.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gpu_fixture.hpp"
#include "manual_clocks.hpp"
#include "quarvelin/renderer/gpu/library.hpp"
#include "quarvelin/renderer/gpu/offscreen.hpp"
#include "quarvelin/renderer/svg/gpu_frame.hpp"
#include "quarvelin/renderer/svg/renderer/crossfade.hpp"
#include "quarvelin/renderer/svg/renderer/dim.hpp"

namespace quarvelin {
namespace {

using namespace std::chrono_literals;
using gpu_test::pixel_at;
using gpu_test::Rgba;

// Takes channels in 0–255 and scales them to the 0–1 range WGPUColor uses, so clear colours are
// written in the same units as the bytes read back; 128, for example, becomes about 0.502.
WGPUColor colour(double r, double g, double b, double a) { return {r / 255.0, g / 255.0, b / 255.0, a / 255.0}; }

// All four channels (R, G, B, A) must lie within `tolerance`, and a failure names the channel
// index; a tolerance of 0 demands exact bytes.
void expect_pixel(const Rgba& got, const Rgba& want, int tolerance, const std::string& what) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c], tolerance) << what << " channel " << c;
}

// Fixture shared by the crossfade and dim GPU tests; it builds on the GPU test fixture's device,
// queue and instance held in `gpu_`.
class PassTest : public gpu_test::GpuTest {
protected:
    // A target of `format` cleared to `clear`.
    gpu::Texture cleared_target(WGPUTextureFormat format, WGPUColor clear) {
        // Every target is kSide x kSide (8 x 8), so it is small enough to clear and read back
        // quickly.
        gpu::Texture target = gpu::create_offscreen_target(gpu_->device, kSide, kSide, format, "Pass Test Target");
        clear_view(target, clear);
        return target;
    }

    void clear_view(const gpu::Texture& texture, WGPUColor clear) {
        // A view over the whole texture (no descriptor), handed to the overload that clears
        // through a view.
        const gpu::TextureView view(gpu::wgpu().wgpuTextureCreateView(texture.get(), nullptr));
        clear_view(view.get(), clear);
    }

    // Clears by opening a render pass given the clear colour and ending it without drawing; the
    // encoder is submitted before returning, so the clear is queued ahead of any later pass.
    void clear_view(WGPUTextureView view, WGPUColor clear) {
        const gpu::CommandEncoder encoder = gpu::create_encoder(gpu_->device, "Clear Encoder");
        const gpu::RenderPassEncoder pass = gpu::begin_pass(encoder, view, "Clear Pass", &clear);
        gpu::wgpu().wgpuRenderPassEncoderEnd(pass.get());
        gpu::submit(gpu_->queue, encoder);
    }

    // A failed readback records a test failure and yields an empty image instead of stopping the
    // test.
    RasterImage read(const gpu::Texture& texture) {
        auto image = gpu::read_texture(gpu_->instance, gpu_->device, gpu_->queue, texture.get());
        EXPECT_TRUE(image) << image.error();
        return image ? std::move(*image) : RasterImage{};
    }

    // Dims a target of `format` cleared to `clear` with `factor` and reads it back.
    Rgba dimmed(WGPUTextureFormat format, WGPUColor clear, float factor) {
        // The pipeline is made for the same format as the target it draws into.
        const DimPipeline dim = DimPipeline::create(gpu_->device, format);
        const gpu::Texture target = cleared_target(format, clear);
        const gpu::TextureView view(gpu::wgpu().wgpuTextureCreateView(target.get(), nullptr));
        const gpu::CommandEncoder encoder = gpu::create_encoder(gpu_->device, "Dim Test Encoder");
        dim.draw(encoder, view.get(), factor);
        gpu::submit(gpu_->queue, encoder);
        // The whole target holds one colour, so the centre pixel (4, 4) stands for all of it.
        return pixel_at(read(target), kSide / 2, kSide / 2);
    }

    static constexpr std::uint32_t kSide = 8;
};

// ---- Crossfade ----------------------------------------------------------------------------

TEST(CrossfadeOpacity, FallsFromOneToZeroOverTheFade) {
    // Duration is given as {seconds, nanoseconds}: {0, 400'000'000} is 0.4 s, and 200 ms into it
    // gives 0.5. Opacity is 1 − elapsed/duration held within [0, 1]: 500 ms of 2 s gives 0.75, a
    // negative elapsed gives 1, and past the end gives 0. A zero duration gives 0 even at 0 ms.
    const struct {
        std::chrono::nanoseconds elapsed;
        Duration duration;
        float opacity;
    } cases[] = {
        {0ms, {2, 0}, 1.0f}, {1s, {2, 0}, 0.5f},  {500ms, {2, 0}, 0.75f},
        {2s, {2, 0}, 0.0f},  {3s, {2, 0}, 0.0f},  {-5ms, {2, 0}, 1.0f},
        {0ms, {0, 0}, 0.0f}, {1ms, {0, 0}, 0.0f}, {200ms, {0, 400'000'000}, 0.5f},
    };
    for (const auto& c : cases) {
        // The elapsed time in nanoseconds is printed so that a failure shows which case it was.
        EXPECT_FLOAT_EQ(crossfade_opacity(c.elapsed, c.duration), c.opacity) << c.elapsed.count() << " ns";
    }
}

using CrossfadeTest = PassTest;

// Half way through a fade of 2 s, by the monotonic clock, the old look lies over the new one
// with opacity 0.5.
TEST_F(CrossfadeTest, HalfWayThroughTheOldFrameIsMixedHalfAndHalf) {
    SurfaceConfiguration configuration;
    configuration.format = gpu_test::kTargetFormat;
    configuration.width = kSide;
    configuration.height = kSide;
    // The pipeline, the saved frame and the target all share the one format and the 8 x 8 size.
    const CrossfadePipeline pipeline = CrossfadePipeline::create(gpu_->device, configuration.format);
    const CrossfadeFrame frame = CrossfadeFrame::create(gpu_->device, pipeline, configuration);
    // The saved old frame is filled with (200, 40, 100), which stands for the old look.
    clear_view(frame.old_frame.get(), colour(200, 40, 100, 255));

    testing::ManualClocks clocks;
    const Instant start = clocks.now();
    clocks.advance(1s);
    // The manual clock moves exactly 1 s, so the opacity is 1 − 1/2 = 0.5.
    const float opacity = crossfade_opacity(clocks.now() - start, Duration{2, 0});

    // The target is filled with (0, 120, 20), which stands for the new look that the old frame is
    // laid over.
    const gpu::Texture target = cleared_target(configuration.format, colour(0, 120, 20, 255));
    const gpu::TextureView view(gpu::wgpu().wgpuTextureCreateView(target.get(), nullptr));
    const gpu::CommandEncoder encoder = gpu::create_encoder(gpu_->device, "Crossfade Test Encoder");
    draw_crossfade(encoder, gpu_->queue, view.get(), pipeline, frame, opacity);
    gpu::submit(gpu_->queue, encoder);

    const RasterImage image = read(target);
    // Half of each: (200 + 0)/2 = 100, (40 + 120)/2 = 80, (100 + 20)/2 = 60, alpha 255. A
    // tolerance of 1 allows for rounding.
    expect_pixel(pixel_at(image, 0, 0), {100, 80, 60, 255}, 1, "corner");
    // Checking opposite corners shows that the overlay covers the whole target and not just part
    // of it.
    expect_pixel(pixel_at(image, kSide - 1, kSide - 1), {100, 80, 60, 255}, 1, "opposite corner");
}

TEST_F(CrossfadeTest, OpacityZeroLeavesTheNewLookAndOneShowsTheOldLook) {
    SurfaceConfiguration configuration;
    configuration.format = gpu_test::kTargetFormat;
    configuration.width = kSide;
    configuration.height = kSide;
    const CrossfadePipeline pipeline = CrossfadePipeline::create(gpu_->device, configuration.format);
    const CrossfadeFrame frame = CrossfadeFrame::create(gpu_->device, pipeline, configuration);
    clear_view(frame.old_frame.get(), colour(200, 40, 100, 255));
    // Each opacity gets a freshly cleared target, so the first draw cannot affect the second.
    for (const float opacity : {0.0f, 1.0f}) {
        const gpu::Texture target = cleared_target(configuration.format, colour(0, 120, 20, 255));
        const gpu::TextureView view(gpu::wgpu().wgpuTextureCreateView(target.get(), nullptr));
        const gpu::CommandEncoder encoder = gpu::create_encoder(gpu_->device, "Crossfade Test Encoder");
        draw_crossfade(encoder, gpu_->queue, view.get(), pipeline, frame, opacity);
        gpu::submit(gpu_->queue, encoder);
        // At the ends no mixing happens, so the bytes must match exactly (tolerance 0).
        const Rgba want = opacity == 0.0f ? Rgba{0, 120, 20, 255} : Rgba{200, 40, 100, 255};
        expect_pixel(pixel_at(read(target), 3, 5), want, 0, "opacity " + std::to_string(opacity));
    }
}

// ---- Dim ----------------------------------------------------------------------------------

using DimTest = PassTest;

TEST_F(DimTest, AFactorOf0Point3MultipliesEveryColourAndKeepsAlpha) {
    // Premultiplied (200, 100, 50) at half alpha.
    expect_pixel(dimmed(gpu_test::kTargetFormat, colour(200, 100, 50, 128), 0.3f), {60, 30, 15, 128}, 1, "0.3");
}

// A factor of 1 or more draws no pass; 0, negatives and not-a-number give black with the
// alpha as it was (before, a not-a-number factor reached the blend constant as it was).
TEST_F(DimTest, FactorsAtOrAboveOneChangeNothingAndTheRestDownToNaNGiveBlack) {
    // The same half-alpha colour is used for every case, so only the factor varies.
    const WGPUColor clear = colour(200, 100, 50, 128);
    const struct {
        float factor;
        Rgba want;
    } cases[] = {
        {1.0f, {200, 100, 50, 128}},
        {1.5f, {200, 100, 50, 128}},
        {0.0f, {0, 0, 0, 128}},
        {-1.0f, {0, 0, 0, 128}},
        {std::numeric_limits<float>::quiet_NaN(), {0, 0, 0, 128}},
    };
    for (const auto& c : cases) {
        expect_pixel(dimmed(gpu_test::kTargetFormat, clear, c.factor), c.want, 1, "factor " + std::to_string(c.factor));
    }
}

TEST(DimBlendConstant, ClampsAtZeroAndFollowsThePowerCurveOnSrgb) {
    EXPECT_FLOAT_EQ(dim_blend_constant(0.3f, false), 0.3f);
    EXPECT_NEAR(dim_blend_constant(0.3f, true), 0.0707f, 0.0001f);
    EXPECT_FLOAT_EQ(dim_blend_constant(-0.5f, true), 0.0f);
    EXPECT_FLOAT_EQ(dim_blend_constant(std::numeric_limits<float>::quiet_NaN(), false), 0.0f);
    EXPECT_TRUE(dims(0.999f));
    EXPECT_TRUE(dims(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE(dims(1.0f));
}

// On an sRGB surface the blend happens in linear space: the power curve turns 0.3 into its
// linear equivalent, so the stored value ends near 0.3 x the stored value (a plain 0.3 in
// linear space would leave about 116 of 200).
TEST_F(DimTest, OnAnSrgbTargetTheStoredColourEndsNearTheFactorTimesItself) {
    const DimPipeline pipeline = DimPipeline::create(gpu_->device, WGPUTextureFormat_RGBA8UnormSrgb);
    // The srgb flag follows the target format given to create.
    EXPECT_TRUE(pipeline.srgb);
    EXPECT_FALSE(DimPipeline::create(gpu_->device, gpu_test::kTargetFormat).srgb);
    // decode is the standard sRGB-to-linear transfer and encode is its inverse, both on 0–255
    // values.
    const auto decode = [](double encoded) {
        const double c = encoded / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const auto encode = [](double linear) {
        const double c = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
        return c * 255.0;
    };
    // Cleared with the linear values whose sRGB encodings are 200 and 100.
    const WGPUColor clear{decode(200), decode(100), decode(200), 1.0};
    const Rgba got = dimmed(WGPUTextureFormat_RGBA8UnormSrgb, clear, 0.3f);
    // 0.3^2.2 ≈ 0.0707. The expected bytes are the linear clear values scaled by it and encoded
    // back to sRGB.
    const double constant = std::pow(0.3, 2.2);
    EXPECT_NEAR(got[0], encode(decode(200) * constant), 1.5);
    EXPECT_NEAR(got[1], encode(decode(100) * constant), 1.5);
    EXPECT_EQ(got[3], 255);
    // About 0.3 x the stored value (the sRGB curve is not exactly a power of 2.2).
    EXPECT_NEAR(got[0], 0.3 * 200, 6);
    EXPECT_NEAR(got[1], 0.3 * 100, 7);
}

}  // namespace
}  // namespace quarvelin
