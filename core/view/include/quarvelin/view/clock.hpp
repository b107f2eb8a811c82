// The clocks the view and the application read: the monotonic clock, the wall clock and the
// local date and time. The system's clocks in the program, fakes in tests.
#pragma once

#include <cstdint>
#include <memory>

#include "quarvelin/metadata/formula/clock_time.hpp"
#include "quarvelin/renderer/clock_renderer.hpp"

namespace quarvelin {

class Clock {
public:
    virtual ~Clock() = default;

    // An instant of the monotonic clock.
    virtual Instant now() const = 0;
    // The wall clock in whole milliseconds since 1970-01-01 00:00 UTC (negative before it).
    virtual std::int64_t wall_millis() const = 0;
    // The local date and time of day.
    virtual ClockTime local_time() const = 0;
};

// The system's clocks; safe to use from any thread.
std::shared_ptr<const Clock> system_clock();

// `date` plus `days` days; the latest date a CalendarDate can hold when that overflows.
CalendarDate add_days(const CalendarDate& date, std::uint64_t days);

}  // namespace quarvelin
