// The view owns the clock renderer of the window: it creates it (or the no-GPU message),
// waits for its first preparation, then on each redraw decides whether a frame is due,
// takes the clock time, moves the night dim level (a one-second linear fade) and draws.
// Frames follow the wall clock: a tick falls 5 ms after each multiple of the update
// interval; between ticks frames are drawn only while something moves.
// Event-loop thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "quarvelin/face_source/face_source.hpp"
#include "quarvelin/night/night_settings.hpp"
#include "quarvelin/renderer/clock_renderer.hpp"
#include "quarvelin/renderer/message_renderer.hpp"
#include "quarvelin/settings/settings_map.hpp"
#include "quarvelin/support/result.hpp"
#include "quarvelin/view/clock.hpp"
#include "quarvelin/view/renderer_factory.hpp"

namespace quarvelin {

struct ViewDependencies {
    std::shared_ptr<const Clock> clock = system_clock();
    RendererFactory create_renderer;
    MessageRendererFactory create_message_renderer = default_message_renderer_factory();
};

class View {
public:
    // Runs the renderer set-up on the calling thread. Without a GPU the view shows the
    // message instead (logged at error level); other failures return their text.
    static Result<std::unique_ptr<View>> create(const FaceSource& face, std::shared_ptr<PresenterWindow> window,
                                                const SettingsMap& settings, std::uint64_t update_interval_ms,
                                                const ViewDependencies& dependencies);

    // While preparing: polls the preparation (a loading frame, or the clock renderer taken
    // in). Then one frame decision. Fails with the text of a failed preparation.
    Result<void> render();
    // A new inner window size in physical pixels.
    void resize(std::uint32_t width, std::uint32_t height);
    // When the view next needs a frame, or none.
    std::optional<Instant> next_deadline() const;
    // One frame decision and, when due, one frame.
    void tick();

    bool is_preparing() const { return preparation_ != nullptr; }
    Instant next_tick() const { return next_tick_; }
    // While preparing: when the next loading frame is due.
    std::optional<Instant> next_loading_frame() const;
    // Shows a simulated clock from `start` on instead of the local time.
    void start_simulated_clock(const ClockTime& start);

private:
    struct Fade {
        Instant start;
        float from = 1.0f;
        float to = 1.0f;
    };
    struct Simulated {
        ClockTime start;
        std::chrono::nanoseconds elapsed{0};
    };

    View(std::shared_ptr<const Clock> clock, const SettingsMap& settings, std::uint64_t update_interval_ms,
         bool continuous);

    float level_at(Instant now) const;
    bool is_fading(Instant now) const;
    ClockTime take_clock_time(Instant now);

    std::shared_ptr<const Clock> clock_;
    std::unique_ptr<RendererPreparation> preparation_;
    std::unique_ptr<ClockRenderer> renderer_;
    Instant next_tick_;
    Instant created_;
    Instant last_frame_;
    Instant last_tick_;
    std::optional<Fade> fade_;
    float applied_dim_ = 1.0f;
    NightSettings night_;
    std::uint64_t update_interval_ms_ = 1000;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> pending_resize_;
    bool continuous_ = false;
    bool first_frame_done_ = false;
    std::optional<Simulated> simulated_;
};

// The next tick after `now` when the wall clock reads `wall_millis`: 5 ms after the next
// multiple of the interval (an interval of 0 counts as 1 ms).
Instant next_tick_after(Instant now, std::int64_t wall_millis, std::uint64_t update_interval_ms);

}  // namespace quarvelin
