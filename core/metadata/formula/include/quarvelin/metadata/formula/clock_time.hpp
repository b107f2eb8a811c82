// The moment a frame shows: a calendar date with the local time of day.
#pragma once

#include <cstdint>

namespace quarvelin {

// A date of the proleptic Gregorian calendar.
struct CalendarDate {
    std::int32_t year = 2000;
    std::uint32_t month = 1;  // 1..12
    std::uint32_t day = 1;    // 1..31

    // Day of the week from Monday: Monday 1 .. Sunday 7.
    std::uint32_t weekday() const;
    // Day of the year, 1..366.
    std::uint32_t yearday() const;

    friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

struct ClockTime {
    CalendarDate date;
    std::uint32_t hour = 0;         // 0..23
    std::uint32_t minute = 0;       // 0..59
    std::uint32_t second = 0;       // 0..59
    std::uint32_t millisecond = 0;  // 0..999

    // The local wall-clock time of this moment, daylight saving included.
    static ClockTime now_local();
    // The local wall-clock time of an instant given as seconds and nanoseconds since
    // 1970-01-01 00:00 UTC, by the system's time-zone rules.
    static ClockTime local_at(std::int64_t unix_seconds, std::int64_t nanoseconds);
    // Saturday 2000-01-01 00:00:00.000: every formula is test-run at this time.
    static constexpr ClockTime test_time() { return ClockTime{CalendarDate{2000, 1, 1}, 0, 0, 0, 0}; }

    friend bool operator==(const ClockTime&, const ClockTime&) = default;
};

}  // namespace quarvelin
