// What a face formula sees while it is evaluated: the ten time variables, the face's option
// variables and the colour functions mix, darken and lighten. One context per evaluation.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <pelorin/error.hpp>
#include <pelorin/eval.hpp>
#include <pelorin/value.hpp>

#include "quarvelin/metadata/formula/clock_time.hpp"

namespace quarvelin {

using OptionVariable = std::pair<std::string, pelorin::Value>;  // name without "$"

class FormulaContext final : public pelorin::EvaluationContext {
public:
    FormulaContext(const std::optional<ClockTime>& time, std::span<const OptionVariable> options);

    // The value bound to an engine identifier ("__hour", "__ballcolor"), or nothing.
    std::optional<pelorin::Value> get_value(std::string_view identifier) const override;
    // mix, darken and lighten; any other name gives UnboundFunction so that the built-in
    // functions are tried next.
    Result<pelorin::Value, pelorin::ExpressionError> call_function(std::string_view identifier,
                                                                   const pelorin::Value& argument) const override;

    // hour, minute, second, millisecond, hour12, year, month, day, weekday, yearday.
    static constexpr std::array<std::string_view, 10> kTimeNames = {
        "hour", "minute", "second", "millisecond", "hour12", "year", "month", "day", "weekday", "yearday"};

private:
    std::optional<ClockTime> time_;
    std::span<const OptionVariable> options_;
};

// An engine error in face syntax: "unknown variable $x", "unknown name x: ...", or the
// engine's message with "__" written as "$".
std::string error_text(const pelorin::ExpressionError& error);

}  // namespace quarvelin
