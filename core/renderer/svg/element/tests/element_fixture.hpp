// Drawing element renderers headless: a GPU test fixture with the pipeline set of the tests'
// target format, a preparation context for a face text, and one render pass that draws
// renderers the way the clock renderer does (face quad, then each renderer with its pipeline).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gpu_fixture.hpp"
#include "quarvelin/renderer/svg/element/element_renderer.hpp"

namespace quarvelin::element_test {

// Everything a PrepareContext lends, for one face text and window.
struct Preparing {
    Preparing(const gpu::Gpu& gpu, std::shared_ptr<const ClockPipelines> pipelines, std::string svg_text,
              PixelSize window, PixelSize box);

    PrepareContext context() const;

    const gpu::Gpu& gpu;
    std::shared_ptr<const ClockPipelines> pipelines;
    std::string svg_text;
    RenderTree tree;
    mutable GlyphSetCache glyph_cache;
    PixelSize window;
    PixelSize box;
    PixelSize fitted;
};

class ElementGpuTest : public gpu_test::GpuTest {
protected:
    // Made once per program, shared by the tests.
    static std::shared_ptr<const ClockPipelines> pipelines();

    // Clears a window-sized target to transparent black, draws the renderers and reads it
    // back.
    RasterImage draw(PixelSize window, const std::vector<ElementRenderer*>& renderers, const ClockTime& time);
};

}  // namespace quarvelin::element_test
