// Turns a face and a window into a GPU clock in its first state: the face is read and its
// first style computed, the GPU is set up (instance, adapter, surface, device, surface
// configuration, pipelines), the first loading frame is drawn and the first preparation
// started. Runs on the event-loop thread, which becomes the GPU device's thread, and blocks
// until the GPU's answers are there. Every failure releases what was made so far.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "quarvelin/face_source/face_source.hpp"
#include "quarvelin/renderer/gpu/setup.hpp"
#include "quarvelin/renderer/render_window.hpp"
#include "quarvelin/renderer/renderer_error.hpp"
#include "quarvelin/renderer/svg/clocks.hpp"
#include "quarvelin/renderer/svg/frame_target.hpp"
#include "quarvelin/renderer/svg/renderer/background_work.hpp"
#include "quarvelin/renderer/svg/renderer/preparing_renderer.hpp"
#include "quarvelin/settings/settings_map.hpp"
#include "quarvelin/support/result.hpp"

namespace quarvelin {

// Frames drawn without a window surface: into an offscreen texture (tests and benchmarks read
// the frames back), or into a target of the caller's own (one that copies each frame into a
// window through the CPU). No target: a new OffscreenTarget.
struct OffscreenDestination {
    std::shared_ptr<FrameTarget> target;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    WGPUTextureFormat format = WGPUTextureFormat_RGBA8Unorm;
};

// Where the clock draws: a window (kept alive while its surface lives) or an offscreen
// texture.
using RenderDestination = std::variant<std::shared_ptr<const RenderWindow>, OffscreenDestination>;

struct RendererOptions {
    Clocks clocks;
    std::shared_ptr<BackgroundWork> work;  // none: worker threads
    // Asks the chosen adapter for the device; none: gpu::create_gpu.
    std::function<Result<gpu::Gpu>(gpu::Instance, gpu::ChosenAdapter)> create_device;
};

using RendererCreation = Result<std::unique_ptr<PreparingRenderer>, RendererError>;

// Reads the face by its source and kind (a file whole, as UTF-8 text), then
// create_preparing_renderer with a copy of the settings.
RendererCreation create_renderer(const FaceSource& source, const SettingsMap& settings, RenderDestination destination,
                                 RendererOptions options = {});

// The creation proper, from the face's SVG text.
RendererCreation create_preparing_renderer(std::string_view svg_text, const SettingsMap& settings,
                                           RenderDestination destination, RendererOptions options = {});

// The surface configuration's format: the first offered one that is not sRGB, else the
// first offered. Undefined when none is offered.
WGPUTextureFormat choose_surface_format(const WGPUTextureFormat* formats, std::size_t count);

}  // namespace quarvelin
