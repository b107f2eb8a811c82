/*
 * Checks the clock pipelines by drawing into small offscreen targets, reading the pixels back and
 * comparing them with values worked out on the CPU. Each channel may differ by at most one. The
 * helpers fill a uniform buffer, build the bind groups a pipeline expects and hand the fixture's
 * render a Draw whose second group takes a dynamic offset. The tests cover premultiplied blending,
 * the dynamic pipeline's texture transform and its inclusive edges, the fade between two digit
 * rectangles, linear versus nearest sampling, and culling of a rewritten quad. Most tests share
 * one pipeline set; the culling test makes its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "gpu_fixture.hpp"

namespace quarvelin::gpu_test {
namespace {

using PipelinesTest = GpuTest;

// Clamps to [0, 1] before scaling, so out-of-range blend results saturate instead of wrapping the
// byte. lround rounds halves away from zero: 0.5 gives 127.5, which becomes 128.
std::uint8_t to_byte(double value) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

// Allows one step of difference in each of the four channels. The CPU expectation and the GPU's
// rounding of the same value can land on neighbouring bytes.
void expect_near(const Rgba& actual, const Rgba& expected, const std::string& where) {
    for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(actual[c], expected[c], 1) << where << ", channel " << c;
    }
}

// The first row of `image`, pixel by pixel; `what` leads each message.
void expect_row(const RasterImage& image, std::span<const Rgba> expected, const std::string& what) {
    // Checks only as many pixels of row 0 as `expected` holds, so the image must be at least that
    // wide.
    for (std::uint32_t x = 0; x < expected.size(); ++x) {
        expect_near(pixel_at(image, x, 0), expected[x], what + "pixel " + std::to_string(x));
    }
}

// The fade pipeline's first group: the old and the new digit with the fade sampler.
gpu::BindGroup make_digits_group(const gpu::Gpu& gpu, const ClockPipelines& pipelines, WGPUTextureView from,
                                 WGPUTextureView to) {
    // The value-initialised entries leave every unused field zero. Bindings 0 and 1 are the old
    // and new digit views and binding 2 is the fade sampler, in the order the fade's digits layout
    // declares.
    WGPUBindGroupEntry entries[3]{};
    entries[0].binding = 0;
    entries[0].textureView = from;
    entries[1].binding = 1;
    entries[1].textureView = to;
    entries[2].binding = 2;
    entries[2].sampler = pipelines.fade.sampler.get();
    WGPUBindGroupDescriptor descriptor{};
    descriptor.label = gpu::string_view("Fade Digits");
    descriptor.layout = pipelines.fade.digits_layout.get();
    descriptor.entryCount = 3;
    descriptor.entries = entries;
    return gpu::BindGroup(gpu::wgpu().wgpuDeviceCreateBindGroup(gpu.device.get(), &descriptor));
}

// The fade of `from` into `to` drawn over transparent black into a target `width` pixels wide
// and one high.
RasterImage render_fade(const gpu::Gpu& gpu, const ClockPipelines& pipelines, WGPUTextureView from, WGPUTextureView to,
                        const FadeUniform& fade, std::uint32_t width) {
    // The buffer and both groups are locals, so they stay alive until render has returned. The
    // Draw binds the digits as group 0 with no offset and the uniform as group 1 with one dynamic
    // offset of 0.
    const gpu::Buffer buffer = make_uniform_buffer(gpu, &fade, sizeof fade);
    const gpu::BindGroup uniform_group = make_uniform_group(gpu, pipelines.fade.uniform_layout, buffer, sizeof fade);
    const gpu::BindGroup digits = make_digits_group(gpu, pipelines, from, to);
    return render(gpu, pipelines, width, 1, {0, 0, 0, 0},
                  {{pipelines.fade.pipeline.get(), {digits.get(), uniform_group.get()}, {false, true}}});
}

// `texture` drawn with the dynamic pipeline and `transform` over transparent black into a
// square target of `size` pixels.
RasterImage render_dynamic(const gpu::Gpu& gpu, const ClockPipelines& pipelines, const GpuTexture& texture,
                           const TransformUniform& transform, std::uint32_t size) {
    // Same shape as render_fade: group 0 is the texture's own bind group and group 1 is the
    // transform uniform, bound with a dynamic offset of 0.
    const gpu::Buffer buffer = make_uniform_buffer(gpu, &transform, sizeof transform);
    const gpu::BindGroup group = make_uniform_group(gpu, pipelines.transform_layout, buffer, sizeof transform);
    return render(gpu, pipelines, size, size, {0, 0, 0, 0},
                  {{pipelines.dynamic_pipeline.get(), {texture.bind_group.get(), group.get()}, {false, true}}});
}

// Beyond every handle being non-null, pipeline(index) must hand back the very same handle as the
// named member for both indices.
TEST_F(PipelinesTest, SetHasEveryObjectAndAddressesPipelinesByIndex) {
    const ClockPipelines set = create_clock_pipelines(*gpu_, kTargetFormat);
    EXPECT_TRUE(set.static_pipeline && set.dynamic_pipeline && set.vertex_buffer && set.index_buffer &&
                set.transform_layout);
    EXPECT_TRUE(set.fade.pipeline && set.fade.digits_layout && set.fade.uniform_layout && set.fade.sampler);
    EXPECT_EQ(set.pipeline(kStaticPipelineIndex).get(), set.static_pipeline.get());
    EXPECT_EQ(set.pipeline(kDynamicPipelineIndex).get(), set.dynamic_pipeline.get());
}

// The four texels are fully transparent, opaque, about half and a quarter covered, with colour
// never above alpha. A 4x1 target over a 4x1 texture puts each pixel centre on a texel centre.
// Worked case, texel {100, 0, 50, 128}: red = 100/255 + 0.2 x (1 − 128/255) ≈ 0.392 + 0.100 =
// 0.492, and to_byte gives 125. The transparent texel leaves the clear colour itself: 51, 102,
// 153, 153.
TEST_F(PipelinesTest, StaticPipelineBlendsPremultipliedOverTheClearColour) {
    const Rgba texels[] = {{0, 0, 0, 0}, {10, 200, 30, 255}, {100, 0, 50, 128}, {32, 32, 0, 64}};
    const RasterImage image = make_image(4, 1, [&](std::uint32_t x, std::uint32_t) { return texels[x]; });
    const GpuTexture texture = upload_texture(*gpu_, image, "Layer");
    const WGPUColor clear{0.2, 0.4, 0.6, 0.6};
    const ClockPipelines& pipelines = shared_pipelines();
    const RasterImage result =
        render(*gpu_, pipelines, 4, 1, clear, {{pipelines.static_pipeline.get(), {texture.bind_group.get()}, {}}});
    ASSERT_EQ(result.width, 4u);

    const double destination[] = {clear.r, clear.g, clear.b, clear.a};
    Rgba expected[4]{};
    for (std::uint32_t x = 0; x < 4; ++x) {
        const double source_alpha = texels[x][3] / 255.0;
        for (int c = 0; c < 4; ++c) {
            // One x source + (one minus source alpha) x destination, for colour and alpha.
            expected[x][c] = to_byte(texels[x][c] / 255.0 + destination[c] * (1.0 - source_alpha));
        }
    }
    expect_row(result, expected, "");
}

TEST_F(PipelinesTest, DynamicShaderTurnsTheTextureAndLeavesTheOutsideTransparent) {
    // A 4x4 texture shown at half the size of an 8x8 target and turned by a quarter:
    // s = 2v - 0.5, t = 1.5 - 2u.
    const RasterImage image = make_image(4, 4, [](std::uint32_t x, std::uint32_t y) {
        // Red grows with x and green with y, so a swapped or off-by-one row or column shows up as
        // a wrong channel value.
        return Rgba{static_cast<std::uint8_t>(40 + 60 * x), static_cast<std::uint8_t>(30 + 70 * y),
                    static_cast<std::uint8_t>(10 * (x + y)), 255};
    });
    const GpuTexture texture = upload_texture(*gpu_, image, "Hand Texture");
    const ClockPipelines& pipelines = shared_pipelines();
    // The first vector is what u adds to (s, t), the second what v adds, the third the offset;
    // this gives s = 2v − 0.5 and t = 1.5 − 2u.
    const TransformUniform transform{{0, -2, 0, 0}, {2, 0, 0, 0}, {-0.5f, 1.5f, 0, 0}};
    const RasterImage result = render_dynamic(*gpu_, pipelines, texture, transform, 8);
    ASSERT_EQ(result.width, 8u);

    for (std::uint32_t y = 0; y < 8; ++y) {
        for (std::uint32_t x = 0; x < 8; ++x) {
            // Worked bounds with u = (x + 0.5) / 8. At x = 2, u = 0.3125, so t = 0.875 and the
            // texel row is 3. At x = 5, t = 0.125 and the row is 0. At x = 6, t = −0.125, which is
            // outside and so transparent. The columns follow from v in the same way.
            const bool inside = x >= 2 && x <= 5 && y >= 2 && y <= 5;
            // Texel column s * 4 = y - 1.5, row t * 4 = 5.5 - x (texel centres).
            const Rgba expected = inside ? pixel_at(image, y - 2, 5 - x) : Rgba{0, 0, 0, 0};
            expect_near(pixel_at(result, x, y), expected, "pixel " + std::to_string(x) + "," + std::to_string(y));
        }
    }
}

// A single-texel texture makes any sampled point give `colour`. The cases pin the accepted square
// to [0, 1] on both axes, with the edges included and 0.0001 beyond either edge rejected.
TEST_F(PipelinesTest, DynamicShaderSamplesExactlyOnTheSquaresEdges) {
    const Rgba colour{40, 80, 120, 200};
    const RasterImage image = make_image(1, 1, [&](std::uint32_t, std::uint32_t) { return colour; });
    const GpuTexture texture = upload_texture(*gpu_, image, "Hand Texture");
    const ClockPipelines& pipelines = shared_pipelines();
    const struct {
        float s;
        float t;
        bool sampled;
    } cases[] = {{0.0f, 0.0f, true},     {1.0f, 1.0f, true},      {0.0f, 1.0f, true},
                 {1.0f, 0.5f, true},     {1.0001f, 0.5f, false},  {-0.0001f, 0.5f, false},
                 {0.5f, 1.0001f, false}, {0.5f, -0.0001f, false}, {2.0f, 2.0f, false}};
    for (const auto& c : cases) {
        // Both axes zero: every fragment gets exactly (s, t).
        const TransformUniform transform{{0, 0, 0, 0}, {0, 0, 0, 0}, {c.s, c.t, 0, 0}};
        const RasterImage result = render_dynamic(*gpu_, pipelines, texture, transform, 2);
        ASSERT_EQ(result.width, 2u);
        const Rgba expected = c.sampled ? colour : Rgba{0, 0, 0, 0};
        // Pixel (1, 1) of the 2x2 target; with both axes zero any pixel would do.
        expect_near(pixel_at(result, 1, 1), expected,
                    "(s, t) = (" + std::to_string(c.s) + ", " + std::to_string(c.t) + ")");
    }
}

// The parameter is the fade progress written into the FadeUniform.
class FadeTest : public GpuTest, public ::testing::WithParamInterface<float> {};

TEST_P(FadeTest, MixesTheDigitsEachInItsOwnRectangle) {
    const float progress = GetParam();
    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255},
        none{0, 0, 0, 0};
    const RasterImage from = make_image(2, 1, [&](std::uint32_t x, std::uint32_t) { return x == 0 ? red : green; });
    const RasterImage to = make_image(2, 1, [&](std::uint32_t x, std::uint32_t) { return x == 0 ? blue : white; });
    const GpuTexture from_texture = upload_texture(*gpu_, from, "Glyph Texture");
    const GpuTexture to_texture = upload_texture(*gpu_, to, "Glyph Texture");
    const ClockPipelines& pipelines = shared_pipelines();

    // The old digit covers window pixels 0 and 1, the new one pixels 1 and 2; pixel 3 neither.
    const FadeUniform fade{{0, 0, 2, 1}, {1, 0, 2, 1}, progress, {0, 0, 0}};
    const RasterImage result = render_fade(*gpu_, pipelines, from_texture.view.get(), to_texture.view.get(), fade, 4);
    ASSERT_EQ(result.width, 4u);

    const Rgba old_digit[] = {red, green, none, none};
    const Rgba new_digit[] = {none, blue, white, none};
    Rgba expected[4]{};
    for (std::uint32_t x = 0; x < 4; ++x) {
        for (int c = 0; c < 4; ++c) {
            // Outside its rectangle a digit counts as transparent black. Worked case, progress
            // 0.5: pixel 1 mixes green and blue into (0, 128, 128, 255), and pixel 0 is half of
            // red, (128, 0, 0, 128).
            expected[x][c] = to_byte((old_digit[x][c] * (1.0 - progress) + new_digit[x][c] * progress) / 255.0);
        }
    }
    expect_row(result, expected, "");
}

// Names the cases p0, p50 and p100; the float is scaled and truncated so each name is a valid,
// distinct identifier.
INSTANTIATE_TEST_SUITE_P(Progress, FadeTest, ::testing::Values(0.0f, 0.5f, 1.0f),
                         [](const auto& info) { return "p" + std::to_string(static_cast<int>(info.param * 100)); });

// A 2x1 texture stretched over four target pixels: window pixel centres fall at texel
// coordinates 0.25, 0.75, 1.25 and 1.75. The texture's own sampler filters linearly and
// clamps to the edge; the "Fade Sampler" takes the nearest texel.
TEST_F(PipelinesTest, SamplersFilterLinearlyForTexturesAndNearestForTheFade) {
    // Linear case: pixel 1 sits at texel coordinate 0.75, a quarter of the way from texel 0's
    // centre (0.5) to texel 1's (1.5). That gives 200/4, 100/4 and 40/4, i.e. 50, 25, 10. Pixel 0
    // at 0.25 is clamped to the left texel.
    const Rgba left{0, 0, 0, 255}, right{200, 100, 40, 255};
    const RasterImage image = make_image(2, 1, [&](std::uint32_t x, std::uint32_t) { return x == 0 ? left : right; });
    const GpuTexture texture = upload_texture(*gpu_, image, "Layer");
    const ClockPipelines& pipelines = shared_pipelines();

    const RasterImage linear = render(*gpu_, pipelines, 4, 1, {0, 0, 0, 0},
                                      {{pipelines.static_pipeline.get(), {texture.bind_group.get()}, {}}});
    ASSERT_EQ(linear.width, 4u);
    const Rgba linear_expected[] = {left, {50, 25, 10, 255}, {150, 75, 30, 255}, right};
    expect_row(linear, linear_expected, "linear, ");

    // Both rectangles cover all four pixels and progress 0 shows only the old digit. Nearest
    // sampling sends 0.25 and 0.75 to texel 0 and 1.25 and 1.75 to texel 1.
    const FadeUniform fade{{0, 0, 4, 1}, {0, 0, 4, 1}, 0.0f, {0, 0, 0}};
    const RasterImage nearest = render_fade(*gpu_, pipelines, texture.view.get(), texture.view.get(), fade, 4);
    ASSERT_EQ(nearest.width, 4u);
    const Rgba nearest_expected[] = {left, left, right, right};
    expect_row(nearest, nearest_expected, "nearest, ");
}

// The quad vertex buffer takes queue writes; a quad whose corners run clockwise shows its
// back and is culled.
TEST_F(PipelinesTest, RewrittenQuadDrawsOnlyWhenItsCornersRunCounterClockwise) {
    // Uses its own set because the test rewrites the vertex buffer; the shared set stays untouched
    // for other tests.
    const ClockPipelines set = create_clock_pipelines(*gpu_, kTargetFormat);
    const Rgba colour{30, 60, 90, 255};
    const RasterImage image = make_image(1, 1, [&](std::uint32_t, std::uint32_t) { return colour; });
    const GpuTexture texture = upload_texture(*gpu_, image, "Layer");
    std::array<QuadVertex, 4> mirrored = kFullWindowQuad;
    // Negating x mirrors the quad, which reverses the winding of both its triangles.
    for (QuadVertex& vertex : mirrored) vertex.position[0] = -vertex.position[0];
    const struct {
        const std::array<QuadVertex, 4>* quad;
        Rgba expected;
    } cases[] = {{&mirrored, {0, 0, 0, 0}}, {&kFullWindowQuad, colour}};
    for (const auto& c : cases) {
        // The queue write is ordered before the submission that render makes, so each draw sees
        // the quad written just before it. The full-window case runs last and leaves the buffer as
        // it began.
        gpu::wgpu().wgpuQueueWriteBuffer(gpu_->queue.get(), set.vertex_buffer.get(), 0, c.quad->data(),
                                         sizeof(*c.quad));
        const RasterImage result =
            render(*gpu_, set, 2, 2, {0, 0, 0, 0}, {{set.static_pipeline.get(), {texture.bind_group.get()}, {}}});
        ASSERT_EQ(result.width, 2u);
        expect_near(pixel_at(result, 1, 1), c.expected, c.quad == &mirrored ? "clockwise" : "counter-clockwise");
    }
}

}  // namespace
}  // namespace quarvelin::gpu_test
