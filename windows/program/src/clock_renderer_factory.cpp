/*
 * Builds the view's renderer factory, a closure that makes one GPU clock per face and window. It
 * picks where frames go by route: the window's own surface, or an offscreen WindowCopyTarget that
 * copies frames through a presenter the window creates. It then creates the renderer and hooks the
 * forwarding onto the renderer's device thread. It hands the view a GpuClockPreparation to poll.
 * Once ready, the clock is wrapped in SizeLimitedClock when the renderer reports a frame size
 * limit, so later resizes are fitted to it.
 */
#include "quarvelin/program/clock_renderer_factory.hpp"

#include <utility>

#include "quarvelin/program/window_copy_target.hpp"
#include "quarvelin/renderer/svg/renderer/create_renderer.hpp"

namespace quarvelin {

namespace {

using Created = Result<std::unique_ptr<RendererPreparation>, RendererError>;

// The prepared clock, whose window sizes are cut to the largest frame its device draws.
class SizeLimitedClock final : public ClockRenderer {
public:
    SizeLimitedClock(std::unique_ptr<ClockRenderer> clock, std::shared_ptr<FrameSizeLimit> limit)
        : clock_(std::move(clock)), limit_(std::move(limit)) {}

    void render(const ClockTime& time) override { clock_->render(time); }
    // Only resize is changed: the window's size is fitted to the limit first, while the other
    // calls go straight to the wrapped clock.
    void resize(std::uint32_t width, std::uint32_t height) override {
        const WindowSize fitted = limit_->fit(WindowSize{width, height});
        clock_->resize(fitted.width, fitted.height);
    }
    std::optional<Instant> next_deadline() const override { return clock_->next_deadline(); }
    void set_dim(float factor) override { clock_->set_dim(factor); }

private:
    std::unique_ptr<ClockRenderer> clock_;
    std::shared_ptr<FrameSizeLimit> limit_;
};

// The GPU clock while its first preparation runs, as the view polls it.
class GpuClockPreparation final : public RendererPreparation {
public:
    explicit GpuClockPreparation(std::unique_ptr<PreparingRenderer> renderer) : renderer_(std::move(renderer)) {}

    Poll poll() override {
        PreparingRenderer::Poll polled = renderer_->poll();
        // A failed preparation hands its error to the view, which then shows it instead of a
        // clock.
        if (auto* failed = std::get_if<PreparingRenderer::Failed>(&polled)) return Failed{std::move(failed->error)};
        if (auto* ready = std::get_if<PreparingRenderer::Ready>(&polled)) {
            std::unique_ptr<ClockRenderer> clock = std::move(*ready);
            // Without a size limit the clock is returned unwrapped, so resizes reach it as given.
            if (const auto& limit = renderer_->size_limit()) {
                clock = std::make_unique<SizeLimitedClock>(std::move(clock), limit);
            }
            return Ready{std::move(clock)};
        }
        return Pending{};
    }
    void resize(std::uint32_t width, std::uint32_t height) override { renderer_->resize(width, height); }
    Instant next_loading_frame() const override { return renderer_->next_loading_frame(); }

private:
    std::unique_ptr<PreparingRenderer> renderer_;
};

// The destination of the frames for the window by the route.
Result<RenderDestination, RendererError> destination_for(const std::shared_ptr<RenderWindow>& window,
                                                         FrameRoute route) {
    if (route == FrameRoute::WindowSurface) return RenderDestination(std::shared_ptr<const RenderWindow>(window));
    // The CPU route needs a window that can make a frame presenter; any other window is answered
    // as no GPU, so the view shows the no-GPU message.
    auto presenter_window = std::dynamic_pointer_cast<PresenterWindow>(window);
    if (!presenter_window) {
        return fail(RendererError::no_gpu("Failed to create surface: the window cannot show CPU frames"));
    }
    auto presenter = presenter_window->create_frame_presenter();
    if (!presenter) return fail(RendererError::no_gpu("Failed to create surface: " + std::move(presenter).error()));
    // The offscreen size is the window's inner size at creation; later sizes reach the renderer
    // through resize.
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
        if (!created) return fail(std::move(created).error());
        std::unique_ptr<PreparingRenderer> renderer = std::move(created).value();
        // A null forwarding attaches no waker. Attaching drops the waker of any earlier device
        // thread, so only the newest renderer's device wakes the loop.
        if (forwarding) GpuWorkForwarding::attach(forwarding, renderer->device_thread());
        return std::unique_ptr<RendererPreparation>(std::make_unique<GpuClockPreparation>(std::move(renderer)));
    };
}

}  // namespace quarvelin
