// The typed result of a face formula: a number, a truth value, a colour or a text.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "quarvelin/color/color.hpp"

namespace quarvelin {

class FormulaValue {
public:
    enum class Kind : std::uint8_t { Number, Boolean, Color, Text };

    static FormulaValue number(double value) { return FormulaValue(Data(std::in_place_index<0>, value)); }
    static FormulaValue boolean(bool value) { return FormulaValue(Data(std::in_place_index<1>, value)); }
    static FormulaValue color(Rgb value) { return FormulaValue(Data(std::in_place_index<2>, value)); }
    static FormulaValue text(std::string value) { return FormulaValue(Data(std::in_place_index<3>, std::move(value))); }

    Kind kind() const { return static_cast<Kind>(data_.index()); }
    const double* if_number() const { return std::get_if<0>(&data_); }
    const bool* if_boolean() const { return std::get_if<1>(&data_); }
    const Rgb* if_color() const { return std::get_if<2>(&data_); }
    const std::string* if_text() const { return std::get_if<3>(&data_); }

    // A Boolean, or a Text that is "true" or "false" once trimmed.
    std::optional<bool> as_bool() const;
    // A Color, or a Text that parse_color reads.
    std::optional<Rgb> as_color() const;
    // A Number, or a Text that reads (trimmed) as a decimal floating-point number with an
    // optional sign, or inf, infinity or nan in any case.
    std::optional<double> as_number() const;

    // Number(2.5), Boolean(true), Color((255, 128, 0)), Text("abc").
    std::string debug() const;

    friend bool operator==(const FormulaValue&, const FormulaValue&) = default;

private:
    using Data = std::variant<double, bool, Rgb, std::string>;
    explicit FormulaValue(Data data) : data_(std::move(data)) {}
    Data data_;
};

}  // namespace quarvelin
