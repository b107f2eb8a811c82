// A face formula held with its source text: compiled and test-run once, then evaluated
// typed (with an error text) or as a plain number for the renderers. Copies share the
// compiled formula; a ValueExpression never changes and may be used from any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "quarvelin/metadata/formula/clock_time.hpp"
#include "quarvelin/metadata/formula/compiled_formula.hpp"
#include "quarvelin/metadata/formula/formula_value.hpp"
#include "quarvelin/settings/settings_map.hpp"
#include "quarvelin/support/result.hpp"

namespace quarvelin {

class ValueExpression {
public:
    // Compiles the formula and evaluates it once at the test time. Fails with
    // "formula '...' does not parse: ..." or "formula '...' fails: ...". A formula beyond the
    // limits of compile_formula (at most kMaxFormulaBytes bytes, kMaxFormulaTokens tokens and
    // pelorin::kMaxTreeDepth levels) does not parse; one longer than kMaxFormulaBytes is
    // quoted by its first 40 bytes and "...".
    static Result<ValueExpression> compile(std::string_view formula, const SettingsMap& options);

    // The typed value, or "formula '...' fails: ...".
    Result<FormulaValue> evaluate(const std::optional<ClockTime>& time) const;

    // The value at the time as a 32-bit float: numbers rounded to the nearest float, truth
    // values 1 or 0, texts read as decimal numbers; colours, unreadable texts and failures 0.
    float number_at(const ClockTime& time) const;

    const std::string& source() const { return source_; }
    const CompiledFormula& formula() const { return *formula_; }
    const std::shared_ptr<const CompiledFormula>& shared_formula() const { return formula_; }
    bool uses_variable(std::string_view name) const { return formula_->uses_variable(name); }

    // ValueExpression("$hour * 30").
    std::string debug() const;

private:
    ValueExpression(std::string source, std::shared_ptr<const CompiledFormula> formula)
        : source_(std::move(source)), formula_(std::move(formula)) {}

    std::string source_;
    std::shared_ptr<const CompiledFormula> formula_;
};

}  // namespace quarvelin
