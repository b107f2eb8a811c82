// A face formula compiled against the face's option values; evaluated at a clock time or
// without one. Compiled formulas never change and may be evaluated by many threads at once.
#pragma once

#include <cstddef>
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

// A face formula is a line, not a program. Three limits keep what a face can ask for in
// proportion, whatever the face: a compiled formula holds some tens of kilobytes at most
// (a digital clock compiles a formula for each of its parts), building one takes about a
// megabyte for a moment, and one evaluation stays within a few milliseconds (a formula that
// reads $millisecond runs at every frame):
// - at most kMaxFormulaBytes bytes of text; a longer formula fails with
//   "it is {} bytes long; a formula may have at most 65536";
// - at most kMaxFormulaTokens names, numbers, texts and operators; a formula with more fails
//   with "Error: formula too long: more than 4096 names, numbers, texts and operators";
// - at most pelorin::kMaxTreeDepth levels of nesting; deeper fails with
//   "Error: formula nested too deeply".
constexpr std::size_t kMaxFormulaBytes = 64 * 1024;
constexpr std::size_t kMaxFormulaTokens = 4096;

// Rewrites the face syntax, tokenizes and builds the tree, and binds the option values
// (Boolean as a truth value, Color as "#rrggbb" text, TimeFormat as 12 or 24, Number as an
// integer, Choice as text). Fails with the engine's message when the text does not parse,
// and with the messages above when it is beyond the limits. The compiled formula keeps the
// engine's compact tree (16 bytes a node); letting it go never allocates.
Result<std::shared_ptr<const CompiledFormula>> compile_formula(std::string_view formula, const SettingsMap& options);

}  // namespace quarvelin
