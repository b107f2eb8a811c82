// The GPU clock while the first preparation of its face runs: it keeps the face and the GPU
// objects that creation made, shows the loading indicator, and is polled once per redraw
// until the preparation delivers (it then becomes the SvgClockRenderer) or fails. A resize
// while preparing starts the preparation again for the new size.
//
// Threads: every operation runs on the event-loop thread, which is also the GPU device's
// thread; the GPU work that the preparation's worker hands over is run at every poll.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quarvelin/metadata/style.hpp"
#include "quarvelin/renderer/svg/loading/loading_indicator.hpp"
#include "quarvelin/renderer/svg/renderer/frame_size_limit.hpp"
#include "quarvelin/renderer/svg/renderer/svg_clock_renderer.hpp"
#include "quarvelin/timing/step_timer.hpp"

namespace quarvelin {

// The face as its first style drew it.
struct FirstLook {
    std::string face_text;
    LayerList layer_texts;
    std::vector<ClockElement> clock_elements;
    float scale = 1.0f;
};

class PreparingRenderer {
public:
    struct Pending {};
    struct Failed {
        std::string error;
    };
    using Ready = std::unique_ptr<SvgClockRenderer>;
    using Poll = std::variant<Pending, Failed, Ready>;

    // No preparation runs yet (restart_preparation starts the first one).
    PreparingRenderer(RendererContext context, SurfaceConfiguration configuration, WGPUColor clear_colour,
                      ClockStyle style, FirstLook look, StepTimer startup_timer, LoadingIndicator loading);
    ~PreparingRenderer();
    PreparingRenderer(const PreparingRenderer&) = delete;
    PreparingRenderer& operator=(const PreparingRenderer&) = delete;

    // Asks the preparation without waiting: nothing yet draws a loading frame (at most one
    // per 16 ms) and is pending; a failure or a worker gone silent is failed; the prepared
    // clock is ready, after which this object holds nothing and every poll is pending.
    Poll poll();
    // A zero side or the size already held is ignored; any other size (cut to the size limit,
    // when there is one) configures the target again and starts the preparation anew.
    void resize(std::uint32_t width, std::uint32_t height);
    // The largest frame the device draws; the clock that takes over keeps to it too.
    void set_size_limit(std::shared_ptr<FrameSizeLimit> limit) { size_limit_ = std::move(limit); }
    const std::shared_ptr<FrameSizeLimit>& size_limit() const { return size_limit_; }
    // Stops the running preparation, if any, and starts one for the current window size.
    void restart_preparation();

    // Draws a loading frame now unless one was drawn less than 16 ms ago (creation draws the
    // first one just before the first preparation starts).
    LoadingFrame draw_loading_frame() { return loading_.draw(); }

    // When the next loading frame is due (the view's wake-up reads it while preparing).
    Instant next_loading_frame() const { return loading_.next_frame(); }
    bool preparing() const { return preparation_.has_value(); }
    const SurfaceConfiguration& configuration() const { return configuration_; }
    const LoadingIndicator& loading_indicator() const { return loading_; }
    const std::shared_ptr<gpu::DeviceThread>& device_thread() const { return context_.gpu->device_thread; }
    // The GPU, target and pipelines it draws with (tests and benchmarks read frames back).
    const RendererContext& context() const { return context_; }

private:
    RendererContext context_;
    SurfaceConfiguration configuration_;
    WGPUColor clear_colour_;
    std::optional<ClockStyle> style_;  // handed to the clock when it is ready
    FirstLook look_;
    StepTimer startup_timer_;
    LoadingIndicator loading_;
    std::optional<PreparationHandle> preparation_;
    std::shared_ptr<FrameSizeLimit> size_limit_;
};

}  // namespace quarvelin
