/*
 * Tests the conversion of strftime time formats into Windows-style time patterns and the 12- or
 * 24-hour reading of such patterns. It also tests reading the pattern of an installed locale, and
 * the system setting taken from the environment. The table cases chain two steps: each converted
 * pattern is then classified. Cases that need real system locales probe for them first and are
 * skipped when a locale is absent, so a bare machine still passes.
 */
#include <gtest/gtest.h>

#include <locale.h>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>

#include "quarvelin/testing/log_capture.hpp"
#include "printers.hpp"
#include "quarvelin/settings/system_time_format.hpp"

namespace quarvelin {
namespace {

// One table row: a label shown on failure (never opened as a locale), the strftime format, the
// pattern it must convert to, and the hour format that pattern must classify as.
struct LocaleCase {
    const char* locale;
    const char* strftime_format;  // the locale's LC_TIME T_FMT
    const char* pattern;
    HourFormat format;
};

TEST(WindowsTimePattern, RealLocaleFormats) {
    const LocaleCase cases[] = {
        {"en_US", "%r", "hh:mm:ss tt", HourFormat::Hours12},
        {"en_GB", "%T", "HH:mm:ss", HourFormat::Hours24},
        {"de_DE", "%T", "HH:mm:ss", HourFormat::Hours24},
        {"ja_JP", "%H\xE6\x99\x82%M\xE5\x88\x86%S\xE7\xA7\x92", "HH'\xE6\x99\x82'mm'\xE5\x88\x86'ss'\xE7\xA7\x92'",
         HourFormat::Hours24},
        {"C", "%H:%M:%S", "HH:mm:ss", HourFormat::Hours24},
        {"12-hour", "%I:%M:%S %p", "hh:mm:ss tt", HourFormat::Hours12},
        {"12-hour, designator first", "%p %l:%M", "tt h:mm", HourFormat::Hours12},
        {"lower-case designator", "%l.%M %P", "h.mm tt", HourFormat::Hours12},
        {"12-hour without designator", "%I.%M", "hh.mm tt", HourFormat::Hours12},
        {"glibc flags", "%-I:%M %^p", "hh:mm tt", HourFormat::Hours12},
        {"alternative digits", "%OH:%OM", "HH:mm", HourFormat::Hours24},
        {"space-padded hour", "%k.%M", "H.mm", HourFormat::Hours24},
        {"short form", "%R", "HH:mm", HourFormat::Hours24},
        {"literal text", "%H h %M", "HH' h 'mm", HourFormat::Hours24},
        {"percent sign", "%%%H", "%HH", HourFormat::Hours24},
        {"quote in literal", "%H o'clock", "HH' o''clock'", HourFormat::Hours24},
        {"t in literal", "%H:%M at", "HH:mm' at'", HourFormat::Hours12},  // a "t" anywhere counts
        {"zone dropped", "%H:%M %Z", "HH:mm ", HourFormat::Hours24},
        {"trailing percent", "%H%", "HH%", HourFormat::Hours24},
        {"empty", "", "", HourFormat::Hours24},
    };
    // The label is streamed into both checks so a failing row can be told apart.
    for (const LocaleCase& c : cases) {
        const std::string pattern = windows_time_pattern(c.strftime_format);
        EXPECT_EQ(pattern, c.pattern) << c.locale;
        EXPECT_EQ(hour_format_of_pattern(pattern), c.format) << c.locale;
    }
}

// Classification looks only for a lower-case "t" anywhere, even inside a quoted literal, so "HH:mm
// 'at'" reads as 12 hours while "TT" does not count.
TEST(HourFormatOfPattern, WindowsPatternsAndFailure) {
    const std::pair<const char*, HourFormat> cases[] = {
        {"h:mm:ss tt", HourFormat::Hours12},
        {"tt h:mm", HourFormat::Hours12},
        {"HH:mm:ss", HourFormat::Hours24},
        {"H.mm", HourFormat::Hours24},
        {"HH:mm 'Uhr'", HourFormat::Hours24},
        {"HH:mm 'at'", HourFormat::Hours12},  // a "t" inside a quoted literal counts as well
        {"HH:mm TT", HourFormat::Hours24},
    };
    for (const auto& [pattern, expected] : cases)
        EXPECT_EQ(hour_format_of_pattern(std::string(pattern)), expected) << pattern;
    // No pattern at all falls back to 24 hours.
    EXPECT_EQ(hour_format_of_pattern(std::nullopt), HourFormat::Hours24);
}

// Each call writes exactly one INFO line in call order, including the fallback for a missing
// pattern.
TEST(HourFormatOfPattern, LogsTheResult) {
    testing::LogCapture log;
    (void)hour_format_of_pattern(std::string("h:mm tt"));
    (void)hour_format_of_pattern(std::nullopt);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "INFO  quarvelin_core::settings::system] System time format: 12 hours",
                               "INFO  quarvelin_core::settings::system] System time format: 24 hours",
                           }));
}

// Opens the locale for LC_TIME only, as the probe for it. A returned handle is freed at once; only
// success or failure matters.
bool locale_installed(const char* name) {
    const locale_t probe = newlocale(LC_TIME_MASK, name, static_cast<locale_t>(nullptr));
    if (probe == static_cast<locale_t>(nullptr)) return false;
    freelocale(probe);
    return true;
}

// A locale name to open for real and the pattern expected from it.
struct InstalledLocaleCase {
    const char* name;
    const char* pattern;
    // Makes gtest print the case as its locale name instead of raw bytes.
    friend void PrintTo(const InstalledLocaleCase& c, std::ostream* os) { *os << c.name; }
};

class InstalledLocale : public ::testing::TestWithParam<InstalledLocaleCase> {};

// A missing locale skips the case rather than failing it, since installing locales is left to
// setup.
TEST_P(InstalledLocale, GivesItsWindowsPattern) {
    const InstalledLocaleCase& c = GetParam();
    if (!locale_installed(c.name)) GTEST_SKIP() << "locale " << c.name << " is not installed (scripts/setup makes it)";
    EXPECT_EQ(locale_time_pattern(c.name), std::optional<std::string>(c.pattern)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    LocaleTimePattern, InstalledLocale,
    ::testing::Values(InstalledLocaleCase{"en_US.UTF-8", "hh:mm:ss tt"}, InstalledLocaleCase{"en_GB.UTF-8", "HH:mm:ss"},
                      InstalledLocaleCase{"de_DE.UTF-8", "HH:mm:ss"},
                      InstalledLocaleCase{"ja_JP.UTF-8", "HH'\xE6\x99\x82'mm'\xE5\x88\x86'ss'\xE7\xA7\x92'"},
                      InstalledLocaleCase{"C", "HH:mm:ss"}),
    [](const ::testing::TestParamInfo<InstalledLocaleCase>& info) {
        // Test names may hold only letters, digits and underscores, so every other character
        // becomes '_', e.g. "en_US.UTF-8" gives "en_US_UTF_8". The cast to unsigned char keeps
        // isalnum defined for bytes above 127.
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// A locale that cannot be opened yields no pattern rather than an error.
TEST(LocaleTimePattern, UnknownLocaleGivesNothing) { EXPECT_EQ(locale_time_pattern("xx_NOWHERE.UTF-8"), std::nullopt); }

// The user's locale comes from the environment at each call; the process-wide locale stays.
TEST(SystemTimeFormat, FollowsTheUsersLocale) {
    if (!locale_installed("en_US.UTF-8") || !locale_installed("de_DE.UTF-8"))
        GTEST_SKIP() << "locales en_US.UTF-8 and de_DE.UTF-8 are not installed (scripts/setup makes them)";
    // LC_ALL is copied into a string before the loop because a later setenv may overwrite the
    // storage getenv returned. It is restored afterwards so later tests see the environment
    // unchanged.
    const char* saved = std::getenv("LC_ALL");
    const std::optional<std::string> old_all = saved ? std::optional<std::string>(saved) : std::nullopt;
    const std::pair<const char*, HourFormat> cases[] = {
        {"en_US.UTF-8", HourFormat::Hours12},
        {"de_DE.UTF-8", HourFormat::Hours24},
        {"xx_NOWHERE.UTF-8", HourFormat::Hours24},  // cannot be opened: 24 hours
    };
    for (const auto& [name, expected] : cases) {
        // Overwrite is set, so each case replaces the previous value.
        setenv("LC_ALL", name, 1);
        EXPECT_EQ(system_time_format(), expected) << name;
    }
    if (old_all)
        setenv("LC_ALL", old_all->c_str(), 1);
    else
        unsetenv("LC_ALL");
    // Confirms that system_time_format read the locale without switching the process-wide LC_TIME,
    // which stays at the default "C".
    EXPECT_STREQ(setlocale(LC_TIME, nullptr), "C");
}

}  // namespace
}  // namespace quarvelin
