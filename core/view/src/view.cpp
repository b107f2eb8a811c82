/*
 * Implements the system clock, date arithmetic, the wall-clock aligned tick schedule and the View.
 * View::create builds either a preparing GPU renderer or, on a NoGpu error, a message renderer.
 * render polls the preparation until a renderer is ready and then calls tick. tick decides whether
 * a frame is due, reads the real or simulated clock time, starts a one-second dim fade when the
 * night target changes, and draws. next_deadline tells the caller when the next frame is needed,
 * from the renderer's deadline and the fade cadence.
 */
#include "quarvelin/view/view.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <type_traits>

#include "quarvelin/support/log.hpp"
#include "quarvelin/timing/duration.hpp"

namespace quarvelin {

namespace {

constexpr const char* kTarget = "quarvelin_core::view";

constexpr const char* kNoGpuTitle = "The screensaver cannot run on this computer";
constexpr const char* kNoGpuLine1 = "No graphics card is available through Vulkan or OpenGL ES.";
constexpr const char* kNoGpuLine2 = "This is usual in a virtual machine.";

constexpr std::uint64_t kMillisPerDay = 86'400'000;
// The frame cadence of a moving dim level.
constexpr auto kFrameCadence = std::chrono::milliseconds(16);
// A tick further away than this (an interval of centuries) is put here instead, so the
// instant stays within the clock's range.
constexpr std::uint64_t kMaxTickDistanceMs = 1'000'000'000'000;

class SystemClock final : public Clock {
public:
    Instant now() const override { return std::chrono::steady_clock::now(); }
    std::int64_t wall_millis() const override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    }
    ClockTime local_time() const override { return ClockTime::now_local(); }
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
    // Counting years from March puts the leap day last and gives the months a fixed pattern;
    // 400-year eras of 146,097 days handle negative years. Example for 1970-01-01: y becomes 1969,
    // era 4, yoe 369, doy 306 and doe 135080, and 4 × 146097 + 135080 − 719468 = 0.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civil_from_days(std::int64_t z, std::int64_t& y, std::int64_t& m, std::int64_t& d) {
    // The inverse of days_from_civil: it shifts to the March-based origin, splits the count into
    // eras and a year of era, then maps the day of year back to month and day, moving January and
    // February into the next year.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

float seconds_since(Instant start, Instant now) {
    const auto span = now - start;
    // Converting the whole seconds and the nanosecond rest separately keeps the fraction from
    // being rounded away in one large float.
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(span);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(span - whole);
    return static_cast<float>(whole.count()) + static_cast<float>(nanos.count()) / 1e9f;
}

}  // namespace

std::shared_ptr<const Clock> system_clock() {
    // Created once on the first call and shared by every caller.
    static const auto clock = std::make_shared<const SystemClock>();
    return clock;
}

CalendarDate add_days(const CalendarDate& date, std::uint64_t days) {
    constexpr CalendarDate latest{std::numeric_limits<std::int32_t>::max(), 12, 31};
    const std::int64_t start = days_from_civil(date.year, date.month, date.day);
    const std::int64_t last = days_from_civil(latest.year, latest.month, latest.day);
    // Comparing the count with the days left before the latest date avoids adding a huge count to
    // start; any count beyond it returns the latest date.
    if (days > static_cast<std::uint64_t>(last - start)) return latest;
    std::int64_t y = 0;
    std::int64_t m = 0;
    std::int64_t d = 0;
    civil_from_days(start + static_cast<std::int64_t>(days), y, m, d);
    return CalendarDate{static_cast<std::int32_t>(y), static_cast<std::uint32_t>(m), static_cast<std::uint32_t>(d)};
}

MessageRendererFactory default_message_renderer_factory() {
    return [](std::shared_ptr<PresenterWindow> window, std::string title,
              std::vector<std::string> lines) -> Result<std::unique_ptr<ClockRenderer>> {
        auto renderer = MessageRenderer::create(*window, std::move(title), std::move(lines));
        QV_TRY(renderer);
        return std::unique_ptr<ClockRenderer>(std::move(renderer).value());
    };
}

Instant next_tick_after(Instant now, std::int64_t wall_millis, std::uint64_t update_interval_ms) {
    // A wall time before 1970 counts as 0, and an interval of 0 as 1 ms. Example: a wall time of
    // 12,345 ms with a 1000 ms interval is 655 ms short of the next multiple, so the tick falls at
    // now + 660 ms. An exact multiple waits a full interval.
    const std::uint64_t wall = wall_millis > 0 ? static_cast<std::uint64_t>(wall_millis) : 0;
    const std::uint64_t period = std::max<std::uint64_t>(update_interval_ms, 1);
    const std::uint64_t ahead = std::min(period - wall % period, kMaxTickDistanceMs);
    return now + std::chrono::milliseconds(static_cast<std::int64_t>(ahead)) + std::chrono::milliseconds(5);
}

View::View(std::shared_ptr<const Clock> clock, const SettingsMap& settings, std::uint64_t update_interval_ms,
           bool continuous)
    : clock_(std::move(clock)),
      night_(NightSettings::from_settings(settings)),
      update_interval_ms_(update_interval_ms),
      continuous_(continuous) {
    // All instants start at creation, so the first tick is due at once.
    const Instant now = clock_->now();
    next_tick_ = now;
    created_ = now;
    last_frame_ = now;
    last_tick_ = now;
}

Result<std::unique_ptr<View>> View::create(const FaceSource& face, std::shared_ptr<PresenterWindow> window,
                                           const SettingsMap& settings, std::uint64_t update_interval_ms,
                                           const ViewDependencies& dependencies) {
    std::unique_ptr<View> view(
        new View(dependencies.clock, settings, update_interval_ms, face.kind() == FaceKind::Swf));
    auto preparation = dependencies.create_renderer(face, settings, window);
    if (preparation) {
        view->preparation_ = std::move(preparation).value();
        return view;
    }
    const RendererError& error = preparation.error();
    // Only NoGpu falls back to the message; any other error ends creation with its text.
    if (error.kind != RendererError::Kind::NoGpu) return fail(error.message);

    QV_ERROR(kTarget, "No GPU, showing a message instead of the clock: {}", error.message);
    auto message = dependencies.create_message_renderer(std::move(window), kNoGpuTitle, {kNoGpuLine1, kNoGpuLine2});
    QV_TRY(message);
    // A fresh view, not continuous, replaces the first one and holds the message renderer with no
    // preparation.
    std::unique_ptr<View> message_view(new View(dependencies.clock, settings, update_interval_ms, false));
    message_view->renderer_ = std::move(message).value();
    return message_view;
}

Result<void> View::render() {
    if (preparation_) {
        RendererPreparation::Poll poll = preparation_->poll();
        // While the preparation is still running it has drawn its loading frame, so no tick runs.
        if (std::holds_alternative<RendererPreparation::Pending>(poll)) return {};
        if (auto* failed = std::get_if<RendererPreparation::Failed>(&poll)) {
            // Dropping the preparation first makes is_preparing false before the error is
            // returned.
            preparation_.reset();
            QV_ERROR(kTarget, "Renderer preparation failed: {}", failed->message);
            return fail(std::move(failed->message));
        }
        auto& ready = std::get<RendererPreparation::Ready>(poll);
        preparation_.reset();
        renderer_ = std::move(ready.renderer);
        // A size that arrived while neither a renderer nor a preparation existed is applied to the
        // new renderer.
        if (pending_resize_ && renderer_) {
            const auto [width, height] = *pending_resize_;
            pending_resize_.reset();
            renderer_->resize(width, height);
        }
    }
    // first_frame_done_ is still false here, so the tick right after the renderer is taken in
    // always draws.
    tick();
    return {};
}

void View::resize(std::uint32_t width, std::uint32_t height) {
    if (renderer_) {
        renderer_->resize(width, height);
    } else if (preparation_) {
        preparation_->resize(width, height);
    } else {
        // Held until a renderer is taken in from a preparation.
        pending_resize_ = std::make_pair(width, height);
    }
}

bool View::is_fading(Instant now) const {
    // A fade moves only during the first second after its start, and only between two different
    // levels.
    return fade_ && !(fade_->from == fade_->to) && seconds_since(fade_->start, now) < 1.0f;
}

float View::level_at(Instant now) const {
    if (!fade_) return 1.0f;
    const float s = seconds_since(fade_->start, now);
    // The level moves linearly in time and holds at the target after one second: from 1.0 to 0.4,
    // half a second in, it is 0.7.
    return fade_->from + (fade_->to - fade_->from) * std::min(s, 1.0f);
}

std::optional<Instant> View::next_deadline() const {
    std::optional<Instant> deadline;
    if (renderer_) deadline = renderer_->next_deadline();
    const Instant now = clock_->now();
    const float level = level_at(now);
    // The level moves while it differs from the one drawn last, and also for the whole second
    // of a fade: right after the fade's first frame the two are still equal.
    if (!(level == applied_dim_) || is_fading(now)) {
        const Instant cadence = last_frame_ + kFrameCadence;
        // The sooner of the renderer's deadline and 16 ms after the last frame.
        return deadline ? std::min(*deadline, cadence) : cadence;
    }
    return deadline;
}

std::optional<Instant> View::next_loading_frame() const {
    if (!preparation_) return std::nullopt;
    return preparation_->next_loading_frame();
}

void View::start_simulated_clock(const ClockTime& start) {
    simulated_ = Simulated{start, std::chrono::nanoseconds(0)};
    last_tick_ = clock_->now();
}

ClockTime View::take_clock_time(Instant now) {
    if (!simulated_) {
        last_tick_ = now;
        return clock_->local_time();
    }
    // Adds the monotonic time since the clock time was last taken; start_simulated_clock resets
    // last_tick_, so a simulation starts from zero elapsed time.
    simulated_->elapsed += now - last_tick_;
    last_tick_ = now;
    const ClockTime& start = simulated_->start;
    const auto elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(simulated_->elapsed).count();
    const std::uint64_t start_ms = std::uint64_t{start.hour} * 3'600'000 + std::uint64_t{start.minute} * 60'000 +
                                   std::uint64_t{start.second} * 1'000 + start.millisecond;
    // Example: a start of 23:59:59.500 with 700 ms elapsed gives 86,400,200 ms, so the date moves
    // one day and the time reads 00:00:00.200.
    const std::uint64_t m = static_cast<std::uint64_t>(std::max<std::int64_t>(elapsed_ms, 0)) + start_ms;
    const std::uint64_t of_day = m % kMillisPerDay;
    ClockTime time;
    time.date = add_days(start.date, m / kMillisPerDay);
    time.hour = static_cast<std::uint32_t>(of_day / 3'600'000);
    time.minute = static_cast<std::uint32_t>(of_day / 60'000 % 60);
    time.second = static_cast<std::uint32_t>(of_day / 1'000 % 60);
    time.millisecond = static_cast<std::uint32_t>(of_day % 1'000);
    return time;
}

void View::tick() {
    const Instant now = clock_->now();
    const float current = level_at(now);
    if (!renderer_) return;
    const bool due = now >= next_tick_;
    const bool first = !first_frame_done_;
    const std::optional<Instant> deadline = renderer_->next_deadline();
    // A fade also draws at its cadence when two of its levels fall on the same float.
    const bool fade_frame = is_fading(now) && now >= last_frame_ + kFrameCadence;
    const bool draw =
        continuous_ || due || first || !(current == applied_dim_) || fade_frame || (deadline && now >= *deadline);
    if (!draw) return;
    // Only tick-driven frames move the next tick; fade and deadline frames leave the wall-clock
    // schedule alone.
    if (continuous_ || due || first) next_tick_ = next_tick_after(now, clock_->wall_millis(), update_interval_ms_);

    const ClockTime time = take_clock_time(now);
    QV_DEBUG(kTarget, "Time: {:02}:{:02}:{:02}", time.hour, time.minute, time.second);

    const float target = night_.dim_target(time.hour);
    if (!fade_) {
        // The first frame starts a still fade at the target, so the first level is the target and
        // does not fade in from 1.0.
        fade_ = Fade{now, target, target};
    } else if (!(target == fade_->to)) {
        // A new target starts a fade from the level reached now, so an interrupted fade continues
        // without a jump.
        fade_ = Fade{now, level_at(now), target};
    }
    const float level = level_at(now);
    // Recorded so that next_deadline and tick can tell whether the level moved since this frame.
    applied_dim_ = level;
    renderer_->set_dim(level);
    renderer_->render(time);
    last_frame_ = now;

    if (first) {
        first_frame_done_ = true;
        // The clock is read again, so the logged time includes the drawing of this first frame.
        const auto since_start = std::chrono::duration_cast<std::chrono::nanoseconds>(clock_->now() - created_);
        QV_INFO(kTarget, "First frame rendered {} after start", format_duration(Duration::from_chrono(since_start)));
    }
}

}  // namespace quarvelin
