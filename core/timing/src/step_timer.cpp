/*
 * Measures steps against a lap instant and the total against the start instant, both read from the
 * injected clock source. Each result is logged under the timing target.
 */
#include "quarvelin/timing/step_timer.hpp"

#include <utility>

#include "quarvelin/support/log.hpp"

namespace quarvelin {

namespace {
constexpr const char* kTarget = "quarvelin_core::timing";
}

StepTimer::StepTimer(std::string label, Now now, Clock::time_point start)
    : label_(std::move(label)), now_(std::move(now)), start_(start), lap_(start) {}

StepTimer StepTimer::start(std::string label, Now now) {
    // Without a source the steady clock is used.
    if (!now) now = [] { return Clock::now(); };
    const Clock::time_point start = now();
    return StepTimer(std::move(label), std::move(now), start);
}

Duration StepTimer::step(std::string_view step_name) {
    const Clock::time_point now = now_();
    const Duration taken = Duration::from_chrono(now - lap_);
    QV_INFO(kTarget, "{}: {} took {}", label_, step_name, format_duration(taken));
    // The lap moves after logging whatever the log level, so the next step measures only its own
    // time.
    lap_ = now;
    return taken;
}

Duration StepTimer::total() const {
    const Duration taken = Duration::from_chrono(now_() - start_);
    QV_INFO(kTarget, "{}: total {}", label_, format_duration(taken));
    return taken;
}

}  // namespace quarvelin
