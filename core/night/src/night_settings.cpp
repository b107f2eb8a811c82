/*
 * Builds NightSettings from the settings map and says, hour by hour, how far to dim. from_settings
 * reads the mode through read_mode, and the hours and brightness through read_number. read_number
 * takes plain numbers and also reads a clock format value as 12 or 24. read_hour keeps only 0..23
 * and otherwise leaves the default in place. dim_target asks is_night only in Schedule mode.
 */
#include "quarvelin/night/night_settings.hpp"

#include <algorithm>
#include <optional>

#include "quarvelin/support/debug.hpp"
#include "quarvelin/support/log.hpp"

namespace quarvelin {
namespace {

constexpr const char* kTarget = "quarvelin_core::night";

NightMode read_mode(const SettingsMap& settings) {
    const SettingValue* value = settings.find("nightmode");
    // A missing key or a value that is not a choice gives Off without any log line; only a choice
    // with unknown text warns.
    const std::string* text = value ? value->if_choice() : nullptr;
    if (text == nullptr) return NightMode::Off;
    if (*text == "off") return NightMode::Off;
    if (*text == "on") return NightMode::On;
    if (*text == "schedule") return NightMode::Schedule;
    // The text is matched exactly, so "On" or " on" end up here; debug_text quotes and escapes it
    // for the log.
    QV_WARN(kTarget, "Night mode {} is unknown, the clock does not dim", debug_text(*text));
    return NightMode::Off;
}

// A number value as it is; a clock format as 12 or 24 (Auto as absent); anything else absent.
std::optional<std::int64_t> read_number(const SettingsMap& settings, std::string_view key) {
    const SettingValue* value = settings.find(key);
    if (value == nullptr) return std::nullopt;
    if (const std::int32_t* number = value->if_number()) return *number;
    if (const HourFormat* format = value->if_time_format()) {
        if (*format == HourFormat::Hours12) return 12;
        if (*format == HourFormat::Hours24) return 24;
    }
    return std::nullopt;
}

std::uint32_t read_hour(const SettingsMap& settings, std::string_view key, std::uint32_t fallback) {
    const auto number = read_number(settings, key);
    // For example, 24 or -1 fall back. Hours12 reads as 12 and is kept, while Hours24 reads as 24
    // and falls back.
    if (number && *number >= 0 && *number <= 23) return static_cast<std::uint32_t>(*number);
    return fallback;
}

}  // namespace

NightSettings NightSettings::from_settings(const SettingsMap& settings) {
    NightSettings night;  // the defaults stand wherever a setting is absent or out of range
    night.mode = read_mode(settings);
    night.start_hour = read_hour(settings, "nightstart", night.start_hour);
    night.end_hour = read_hour(settings, "nightend", night.end_hour);
    if (const auto percent = read_number(settings, "nightbrightness"))
        night.brightness = std::clamp(static_cast<float>(*percent) / 100.0f, 0.0f, 1.0f);
    return night;
}

bool NightSettings::is_night(std::uint32_t hour) const {
    // Plain window: 8..20 is night for hours 8 through 19, and 7..7 is never night.
    if (start_hour <= end_hour) return start_hour <= hour && hour < end_hour;
    // Wrapping window: 21..7 is night for 21 to 23 and for 0 to 6.
    return hour >= start_hour || hour < end_hour;
}

float NightSettings::dim_target(std::uint32_t hour) const {
    switch (mode) {
        case NightMode::Off:
            return 1.0f;
        case NightMode::On:
            return brightness;
        case NightMode::Schedule:
            return is_night(hour) ? brightness : 1.0f;
    }
    // Reached only when mode holds a value outside the three enumerators, which then means not
    // dimmed.
    return 1.0f;
}

}  // namespace quarvelin
