/*
 * Tests CalendarDate weekday and yearday on known dates, the fixed test time, and local_at under
 * chosen TZ rules, including both daylight-saving changes. ZoneScope sets TZ for one test and
 * restores the earlier value afterwards, calling tzset each time so that localtime_r uses the new
 * zone.
 */
#include "quarvelin/metadata/formula/clock_time.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace quarvelin {
namespace {

TEST(CalendarDate, WeekdayAndYearday) {
    struct Case {
        CalendarDate date;
        std::uint32_t weekday;
        std::uint32_t yearday;
    };
    // The dates cover leap years 2000 and 2024, the non-leap century year 1900, and year ends:
    // 2024-12-31 is day 366, and 2023-12-31 is day 365 and a Sunday, 7.
    const Case cases[] = {
        {{2000, 1, 1}, 6, 1},     {{2024, 1, 1}, 1, 1},   {{2024, 3, 15}, 5, 75}, {{2024, 12, 31}, 2, 366},
        {{2023, 12, 31}, 7, 365}, {{2000, 2, 29}, 2, 60}, {{1900, 3, 1}, 4, 60},  {{1970, 1, 1}, 4, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.date.weekday(), c.weekday) << c.date.year << "-" << c.date.month << "-" << c.date.day;
        EXPECT_EQ(c.date.yearday(), c.yearday) << c.date.year << "-" << c.date.month << "-" << c.date.day;
    }
}

TEST(ClockTime, TestTime) {
    EXPECT_EQ(ClockTime::test_time(), (ClockTime{CalendarDate{2000, 1, 1}, 0, 0, 0, 0}));
    EXPECT_EQ(ClockTime::test_time().date.weekday(), 6u);
}

// Sets TZ for the lifetime of the object.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        // Keeping the old value lets the destructor put it back, or unset TZ if there was none.
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", zone, 1);
        // tzset makes the C library read TZ again; otherwise localtime_r could keep using the
        // earlier zone.
        tzset();
    }
    ~ZoneScope() {
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> old_;
};

struct LocalCase {
    std::int64_t unix_seconds;
    std::int64_t nanoseconds;
    ClockTime expected;
};

void check(const LocalCase& c) {
    EXPECT_EQ(ClockTime::local_at(c.unix_seconds, c.nanoseconds), c.expected) << c.unix_seconds << "." << c.nanoseconds;
}

TEST(ClockTime, LocalAtUtc) {
    const ZoneScope zone("UTC0");
    // 1704067199 is the last second of 2023 in UTC. 999'999'999 nanoseconds still give millisecond
    // 999 because they are cut, not rounded.
    const LocalCase cases[] = {
        {1704067199, 999'000'000, {{2023, 12, 31}, 23, 59, 59, 999}},
        {1704067199, 999'999'999, {{2023, 12, 31}, 23, 59, 59, 999}},
        {1704067200, 0, {{2024, 1, 1}, 0, 0, 0, 0}},
        {946684800, 0, {{2000, 1, 1}, 0, 0, 0, 0}},
        {1710513930, 250'400'000, {{2024, 3, 15}, 14, 45, 30, 250}},
    };
    for (const LocalCase& c : cases) check(c);
}

TEST(ClockTime, LocalAtFollowsDaylightSavingOnTheDayOfTheChange) {
    // Central European rules without needing the zone database.
    const ZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
    // The TZ rule puts standard time one hour east of UTC. Summer time runs from the last Sunday
    // of March at 02:00 to the last Sunday of October at 03:00 local time.
    const LocalCase cases[] = {
        {1711846799, 0, {{2024, 3, 31}, 1, 59, 59, 0}},  // 00:59:59 UTC, still winter time
        {1711846800, 0, {{2024, 3, 31}, 3, 0, 0, 0}},    // 01:00 UTC: the clock jumps to 03:00
        {1711848600, 0, {{2024, 3, 31}, 3, 30, 0, 0}},   // 2.5 hours after midnight, wall clock 03:30
        {1711918800, 0, {{2024, 3, 31}, 23, 0, 0, 0}},   // 21:00 UTC
        {1729989000, 0, {{2024, 10, 27}, 2, 30, 0, 0}},  // 00:30 UTC, summer time
        {1729992600, 0, {{2024, 10, 27}, 2, 30, 0, 0}},  // 01:30 UTC, the same wall time again
        {1730069999, 0, {{2024, 10, 27}, 23, 59, 59, 0}},
    };
    for (const LocalCase& c : cases) check(c);
}

TEST(ClockTime, NowLocalIsAValidTime) {
    // Only ranges are checked, and the year bound expects the system clock to be set no earlier
    // than 2024.
    const ClockTime now = ClockTime::now_local();
    EXPECT_LE(now.hour, 23u);
    EXPECT_LE(now.minute, 59u);
    EXPECT_LE(now.second, 59u);
    EXPECT_LE(now.millisecond, 999u);
    EXPECT_GE(now.date.year, 2024);
    EXPECT_GE(now.date.month, 1u);
    EXPECT_LE(now.date.month, 12u);
    EXPECT_GE(now.date.day, 1u);
    EXPECT_LE(now.date.day, 31u);
}

}  // namespace
}  // namespace quarvelin
