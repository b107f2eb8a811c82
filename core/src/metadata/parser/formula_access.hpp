// The few operations of the compiled face formulas that the face parser uses, in one place.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quarvelin/metadata/clock_metadata.hpp"
#include "quarvelin/settings/settings_map.hpp"
#include "quarvelin/support/result.hpp"

namespace quarvelin::metadata_parser {

// 2000-01-01 00:00:00.000, at which every face formula is test-run.
ClockTime test_time();

Result<ValueExpression> compile(std::string_view text, const SettingsMap& options);
// The formula's own error text, without the formula in front.
Result<FormulaValue> evaluate_bare(const ValueExpression& expression,
                                   const std::optional<ClockTime>& time);
// The failure text with the formula in front: "formula '{}' fails: {}".
Result<FormulaValue> evaluate_full(const ValueExpression& expression,
                                   const std::optional<ClockTime>& time);
const std::string& source_of(const ValueExpression& expression);

// "a number", "true or false", "a color", "a text".
std::string_view kind_word(const FormulaValue& value);
std::optional<bool> value_as_bool(const FormulaValue& value);
std::optional<Rgb> value_as_color(const FormulaValue& value);
std::optional<double> value_as_number(const FormulaValue& value);
// The text of a Text value, else nullptr.
const std::string* value_text(const FormulaValue& value);
FormulaValue boolean_value(bool value);
FormulaValue color_value(Rgb value);
// Same kind and content; numbers compared as floating-point values.
bool same_value(const FormulaValue& a, const FormulaValue& b);
// ValueExpression("source").
std::string debug_expression(const ValueExpression& expression);

}  // namespace quarvelin::metadata_parser
