/*
 * Builds a GPU clock in its preparing state from a face source or from its SVG text.
 * create_renderer refuses kinds other than SVG, reads a file or takes given content, and hands the
 * text to create_preparing_renderer. That function loads the face and computes its first style,
 * finds an adapter that can present to the window, makes the device, configures the target within
 * the device's size limit, and builds the pipelines. It returns at the first failure: no_gpu for
 * the instance, adapter and surface, failed for everything else. It ends by drawing a loading
 * frame and starting the first preparation, in that order.
 */
#include "quarvelin/renderer/svg/renderer/create_renderer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "quarvelin/metadata/parser.hpp"
#include "quarvelin/renderer/gpu/library.hpp"
#include "quarvelin/renderer/gpu/setup.hpp"
#include "quarvelin/renderer/svg/renderer/frame_size_limit.hpp"
#include "quarvelin/support/log.hpp"
#include "quarvelin/timing/step_timer.hpp"

namespace quarvelin {
namespace {

// The log target given to every QV_ log call in this file.
constexpr const char* kTarget = "quarvelin_core::renderer::svg::renderer";

// Wraps a message as the failed kind of RendererError, used for face, style and device failures.
Failure<RendererError> failed(std::string message) { return fail(RendererError::failed(std::move(message))); }
// Wraps a message as the no_gpu kind, used for instance, adapter and surface failures.
Failure<RendererError> no_gpu(std::string message) { return fail(RendererError::no_gpu(std::move(message))); }

// The window's surface, its target and the configuration it offers; or an offscreen texture.
struct Destination {
    std::shared_ptr<FrameTarget> target;
    // Empty for an offscreen destination; the later tests of it choose between the window path
    // (the presentation check and the capabilities) and the offscreen one.
    gpu::Surface surface;  // a window's only (the target holds it too)
};

}  // namespace

// For example, {BGRA8UnormSrgb, BGRA8Unorm} gives BGRA8Unorm, and a list holding only sRGB formats
// gives its first entry.
WGPUTextureFormat choose_surface_format(const WGPUTextureFormat* formats, std::size_t count) {
    // Returning here keeps formats[0] from being read when the list is empty.
    if (count == 0) return WGPUTextureFormat_Undefined;
    for (std::size_t i = 0; i < count; ++i) {
        if (!is_srgb_format(formats[i])) return formats[i];
    }
    return formats[0];
}

RendererCreation create_renderer(const FaceSource& source, const SettingsMap& settings, RenderDestination destination,
                                 RendererOptions options) {
    const SettingsMap own_settings = settings;
    // Only SVG goes on; SWF and Lottie fail before the source is read.
    switch (source.kind()) {
        case FaceKind::Swf:
            return failed("SWF support requires the `swf` feature");
        case FaceKind::Lottie:
            return failed("Lottie format not yet implemented");
        case FaceKind::Svg:
            break;
    }
    std::string text;
    // A file is read whole and content is copied; any other source variant is refused.
    if (const auto* file = std::get_if<FaceSource::File>(&source.variant())) {
        QV_INFO(kTarget, "Loading SVG file: {}", file->path);
        auto read = read_face_file(file->path);
        if (!read) return failed(fmt::format("Failed to load SVG: {}", read.error()));
        text = std::move(*read);
        QV_INFO(kTarget, "SVG loaded: {} bytes", text.size());
    } else if (const auto* content = std::get_if<FaceSource::Content>(&source.variant())) {
        text = content->text;
    } else {
        return failed("SVG content cannot be loaded from raw bytes");
    }
    // text is a local that outlives the call, so the string_view handed on stays valid for the
    // whole creation.
    return create_preparing_renderer(text, own_settings, std::move(destination), std::move(options));
}

RendererCreation create_preparing_renderer(std::string_view svg_text, const SettingsMap& settings,
                                           RenderDestination destination, RendererOptions options) {
    Clocks clocks = std::move(options.clocks);
    // A caller's BackgroundWork is kept as given; without one, real worker threads are used.
    std::shared_ptr<BackgroundWork> work = options.work ? std::move(options.work) : worker_threads();

    // The face and its first style.
    QV_DEBUG(kTarget, "Using SVG content: {} bytes", svg_text.size());
    // Timed on the monotonic clock; the steps are marked after the parse, the GPU setup and the
    // pipelines, and the timer then goes to the renderer.
    StepTimer timer = StepTimer::start("Startup", clocks.monotonic);
    QV_DEBUG(kTarget, "Parsing metadata...");
    // The face is read once: its tree (cropped to its bounds) goes on to the style updates.
    auto face = load_face(svg_text, settings);
    if (!face) return failed(std::move(face).error());
    const ClockMetadata& metadata = face->metadata;
    // Opaque black unless the face names a background, whose 8-bit channels are scaled into [0, 1]
    // (255 gives 1.0, 128 about 0.502); alpha stays 1.
    WGPUColor clear_colour{0.0, 0.0, 0.0, 1.0};
    if (metadata.background) {
        clear_colour = {metadata.background->r / 255.0, metadata.background->g / 255.0, metadata.background->b / 255.0,
                        1.0};
    }
    if (!metadata.elements.empty()) {
        QV_INFO(kTarget, "Found {} clock elements in metadata", metadata.elements.size());
        for (const ClockElement& element : metadata.elements) {
            QV_DEBUG(kTarget, "  - {}: {}", element.id, debug_form(element.transform));
        }
    } else {
        QV_INFO(kTarget, "No clock elements found in metadata - rendering as static SVG");
    }
    // metadata refers into face, so it is read only before face is moved into the style here.
    ClockStyle style(std::move(*face));
    // The first update at the current wall time must yield StyleChanged; a failure, or any other
    // result, ends the creation.
    StyleChange first = style.update(clocks.wall());
    if (auto* failure = std::get_if<StyleFailed>(&first)) return failed(std::move(failure->error));
    auto* changed = std::get_if<StyleChanged>(&first);
    if (changed == nullptr) return failed("the first drawing is always made");
    // The style's size becomes the look's scale.
    FirstLook look{std::move(changed->svg), std::move(changed->layers), std::move(changed->elements), changed->size};
    timer.step("metadata parse");

    // The GPU: a probe without a surface, the surface, and the probe's adapter when it can
    // present to the surface; else a second walk that skips what the probe was refused.
    auto instance = gpu::create_instance();
    if (!instance) return no_gpu(fmt::format("Failed to find adapter: {}", instance.error()));
    gpu::AdapterRefusals refusals;
    // The probe names no surface; refusals records the adapters it was refused, for the second
    // walk.
    auto adapter = gpu::request_adapter(*instance, nullptr, &refusals);
    if (!adapter) return no_gpu(fmt::format("Failed to find adapter: {}", adapter.error()));
    Destination target;
    if (const auto* window = std::get_if<std::shared_ptr<const RenderWindow>>(&destination)) {
        // A missing window, X11 display or window handle fails before any surface is made.
        if (!*window || (*window)->x11_display() == nullptr || (*window)->x11_window() == 0) {
            return no_gpu("Failed to create surface: the window has no display or window handle");
        }
        auto surface = gpu::create_xlib_surface(*instance, (*window)->x11_display(), (*window)->x11_window());
        if (!surface) return no_gpu(fmt::format("Failed to create surface: {}", surface.error()));
        // One reference stays here for the adapter check and the capabilities; the other goes into
        // the SurfaceTarget together with the window it draws to.
        target.surface = surface->share();
        target.target = std::make_shared<SurfaceTarget>(std::move(*surface), *window);
    } else {
        target.target = std::get<OffscreenDestination>(destination).target;
        // An offscreen destination without a target gets a new OffscreenTarget.
        if (!target.target) target.target = std::make_shared<OffscreenTarget>();
    }
    if (target.surface && !gpu::can_present(adapter->adapter, target.surface.get())) {
        adapter->adapter = gpu::Adapter();  // the probe's adapter goes before the next is asked for
        adapter = gpu::request_adapter(*instance, target.surface.get(), &refusals);
        if (!adapter) return no_gpu(fmt::format("Failed to find adapter: {}", adapter.error()));
    }
    QV_INFO(kTarget, "GPU adapter: {} ({}, {})", adapter->description.name,
            gpu::backend_name(adapter->description.backend), gpu::adapter_type_name(adapter->description.type));
    // The raw handle is taken before the adapter is moved into device creation, because the
    // capabilities query needs it afterwards.
    const WGPUAdapter adapter_handle = adapter->adapter.get();
    // A device creator given in the options replaces gpu::create_gpu; its failure is reported as
    // failed, not no_gpu.
    auto made = options.create_device ? options.create_device(instance->share(), std::move(*adapter))
                                      : gpu::create_gpu(instance->share(), std::move(*adapter));
    if (!made) return failed(fmt::format("Failed to create device: {}", made.error()));
    auto gpu = std::make_shared<const gpu::Gpu>(std::move(*made));
    // The target receives the GPU before it is configured.
    target.target->use_gpu(*gpu);
    // Read from the new device; the limit is later handed to the renderer.
    auto size_limit = std::make_shared<FrameSizeLimit>(FrameSizeLimit::of_device(gpu->device));

    // The surface configuration.
    SurfaceConfiguration configuration;
    if (target.surface) {
        const auto& api = gpu::wgpu();
        WGPUSurfaceCapabilities capabilities{};
        // Capabilities that cannot be read count as no GPU.
        if (api.wgpuSurfaceGetCapabilities(target.surface.get(), adapter_handle, &capabilities) != WGPUStatus_Success) {
            return no_gpu("Failed to create surface: the surface's capabilities cannot be read");
        }
        // At least one format, present mode and alpha mode are needed; the first present mode and
        // the first alpha mode are taken.
        const bool usable =
            capabilities.formatCount > 0 && capabilities.presentModeCount > 0 && capabilities.alphaModeCount > 0;
        if (usable) {
            configuration.format = choose_surface_format(capabilities.formats, capabilities.formatCount);
            configuration.present_mode = capabilities.presentModes[0];
            configuration.alpha_mode = capabilities.alphaModes[0];
        }
        // Freed before the usable check, so the members are released on both outcomes.
        api.wgpuSurfaceCapabilitiesFreeMembers(capabilities);
        if (!usable) return no_gpu("Failed to create surface: the surface offers no format, present or alpha mode");
        // The window is known to be non-null here, since it was checked before the surface was
        // made.
        const WindowSize size = std::get<std::shared_ptr<const RenderWindow>>(destination)->inner_size();
        configuration.width = size.width;
        configuration.height = size.height;
    } else {
        const auto& offscreen = std::get<OffscreenDestination>(destination);
        configuration.format = offscreen.format;
        // Offscreen targets always use Fifo and Opaque; the format comes from the destination
        // (RGBA8Unorm by default).
        configuration.present_mode = WGPUPresentMode_Fifo;
        configuration.alpha_mode = WGPUCompositeAlphaMode_Opaque;
        configuration.width = offscreen.width;
        configuration.height = offscreen.height;
    }
    // A window not sized yet cannot be configured; it is configured again when it is.
    configuration.width = std::max(configuration.width, 1u);
    configuration.height = std::max(configuration.height, 1u);
    // A window larger than the device's textures is drawn in its top left part.
    const WindowSize fitted = size_limit->fit(WindowSize{configuration.width, configuration.height});
    configuration.width = fitted.width;
    configuration.height = fitted.height;
    // The target is configured with the fitted size, which is also what the preparation later
    // works from.
    target.target->configure(gpu->device, configuration);
    timer.step("gpu setup");

    QV_DEBUG(kTarget, "Creating render pipeline...");
    // The pipelines are built for the chosen format and shared by the context and the loading
    // indicator.
    auto pipelines = std::make_shared<const ClockPipelines>(create_clock_pipelines(*gpu, configuration.format));
    QV_DEBUG(kTarget, "Pipeline created");
    timer.step("pipeline creation");

    // The GPU, target and pipelines are shared; the clocks are copied into both the context and
    // the indicator.
    RendererContext context{gpu, target.target, pipelines, clocks, std::move(work)};
    LoadingIndicator loading(gpu, target.target, pipelines, configuration, clocks);
    auto renderer =
        std::make_unique<PreparingRenderer>(std::move(context), configuration, clear_colour, std::move(style),
                                            std::move(look), std::move(timer), std::move(loading));
    renderer->set_size_limit(std::move(size_limit));
    // The first loading frame is on screen before the preparation starts on its worker.
    renderer->draw_loading_frame();
    // No preparation runs yet, so this starts the first one, for the configured size.
    renderer->restart_preparation();
    // The unique_ptr converts into the successful RendererCreation.
    return renderer;
}

}  // namespace quarvelin
