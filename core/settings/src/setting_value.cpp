/*
 * Renders setting values and clock formats as short debug text, such as "Number(90)" or
 * "TimeFormat(Auto)", which the test printers use for failure output.
 */
#include "quarvelin/settings/setting_value.hpp"

#include <fmt/format.h>

#include "quarvelin/support/debug.hpp"

namespace quarvelin {

std::string_view debug_hour_format(HourFormat format) {
    switch (format) {
        case HourFormat::Auto:
            return "Auto";
        case HourFormat::Hours12:
            return "Hours12";
        case HourFormat::Hours24:
            return "Hours24";
    }
    // This line is reached only for a value outside the three enumerators, and such a value is
    // then shown as "Auto".
    return "Auto";
}

std::string SettingValue::debug() const {
    // kind() is the variant's index, so in each case the matching accessor is non-null and can be
    // dereferenced.
    switch (kind()) {
        case Kind::Boolean:
            return debug_variant("Boolean", debug_bool(*if_boolean()));
        case Kind::Color:
            return debug_variant("Color", debug_rgb(*if_color()));
        case Kind::TimeFormat:
            return debug_variant("TimeFormat", debug_hour_format(*if_time_format()));
        case Kind::Number:
            return debug_variant("Number", fmt::format("{}", *if_number()));
        case Kind::Choice:
            return debug_variant("Choice", debug_text(*if_choice()));
    }
    return {};
}

}  // namespace quarvelin
