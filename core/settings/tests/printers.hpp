// Readable failure output for settings values in GoogleTest.
#pragma once

#include <ostream>

#include "quarvelin/color/color.hpp"
#include "quarvelin/settings/setting_value.hpp"

namespace quarvelin {

inline void PrintTo(const SettingValue& value, std::ostream* os) { *os << value.debug(); }
inline void PrintTo(HourFormat format, std::ostream* os) { *os << debug_hour_format(format); }
inline void PrintTo(const Rgb& color, std::ostream* os) { *os << format_color(color); }

}  // namespace quarvelin
