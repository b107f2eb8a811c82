// The clock format of the user's locale, 12 or 24 hours.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quarvelin/settings/setting_value.hpp"

namespace quarvelin {

// Asks the user's locale (LC_TIME) for its time format and logs
// "System time format: {} hours". Never Auto; 24 hours when the locale cannot be asked.
HourFormat system_time_format();

// The time format of a named locale ("" for the user's own, from the environment) as a
// Windows-style pattern such as "hh:mm:ss tt"; nothing when the locale cannot be opened.
// The process-wide locale is never touched.
std::optional<std::string> locale_time_pattern(const char* locale_name);

// Turns a strftime time format into a Windows-style pattern: 24-hour conversions become
// H/HH, 12-hour ones h/hh, the AM/PM conversions tt, and other text quoted literals. A
// 12-hour format always carries a "tt" (one is added when the format has no AM/PM).
std::string windows_time_pattern(std::string_view strftime_format);

// A lower-case "t" anywhere in the pattern means 12 hours, otherwise 24; nothing (the locale
// could not be asked) means 24. Logs the result.
HourFormat hour_format_of_pattern(const std::optional<std::string>& pattern);

}  // namespace quarvelin
