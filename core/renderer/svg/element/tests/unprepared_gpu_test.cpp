// Renderers that were never prepared: their update and render touch no GPU object, so a
// frame drawn with them shows nothing of them.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "element_fixture.hpp"
#include "test_elements.hpp"

namespace quarvelin::element_test {
namespace {

using ElementRenderers = ElementGpuTest;

TEST_F(ElementRenderers, DrawNothingBeforePrepare) {
    const ClockTime time = at(2024, 5, 1, 10, 0, 0, 0);
    std::vector<ClockElement> elements{rotate_element("hand", "$second"), sprite_element("sprite", "$second", "frame"),
                                       glyph_element("digit", "$second", "d", Point{1, 2}, Fade{400})};
    std::vector<std::unique_ptr<ElementRenderer>> renderers;
    for (ClockElement& element : elements) {
        auto made = create_element_renderer(std::move(element));
        ASSERT_TRUE(made) << made.error();
        renderers.push_back(std::move(*made));
    }
    renderers.push_back(create_badge_renderer());

    // Without a queue or a pass: anything they touched would crash here.
    const gpu::Queue no_queue;
    for (const auto& renderer : renderers) {
        renderer->update(no_queue, time);
        renderer->render(nullptr, time);
    }

    // In a real pass: the target keeps its clear colour, and the GPU reports no error
    // (checked when the test ends).
    std::vector<ElementRenderer*> drawn;
    for (const auto& renderer : renderers) drawn.push_back(renderer.get());
    const PixelSize window{40, 30};
    const RasterImage image = draw(window, drawn, time);
    ASSERT_EQ(image.width, window.width);
    ASSERT_EQ(image.height, window.height);
    ASSERT_EQ(image.pixels.size(), std::size_t{4} * window.width * window.height);
    EXPECT_TRUE(std::all_of(image.pixels.begin(), image.pixels.end(), [](std::uint8_t byte) { return byte == 0; }));
}

}  // namespace
}  // namespace quarvelin::element_test
