// What the face parser and the style update say about formula values.
#pragma once

#include <string_view>

#include "quarvelin/metadata/formula/formula_value.hpp"

namespace quarvelin::metadata_parser {

// "a number", "true or false", "a color", "a text".
std::string_view kind_word(const FormulaValue& value);
// Same kind and content; numbers compared as floating-point values.
bool same_value(const FormulaValue& a, const FormulaValue& b);

}  // namespace quarvelin::metadata_parser
