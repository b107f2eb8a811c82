/*
 * Turns a Unix time into local wall-clock fields, and derives the weekday and the day of the year
 * from a CalendarDate through std::chrono day counts. now_local reads the realtime clock and
 * passes it to local_at, which does the conversion.
 */
#include "quarvelin/metadata/formula/clock_time.hpp"

#include <chrono>
#include <ctime>

namespace quarvelin {
namespace {

std::chrono::sys_days to_days(const CalendarDate& date) {
    return std::chrono::sys_days(std::chrono::year(date.year) / std::chrono::month(date.month) /
                                 std::chrono::day(date.day));
}

}  // namespace

// iso_encoding numbers Monday 1 through Sunday 7, so 2024-03-15 gives 5.
std::uint32_t CalendarDate::weekday() const { return std::chrono::weekday(to_days(*this)).iso_encoding(); }

std::uint32_t CalendarDate::yearday() const {
    const auto first = std::chrono::sys_days(std::chrono::year(year) / std::chrono::January / 1);
    // Days since 1 January of the same year, plus one: 2024-03-15 is 74 days after 2024-01-01, so
    // it is day 75.
    return static_cast<std::uint32_t>((to_days(*this) - first).count() + 1);
}

ClockTime ClockTime::local_at(std::int64_t unix_seconds, std::int64_t nanoseconds) {
    // The fields come straight from the broken-down local time, so on a day with a
    // daylight-saving change the hour is still the hour on the wall clock.
    const std::time_t seconds = static_cast<std::time_t>(unix_seconds);
    std::tm local{};
    // If localtime_r fails, the fields are taken from UTC rather than left at zero.
    if (localtime_r(&seconds, &local) == nullptr) gmtime_r(&seconds, &local);
    ClockTime time;
    time.date = CalendarDate{local.tm_year + 1900, static_cast<std::uint32_t>(local.tm_mon + 1),
                             static_cast<std::uint32_t>(local.tm_mday)};
    time.hour = static_cast<std::uint32_t>(local.tm_hour);
    time.minute = static_cast<std::uint32_t>(local.tm_min);
    time.second = static_cast<std::uint32_t>(local.tm_sec > 59 ? 59 : local.tm_sec);  // leap second
    // Nanoseconds are cut to whole milliseconds, so 999'999'999 gives 999; a negative count gives
    // 0.
    const std::int64_t millis = nanoseconds < 0 ? 0 : nanoseconds / 1'000'000;
    time.millisecond = static_cast<std::uint32_t>(millis > 999 ? 999 : millis);
    return time;
}

ClockTime ClockTime::now_local() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return local_at(now.tv_sec, now.tv_nsec);
}

}  // namespace quarvelin
