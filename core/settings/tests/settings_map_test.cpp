/*
 * Tests the settings map's storage order, typed getters, merging, default filling and Auto
 * clock-format resolution, and tests settings_from_args against the built-in face's option table.
 * map_of builds maps through insert, so expected maps read as literals. The override tests capture
 * log lines to check the exact warnings. One test asks the real locale, so it checks only that the
 * answer is not Auto.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarvelin/testing/log_capture.hpp"
#include "printers.hpp"
#include "quarvelin/settings/args.hpp"
#include "quarvelin/builtin_face/face_options.hpp"
#include "quarvelin/settings/settings_map.hpp"

namespace quarvelin {
namespace {

SettingsMap map_of(std::initializer_list<std::pair<const char*, SettingValue>> entries) {
    SettingsMap map;
    // Because insert is used, a name given twice keeps its last value.
    for (const auto& [name, value] : entries) map.insert(name, value);
    return map;
}

TEST(SettingsMap, InsertReplacesAndKeepsNamesInByteOrder) {
    SettingsMap map;
    map.insert("size", SettingValue::number(90));
    map.insert("Zeta", SettingValue::boolean(true));
    map.insert("alpha", SettingValue::choice("x"));
    map.insert("size", SettingValue::number(60));
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(map.get("size"), SettingValue::number(60));
    std::vector<std::string> names;
    for (const auto& entry : map) names.push_back(entry.first);
    // Names sort byte by byte, so "Zeta" comes before "alpha": upper-case letters have lower byte
    // values than lower-case ones.
    EXPECT_EQ(names, (std::vector<std::string>{"Zeta", "alpha", "size"}));
}

TEST(SettingsMap, TypedGettersGiveNothingForAnotherKindOrAbsentName) {
    const SettingsMap map = map_of({{"b", SettingValue::boolean(false)},
                                    {"c", SettingValue::color({1, 2, 3})},
                                    {"t", SettingValue::time_format(HourFormat::Hours12)},
                                    {"n", SettingValue::number(5)},
                                    {"w", SettingValue::choice("dark")}});
    EXPECT_EQ(map.boolean("b"), false);
    EXPECT_EQ(map.color("c"), (Rgb{1, 2, 3}));
    EXPECT_EQ(map.time_format("t"), HourFormat::Hours12);
    EXPECT_EQ(map.number("n"), 5);
    EXPECT_EQ(map.choice("w"), "dark");
    // Each typed getter is tried on a name that holds another kind, and each such call must give
    // nothing.
    EXPECT_EQ(map.color("n"), std::nullopt);
    EXPECT_EQ(map.number("t"), std::nullopt);
    EXPECT_EQ(map.boolean("w"), std::nullopt);
    EXPECT_EQ(map.choice("b"), std::nullopt);
    EXPECT_EQ(map.time_format("n"), std::nullopt);
    EXPECT_EQ(map.color("absent"), std::nullopt);
    EXPECT_EQ(map.get("absent"), std::nullopt);
}

TEST(SettingsMap, MergePrefersTheOverlay) {
    const SettingsMap merged =
        SettingsMap::merge(map_of({{"size", SettingValue::number(90)}, {"seconds", SettingValue::boolean(false)}}),
                           map_of({{"size", SettingValue::number(60)}, {"extra", SettingValue::choice("x")}}));
    EXPECT_EQ(merged, map_of({{"size", SettingValue::number(60)},
                              {"seconds", SettingValue::boolean(false)},
                              {"extra", SettingValue::choice("x")}}));
}

TEST(SettingsMap, WithDefaultsFillsOnlyMissingNames) {
    const SettingsMap all = SettingsMap::with_defaults({}, FACE_OPTIONS);
    // An empty map filled from FACE_OPTIONS is expected to hold exactly these five defaults.
    EXPECT_EQ(all, map_of({{"seconds", SettingValue::boolean(true)},
                           {"grooves", SettingValue::boolean(true)},
                           {"ballcolor", SettingValue::color({192, 192, 192})},
                           {"backgroundcolor", SettingValue::color({0, 0, 0})},
                           {"size", SettingValue::number(90)}}));

    // A present name keeps its value, whatever its kind.
    const SettingsMap kept = SettingsMap::with_defaults(
        map_of({{"size", SettingValue::number(60)}, {"seconds", SettingValue::choice("odd")}}), FACE_OPTIONS);
    EXPECT_EQ(kept.number("size"), 60);
    EXPECT_EQ(kept.get("seconds"), SettingValue::choice("odd"));
    // There are five entries: the two given names keep their values, with "seconds" still a
    // choice, and three defaults are added.
    EXPECT_EQ(kept.size(), 5u);

    const OptionSpec choice[] = {{ChoiceOption{"dark", {{"dark", "Dark"}}}, "theme", "Theme"}};
    EXPECT_EQ(SettingsMap::with_defaults({}, choice).get("theme"), SettingValue::choice("dark"));
}

TEST(SettingsMap, ResolveAutoTimeFormatAsksOncePerAutoEntry) {
    int calls = 0;
    const auto system = [&calls] {
        ++calls;
        return HourFormat::Hours12;
    };
    const SettingsMap resolved =
        SettingsMap::resolve_auto_time_format(map_of({{"a", SettingValue::time_format(HourFormat::Auto)},
                                                      {"b", SettingValue::time_format(HourFormat::Hours24)},
                                                      {"c", SettingValue::time_format(HourFormat::Auto)},
                                                      {"n", SettingValue::number(0)}}),
                                              system);
    // Two Auto entries mean two calls. The Hours24 and number entries are left as they are without
    // a call.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(resolved.time_format("a"), HourFormat::Hours12);
    EXPECT_EQ(resolved.time_format("b"), HourFormat::Hours24);
    EXPECT_EQ(resolved.time_format("c"), HourFormat::Hours12);
    EXPECT_EQ(resolved.number("n"), 0);

    calls = 0;
    (void)SettingsMap::resolve_auto_time_format(map_of({{"h", SettingValue::time_format(HourFormat::Hours12)}}),
                                                system);
    EXPECT_EQ(calls, 0);
}

TEST(SettingsMap, ResolveAutoTimeFormatAsksTheSystem) {
    const SettingsMap resolved =
        SettingsMap::resolve_auto_time_format(map_of({{"format", SettingValue::time_format(HourFormat::Auto)}}));
    const auto format = resolved.time_format("format");
    ASSERT_TRUE(format.has_value());
    // The real answer depends on the machine's locale, so only that it is not Auto is checked.
    EXPECT_NE(*format, HourFormat::Auto);
}

struct OverrideCase {
    std::vector<std::string> arguments;
    SettingsMap expected;
    std::vector<std::string> warnings;
};

TEST(SettingsFromArgs, Overrides) {
    const std::string size_warning = "WARN  quarvelin_core::settings] --size needs a whole number from 50 to 100";
    // In the "--size", "30" row, 30 lies outside 50 to 100 and is warned about, yet the
    // "--grooves" pair after it is still read. In the last row, "--" names no option and "size"
    // lacks the prefix.
    const OverrideCase cases[] = {
        {{"--size", "80"}, map_of({{"size", SettingValue::number(80)}}), {}},
        {{"--size"}, {}, {size_warning}},
        {{"/s", "--ballcolor", "#FF8000"}, map_of({{"ballcolor", SettingValue::color({255, 128, 0})}}), {}},
        {{"--seconds", "TRUE"}, {}, {"WARN  quarvelin_core::settings] --seconds needs true or false"}},
        // A known override uses up the next argument even when it looks like an override.
        {{"--size", "--seconds", "false"}, {}, {size_warning}},
        {{"--Size", "80"}, {}, {}},
        {{"--size=80", "80"}, {}, {}},
        {{"--nosuch", "--size", "55"}, map_of({{"size", SettingValue::number(55)}}), {}},
        {{"--size", "70", "--size", "60"}, map_of({{"size", SettingValue::number(60)}}), {}},
        {{"--size", "30", "--grooves", "false"}, map_of({{"grooves", SettingValue::boolean(false)}}), {size_warning}},
        {{"-", "--", "size", "80"}, {}, {}},
    };
    for (const OverrideCase& c : cases) {
        // A fresh capture for each row keeps one row's warnings out of the next row's check.
        testing::LogCapture log;
        EXPECT_EQ(settings_from_args(c.arguments, FACE_OPTIONS), c.expected) << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(log.lines(), c.warnings) << ::testing::PrintToString(c.arguments);
    }
}

TEST(SettingsFromArgs, EmptyTablePassesOverEverything) {
    testing::LogCapture log;
    const std::vector<std::string> arguments = {"--size", "80", "--seconds"};
    // With no options every "--" name is unknown, so no value is consumed and nothing is logged.
    EXPECT_TRUE(settings_from_args(arguments, std::span<const OptionSpec>{}).empty());
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace quarvelin
