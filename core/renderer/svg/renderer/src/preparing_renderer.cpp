/*
 * Shows a loading indicator while a background preparation renders the clock, then hands over to
 * an SvgClockRenderer. poll is called repeatedly. It pumps GPU work and draws the loading
 * indicator while nothing has arrived. On a result it either reports failure or uploads the
 * prepared layer images and builds the clock renderer from the moved-out style and look. resize
 * reconfigures the surface and restarts preparation for the new size. style_ also acts as a flag:
 * once it has been handed to the clock renderer it is reset, and restart_preparation then starts
 * nothing.
 */
#include "quarvelin/renderer/svg/renderer/preparing_renderer.hpp"

#include <utility>

#include "quarvelin/renderer/svg/gpu_frame.hpp"
#include "quarvelin/support/log.hpp"

namespace quarvelin {
namespace {

constexpr const char* kTarget = "quarvelin_core::renderer::svg::renderer";

}  // namespace

PreparingRenderer::PreparingRenderer(RendererContext context, SurfaceConfiguration configuration,
                                     WGPUColor clear_colour, ClockStyle style, FirstLook look, StepTimer startup_timer,
                                     LoadingIndicator loading)
    : context_(std::move(context)),
      configuration_(configuration),
      clear_colour_(clear_colour),
      style_(std::move(style)),
      look_(std::move(look)),
      startup_timer_(std::move(startup_timer)),
      loading_(std::move(loading)) {}

PreparingRenderer::~PreparingRenderer() {
    if (preparation_) preparation_->cancel();
}

PreparingRenderer::Poll PreparingRenderer::poll() {
    pump_gpu_work(*context_.gpu);
    // Until a preparation runs, each poll returns Pending without drawing the loading indicator.
    // After a result has been taken, polls also return Pending.
    if (!preparation_) return Pending{};

    Polled<PreparationMessage> polled = preparation_->try_receive();
    if (std::holds_alternative<NothingYet>(polled)) {
        loading_.draw();
        return Pending{};
    }
    // Any outcome ends the preparation. It is cancelled and dropped before the outcome is checked,
    // so a failure is reported once and later polls return Pending.
    preparation_->cancel();
    preparation_.reset();
    // A closed channel means the worker ended without sending a message.
    if (std::holds_alternative<ChannelClosed>(polled)) return Failed{"Renderer preparation panicked"};
    PreparationMessage& message = std::get<PreparationMessage>(polled);
    if (!message) return Failed{std::move(message).error()};

    PreparedClock& prepared = *message;
    startup_timer_.step("preview preparation");
    startup_timer_.total();

    ClockLook look;
    look.face_text = std::move(look_.face_text);
    look.layer_texts = std::move(look_.layer_texts);
    look.clock_elements = std::move(look_.clock_elements);
    // One texture per layer image, with an empty GpuTexture where an image is missing, so
    // layers[i] stays paired with elements[i] in draw_scene.
    look.layers.reserve(prepared.layer_images.size());
    for (const auto& image : prepared.layer_images) {
        look.layers.push_back(image ? upload_texture(*context_.gpu, *context_.pipelines, *image, "Layer")
                                    : GpuTexture{});
    }
    look.elements = std::move(prepared.elements);
    look.fitted_size = prepared.fitted_size;
    // The scale comes from the first look, not from the preparation.
    look.scale = look_.scale;
    // The clock writes its face quad over the loading indicator's.
    auto ready = std::make_unique<SvgClockRenderer>(context_, configuration_, clear_colour_, std::move(*style_),
                                                    std::move(look));
    // Emptying style_ after the move marks the hand-over, which restart_preparation checks.
    style_.reset();
    return ready;
}

void PreparingRenderer::resize(std::uint32_t width, std::uint32_t height) {
    // A zero-sized window keeps the current configuration and preparation.
    if (width == 0 || height == 0) return;
    // When a limit is known the size is clamped before the comparison below. A new size that
    // clamps to the current one therefore does nothing.
    if (size_limit_) {
        const WindowSize fitted = size_limit_->fit(WindowSize{width, height});
        width = fitted.width;
        height = fitted.height;
    }
    if (width == configuration_.width && height == configuration_.height) return;
    QV_INFO(kTarget, "Resize to {}x{} while preparing, preparing again", width, height);
    configuration_.width = width;
    configuration_.height = height;
    // The surface is reconfigured before the preparation restarts, so the new preparation and the
    // surface agree on the size.
    context_.target->configure(context_.gpu->device, configuration_);
    loading_.set_configuration(configuration_);
    restart_preparation();
}

void PreparingRenderer::restart_preparation() {
    if (preparation_) {
        preparation_->cancel();
        preparation_.reset();
    }
    if (!style_) return;  // the clock took over already
    preparation_ = context_.work->start_preparation(
        Preparation::create(context_.preparation_gpu(), look_.face_text, look_.layer_texts, look_.clock_elements,
                            configuration_.width, configuration_.height, look_.scale));
}

}  // namespace quarvelin
