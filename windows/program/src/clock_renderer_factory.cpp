#include "quarvelin/program/clock_renderer_factory.hpp"

#include <utility>

#include "quarvelin/renderer/svg/renderer/create_renderer.hpp"

namespace quarvelin {

namespace {

using Created = Result<std::unique_ptr<RendererPreparation>, RendererError>;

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

}  // namespace

RendererFactory clock_renderer_factory(std::shared_ptr<GpuWorkForwarding> forwarding) {
    return [forwarding = std::move(forwarding)](const FaceSource& face, const SettingsMap& settings,
                                                std::shared_ptr<RenderWindow> window) -> Created {
        RendererCreation created =
            create_renderer(face, settings, std::shared_ptr<const RenderWindow>(std::move(window)));
        if (!created) return fail(std::move(created).error());
        std::unique_ptr<PreparingRenderer> renderer = std::move(created).value();
        if (forwarding) GpuWorkForwarding::attach(forwarding, renderer->device_thread());
        return std::unique_ptr<RendererPreparation>(std::make_unique<GpuClockPreparation>(std::move(renderer)));
    };
}

}  // namespace quarvelin
