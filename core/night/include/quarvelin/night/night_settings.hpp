// Night mode of the screensaver: when and how far the picture is dimmed.
#pragma once

#include <cstdint>

#include "quarvelin/settings/settings_map.hpp"

namespace quarvelin {

enum class NightMode : std::uint8_t {
    Off,       // never dim ("off")
    Schedule,  // dim during the night window ("schedule")
    On,        // always dim ("on")
};

struct NightSettings {
    std::uint32_t start_hour = 21;  // 0..23
    std::uint32_t end_hour = 7;     // 0..23
    float brightness = 0.3f;        // dim level at night, 0..1 (1 = not dimmed)
    NightMode mode = NightMode::Off;

    // Reads nightmode, nightstart, nightend and nightbrightness; anything absent or out of
    // range falls back to the defaults. An unknown mode text is logged and means Off.
    static NightSettings from_settings(const SettingsMap& settings);

    // Whether the hour (0..23) lies in the night window start <= h < end, which wraps
    // midnight when start > end; start == end is never night.
    bool is_night(std::uint32_t hour) const;

    // The dim level wanted at that hour: 1 when Off, the brightness when On, and when
    // Schedule the brightness inside the window and 1 outside it.
    float dim_target(std::uint32_t hour) const;
};

}  // namespace quarvelin
