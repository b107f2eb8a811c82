#include "quarvelin/program/clock_renderer_factory.hpp"

#include <utility>

#include "quarvelin/program/window_copy_target.hpp"
#include "quarvelin/renderer/svg/renderer/create_renderer.hpp"

namespace quarvelin {

namespace {

using Created = Result<std::unique_ptr<RendererPreparation>, RendererCreationError>;

// The GPU clock while its first preparation runs, as the view polls it.
class GpuClockPreparation final : public RendererPreparation {
public:
    explicit GpuClockPreparation(std::unique_ptr<PreparingRenderer> renderer) : renderer_(std::move(renderer)) {}

    Poll poll() override {
        PreparingRenderer::Poll polled = renderer_->poll();
        if (auto* failed = std::get_if<PreparingRenderer::Failed>(&polled)) return Failed{std::move(failed->error)};
        if (auto* ready = std::get_if<PreparingRenderer::Ready>(&polled)) {
            return Ready{std::unique_ptr<ClockRenderer>(std::move(*ready))};
        }
        return Pending{};
    }
    void resize(std::uint32_t width, std::uint32_t height) override { renderer_->resize(width, height); }
    Instant next_loading_frame() const override { return renderer_->next_loading_frame(); }

private:
    std::unique_ptr<PreparingRenderer> renderer_;
};

RendererCreationError::Kind creation_kind(RendererError::Kind kind) {
    return kind == RendererError::Kind::NoGpu ? RendererCreationError::Kind::NoGpu
                                              : RendererCreationError::Kind::Failed;
}

// The destination of the frames for the window by the route.
Result<RenderDestination, RendererCreationError> destination_for(const std::shared_ptr<RenderWindow>& window,
                                                                 FrameRoute route) {
    if (route == FrameRoute::WindowSurface) return RenderDestination(std::shared_ptr<const RenderWindow>(window));
    auto presenter_window = std::dynamic_pointer_cast<PresenterWindow>(window);
    if (!presenter_window) {
        return fail(RendererCreationError{RendererCreationError::Kind::NoGpu,
                                          "Failed to create surface: the window cannot show CPU frames"});
    }
    auto presenter = presenter_window->create_frame_presenter();
    if (!presenter) {
        return fail(RendererCreationError{RendererCreationError::Kind::NoGpu,
                                          "Failed to create surface: " + std::move(presenter).error()});
    }
    const WindowSize size = window->inner_size();
    OffscreenDestination offscreen;
    offscreen.target = std::make_shared<WindowCopyTarget>(std::move(*presenter));
    offscreen.width = size.width;
    offscreen.height = size.height;
    offscreen.format = WindowCopyTarget::kFormat;
    return RenderDestination(std::move(offscreen));
}

}  // namespace

RendererFactory clock_renderer_factory(std::shared_ptr<GpuWorkForwarding> forwarding, FrameRoute route) {
    return [forwarding = std::move(forwarding), route](const FaceSource& face, const SettingsMap& settings,
                                                       std::shared_ptr<RenderWindow> window) -> Created {
        auto destination = destination_for(window, route);
        if (!destination) return fail(std::move(destination).error());
        RendererCreation created = create_renderer(face, settings, std::move(*destination));
        if (!created) {
            RendererError error = std::move(created).error();
            return fail(RendererCreationError{creation_kind(error.kind), std::move(error.message)});
        }
        std::unique_ptr<PreparingRenderer> renderer = std::move(created).value();
        if (forwarding) GpuWorkForwarding::attach(forwarding, renderer->device_thread());
        return std::unique_ptr<RendererPreparation>(std::make_unique<GpuClockPreparation>(std::move(renderer)));
    };
}

}  // namespace quarvelin
