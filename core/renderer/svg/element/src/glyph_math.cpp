// The plain arithmetic of the glyph renderer: time of day, moments earlier, the fade's
// bisection and where frames are placed.
#include <cmath>

#include "quarvelin/renderer/svg/element/glyph.hpp"
#include "quarvelin/support/numbers.hpp"

namespace quarvelin {

namespace {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back.
std::int64_t days_from_civil(std::int64_t y, std::uint32_t m, std::uint32_t d) {
    // Counts years from March so that a leap day falls last in its year; January and February
    // belong to the previous year.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<std::uint32_t>(y - era * 400);
    // Day of the year counted from March 1; (153 * month + 2) / 5 gives the days before each month
    // of that shifted year.
    const std::uint32_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const std::uint32_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // As a check, 1970-01-01 traces to 0 through these steps.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of days_from_civil: from the day number it finds the era, the year of the era, the
// March-based day of year, then month and day. The year is moved back up for January and February.
CalendarDate civil_from_days(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<std::uint32_t>(z - era * 146097);
    const std::uint32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const std::uint32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::uint32_t mp = (5 * doy + 2) / 153;
    const std::uint32_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::uint32_t m = mp < 10 ? mp + 3 : mp - 9;
    return CalendarDate{static_cast<std::int32_t>(y + (m <= 2 ? 1 : 0)), m, d};
}

}  // namespace

// Example: 01:02:03.004 gives 3,600,000 + 120,000 + 3,000 + 4 = 3,723,004.
std::uint64_t time_of_day_ms(const ClockTime& time) {
    return std::uint64_t{time.hour} * 3'600'000 + std::uint64_t{time.minute} * 60'000 +
           std::uint64_t{time.second} * 1'000 + time.millisecond;
}

// Only when ms reaches past the start of the day does the date move back, by whole days through
// the day-number conversions. Otherwise only the time fields change.
ClockTime time_earlier(const ClockTime& time, std::uint64_t ms) {
    const std::uint64_t t = time_of_day_ms(time);
    ClockTime earlier = time;
    std::uint64_t of_day = 0;
    if (ms <= t) {
        of_day = t - ms;
    } else {
        // Rounds the shortfall ms - t up to whole days, so of_day lands in [0, kMillisPerDay).
        // With a day of 86,400,000 ms, 25 h before 00:00:01 gives days 2 and of_day 82,801,000,
        // which is 23:00:01 two dates back.
        const std::uint64_t days = (ms - t + kMillisPerDay - 1) / kMillisPerDay;
        // t - ms + days * day, without going below zero on the way.
        of_day = days * kMillisPerDay - (ms - t);
        const std::int64_t day_number =
            days_from_civil(time.date.year, time.date.month, time.date.day) - static_cast<std::int64_t>(days);
        earlier.date = civil_from_days(day_number);
    }
    earlier.hour = static_cast<std::uint32_t>(of_day / 3'600'000);
    earlier.minute = static_cast<std::uint32_t>(of_day / 60'000 % 60);
    earlier.second = static_cast<std::uint32_t>(of_day / 1'000 % 60);
    earlier.millisecond = static_cast<std::uint32_t>(of_day % 1'000);
    return earlier;
}

// frame_earlier(x) must give the frame shown x ms ago, with frame_earlier(0) equal to current.
// Nothing fades when fade_ms is zero or when the frame fade_ms ago is already current. Otherwise
// previous is the frame before the switch and progress is the time since the switch as a fraction
// of fade_ms.
FadeState detect_fade(const std::function<std::uint32_t(std::uint64_t)>& frame_earlier, std::uint32_t current,
                      std::uint64_t fade_ms) {
    if (fade_ms == 0) return {};
    const std::uint32_t start = frame_earlier(fade_ms);
    if (start == current) return {};
    FadeState state{true, start, 0.0f};
    // With a window under 2 ms there is nothing to bisect, so progress stays 0 and previous is the
    // frame fade_ms ago.
    if (fade_ms < 2) return state;
    // lo ms ago the frame was already `current`, hi ms ago it was not yet.
    std::uint64_t lo = 0;
    std::uint64_t hi = fade_ms;
    while (hi - lo > 1) {
        const std::uint64_t mid = (lo + hi) / 2;
        const std::uint32_t then = frame_earlier(mid);
        if (then == current) {
            lo = mid;
        } else {
            // The latest frame seen before the switch. If the frame changed more than once in the
            // window, the bisection settles on one boundary between current and another frame.
            state.previous = then;
            hi = mid;
        }
    }
    // Example: fade_ms 1000 and a switch about 250 ms ago gives lo near 250 and progress near
    // 0.25.
    state.progress = static_cast<float>(lo) / static_cast<float>(fade_ms);
    return state;
}

// Maps pixel coordinates with y down to clip space with y up. For example, in an 800-wide window
// x0 = 0 gives -1 and x1 = 800 gives 1. Texture v is 0 at the top edge, so the image is not
// flipped.
std::array<QuadVertex, 4> pixel_quad(float x0, float y0, float x1, float y1, PixelSize window) {
    const auto w = static_cast<float>(window.width);
    const auto h = static_cast<float>(window.height);
    const float left = 2.0f * x0 / w - 1.0f;
    const float right = 2.0f * x1 / w - 1.0f;
    const float top = 1.0f - 2.0f * y0 / h;
    const float bottom = 1.0f - 2.0f * y1 / h;
    return {{
        {{left, bottom, 0.0f}, {0.0f, 1.0f}},
        {{right, bottom, 0.0f}, {1.0f, 1.0f}},
        {{right, top, 0.0f}, {1.0f, 0.0f}},
        {{left, top, 0.0f}, {0.0f, 0.0f}},
    }};
}

GlyphRect glyph_rect(const GlyphFrame& frame, float centre_y, Point position, float scale, CanvasPoint margin) {
    const float ink_middle = (frame.ink_box.left + frame.ink_box.right) * 0.5f;
    // Centres the ink horizontally on position.x and places it vertically relative to centre_y.
    // The result is scaled to pixels and then shifted by the margin.
    const float x = (position.x - ink_middle + frame.origin.x) * scale + margin.x;
    const float y = (position.y - centre_y + frame.origin.y) * scale + margin.y;
    // Rounding is half away from zero, and saturate_cast keeps huge values inside the int32 range.
    return GlyphRect{saturate_cast<std::int32_t>(round_half_away(x)), saturate_cast<std::int32_t>(round_half_away(y)),
                     frame.image_size.width, frame.image_size.height};
}

float glyph_scale(PixelSize box, CanvasSize document) {
    const float across = static_cast<float>(box.width) / document.width;
    const float down = static_cast<float>(box.height) / document.height;
    // The smaller ratio keeps the whole document inside the box. For example, box 400x300 and
    // document 200x200 give 2 and 1.5, so the scale is 1.5. fmin returns the other ratio when one
    // is NaN.
    const float scale = std::fmin(across, down);
    return std::isnan(scale) ? across : scale;
}

}  // namespace quarvelin
