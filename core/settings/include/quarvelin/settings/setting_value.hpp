// One value of a setting or of a face option, and the clock format it may hold.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "quarvelin/color/color.hpp"

namespace quarvelin {

enum class HourFormat : std::uint8_t {
    Auto = 0,     // as the system's locale says
    Hours12 = 1,  // 12-hour clock
    Hours24 = 2,  // 24-hour clock
};

// "Auto", "Hours12", "Hours24".
std::string_view debug_hour_format(HourFormat format);

// A tagged value: a truth value, a colour, a clock format, a signed 32-bit number or a
// chosen word. Two values are equal when they are of the same kind with equal content.
class SettingValue {
public:
    // The kinds in their fixed order (also the order of the option kinds).
    enum class Kind : std::uint8_t { Boolean, Color, TimeFormat, Number, Choice };

    static SettingValue boolean(bool value) { return SettingValue(Data(std::in_place_index<0>, value)); }
    static SettingValue color(Rgb value) { return SettingValue(Data(std::in_place_index<1>, value)); }
    static SettingValue time_format(HourFormat value) { return SettingValue(Data(std::in_place_index<2>, value)); }
    static SettingValue number(std::int32_t value) { return SettingValue(Data(std::in_place_index<3>, value)); }
    static SettingValue choice(std::string value) {
        return SettingValue(Data(std::in_place_index<4>, std::move(value)));
    }

    Kind kind() const { return static_cast<Kind>(data_.index()); }

    // The content when the value is of that kind, else nullptr.
    const bool* if_boolean() const { return std::get_if<0>(&data_); }
    const Rgb* if_color() const { return std::get_if<1>(&data_); }
    const HourFormat* if_time_format() const { return std::get_if<2>(&data_); }
    const std::int32_t* if_number() const { return std::get_if<3>(&data_); }
    const std::string* if_choice() const { return std::get_if<4>(&data_); }

    // Boolean(true), Color((192, 192, 192)), TimeFormat(Auto), Number(90), Choice("dark").
    std::string debug() const;

    friend bool operator==(const SettingValue&, const SettingValue&) = default;

private:
    using Data = std::variant<bool, Rgb, HourFormat, std::int32_t, std::string>;
    explicit SettingValue(Data data) : data_(std::move(data)) {}
    Data data_;
};

}  // namespace quarvelin
