/*
 * Checks NightSettings::from_settings against maps holding a single setting, and checks is_night
 * and dim_target directly. The mode cases also capture the log, to prove that only an unknown
 * choice text warns, with its quotes and escapes. Other kinds of value give Off silently. The hour
 * and brightness cases pin down how numbers and clock formats are read, and when the defaults come
 * back.
 */
#include "quarvelin/night/night_settings.hpp"

#include <gtest/gtest.h>

#include "quarvelin/testing/log_capture.hpp"

namespace quarvelin {
namespace {

// The map holds only `key`, so every other setting reads as absent and keeps its default.
SettingsMap with(const char* key, SettingValue value) {
    SettingsMap map;
    map.insert(key, std::move(value));
    return map;
}

// An empty map must give exactly the defaults declared in the header.
TEST(NightSettings, DefaultsFromAnEmptyMap) {
    const NightSettings night = NightSettings::from_settings({});
    EXPECT_EQ(night.mode, NightMode::Off);
    EXPECT_EQ(night.start_hour, 21u);
    EXPECT_EQ(night.end_hour, 7u);
    EXPECT_EQ(night.brightness, 0.3f);
}

TEST(NightSettings, Mode) {
    struct Case {
        SettingValue value;
        NightMode mode;
        const char* warning;  // nullptr: no log line
    };
    const Case cases[] = {
        {SettingValue::choice("off"), NightMode::Off, nullptr},
        {SettingValue::choice("on"), NightMode::On, nullptr},
        {SettingValue::choice("schedule"), NightMode::Schedule, nullptr},
        {SettingValue::boolean(true), NightMode::Off, nullptr},
        {SettingValue::number(1), NightMode::Off, nullptr},
        {SettingValue::choice("On"), NightMode::Off,
         "WARN  quarvelin_core::night] Night mode \"On\" is unknown, the clock does not dim"},
        {SettingValue::choice(" on"), NightMode::Off,
         "WARN  quarvelin_core::night] Night mode \" on\" is unknown, the clock does not dim"},
        {SettingValue::choice("a\"b\n"), NightMode::Off,
         "WARN  quarvelin_core::night] Night mode \"a\\\"b\\n\" is unknown, the clock does not dim"},
    };
    // The capture is made inside the loop, so each case is compared only with the log lines of its
    // own call.
    for (const Case& c : cases) {
        testing::LogCapture log;
        // Streaming c.value.debug() names the failing case in the failure message.
        EXPECT_EQ(NightSettings::from_settings(with("nightmode", c.value)).mode, c.mode) << c.value.debug();
        const std::vector<std::string> expected =
            c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{};
        EXPECT_EQ(log.lines(), expected) << c.value.debug();
    }
}

TEST(NightSettings, Hours) {
    // 24 and -1 are out of range and fall back to 21. Hours12 reads as 12 and is kept, Hours24
    // reads as 24 and falls back, and Auto counts as absent. The choice "3" is not a number.
    const std::pair<SettingValue, std::uint32_t> start_cases[] = {
        {SettingValue::number(0), 0u},
        {SettingValue::number(23), 23u},
        {SettingValue::number(24), 21u},
        {SettingValue::number(-1), 21u},
        {SettingValue::time_format(HourFormat::Hours12), 12u},
        {SettingValue::time_format(HourFormat::Hours24), 21u},
        {SettingValue::time_format(HourFormat::Auto), 21u},
        {SettingValue::choice("3"), 21u},
    };
    for (const auto& [value, hour] : start_cases) {
        EXPECT_EQ(NightSettings::from_settings(with("nightstart", value)).start_hour, hour) << value.debug();
    }
    EXPECT_EQ(NightSettings::from_settings(with("nightend", SettingValue::number(5))).end_hour, 5u);
    // 99 is out of range, so the default 7 stays.
    EXPECT_EQ(NightSettings::from_settings(with("nightend", SettingValue::number(99))).end_hour, 7u);
}

TEST(NightSettings, Brightness) {
    // Hours24 counts as the number 24, giving 0.24; a boolean is neither a number nor a format, so
    // the default 0.3 stays.
    const std::pair<SettingValue, float> cases[] = {
        {SettingValue::number(45), 0.45f},   {SettingValue::number(150), 1.0f},
        {SettingValue::number(-20), 0.0f},   {SettingValue::time_format(HourFormat::Hours24), 0.24f},
        {SettingValue::boolean(true), 0.3f},
    };
    for (const auto& [value, brightness] : cases) {
        EXPECT_EQ(NightSettings::from_settings(with("nightbrightness", value)).brightness, brightness) << value.debug();
    }
}

TEST(NightSettings, WindowRule) {
    // Collects every hour from 0 to 23 that is_night accepts, so a whole day is compared at once.
    const auto night_hours = [](std::uint32_t start, std::uint32_t end) {
        NightSettings night;
        night.start_hour = start;
        night.end_hour = end;
        std::vector<std::uint32_t> hours;
        for (std::uint32_t h = 0; h < 24; ++h)
            if (night.is_night(h)) hours.push_back(h);
        return hours;
    };
    EXPECT_EQ(night_hours(21, 7), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 21, 22, 23}));
    EXPECT_EQ(night_hours(8, 20), (std::vector<std::uint32_t>{8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    // When start equals end, no hour is night.
    EXPECT_TRUE(night_hours(7, 7).empty());
}

TEST(NightSettings, DimTarget) {
    NightSettings night;
    // 0.4 differs from the default 0.3, so the On and Schedule results cannot come from the
    // default.
    night.brightness = 0.4f;
    night.mode = NightMode::Off;
    EXPECT_EQ(night.dim_target(23), 1.0f);
    night.mode = NightMode::On;
    EXPECT_EQ(night.dim_target(12), 0.4f);
    night.mode = NightMode::Schedule;
    // 22 lies inside the default 21..7 window and gets the brightness; 12 lies outside it and gets
    // 1.
    EXPECT_EQ(night.dim_target(22), 0.4f);
    EXPECT_EQ(night.dim_target(12), 1.0f);
}

}  // namespace
}  // namespace quarvelin
