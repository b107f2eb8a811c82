// A face formula compiled against the face's option values; evaluated at a clock time or
// without one. Compiled formulas never change and may be evaluated by many threads at once.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "quarvelin/metadata/formula/clock_time.hpp"
#include "quarvelin/metadata/formula/formula_value.hpp"
#include "quarvelin/settings/settings_map.hpp"
#include "quarvelin/support/result.hpp"

namespace quarvelin {

class CompiledFormula {
public:
    virtual ~CompiledFormula() = default;
    // The typed value at the time (without a time, the time variables are unbound), or an
    // error text in face syntax.
    virtual Result<FormulaValue> evaluate(const std::optional<ClockTime>& time) const = 0;
    // Whether the formula reads or assigns the face variable `name` (written without "$").
    virtual bool uses_variable(std::string_view name) const = 0;
};

// Rewrites the face syntax, tokenizes and builds the tree, and binds the option values
// (Boolean as a truth value, Color as "#rrggbb" text, TimeFormat as 12 or 24, Number as an
// integer, Choice as text). Fails with the engine's message when the text does not parse.
Result<std::shared_ptr<const CompiledFormula>> compile_formula(std::string_view formula, const SettingsMap& options);

}  // namespace quarvelin
