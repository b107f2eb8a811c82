/*
 * Compiles face formula source into a shared, read-only engine tree and turns engine results into
 * FormulaValue. compile_formula checks the size, rewrites face syntax, tokenizes, builds and
 * compacts the tree, and takes a snapshot of the settings as option variables.
 * FormulaTree::evaluate builds a FormulaContext from the time and those variables, and typed
 * converts the engine value. Each failing step becomes text through error_text.
 */
#include "quarvelin/metadata/formula/compiled_formula.hpp"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include <pelorin/compact_tree.hpp>
#include <pelorin/eval.hpp>
#include <pelorin/token.hpp>
#include <pelorin/tree.hpp>

#include "quarvelin/metadata/formula/face_syntax.hpp"
#include "quarvelin/metadata/formula/formula_context.hpp"
#include "quarvelin/support/debug.hpp"

namespace quarvelin {
namespace {

using pelorin::Value;

// Colours become their formatted text so typed can tell them by the leading "#". Any time format
// other than Hours12, Auto included, gives 24. Choices give their text.
Value option_value(const SettingValue& setting) {
    switch (setting.kind()) {
        case SettingValue::Kind::Boolean:
            return Value::boolean(*setting.if_boolean());
        case SettingValue::Kind::Color:
            return Value::string(format_color(*setting.if_color()));
        case SettingValue::Kind::TimeFormat:
            return Value::integer(*setting.if_time_format() == HourFormat::Hours12 ? 12 : 24);
        case SettingValue::Kind::Number:
            return Value::integer(*setting.if_number());
        case SettingValue::Kind::Choice:
            return Value::string(*setting.if_choice());
    }
    // Reached only for a kind outside the enumerators.
    return Value::empty();
}

// A string starting with "#" must parse as a colour, or the whole evaluation fails. Any other
// string, the empty one included, stays text. Tuples and empty results, such as "(1, 2)" or "",
// fail with "gives no value".
Result<FormulaValue> typed(Value value) {
    switch (value.kind()) {
        case pelorin::ValueKind::String: {
            std::string text = *value.as_string();
            if (!text.empty() && text.front() == '#') {
                if (const auto color = parse_color(text)) return FormulaValue::color(*color);
                return fail("gives the text " + debug_text(text) + ", not a color");
            }
            return FormulaValue::text(std::move(text));
        }
        case pelorin::ValueKind::Float:
            return FormulaValue::number(*value.as_float());
        case pelorin::ValueKind::Int:
            // Integers widen to double, which is exact up to 2^53 in magnitude.
            return FormulaValue::number(static_cast<double>(*value.as_int()));
        case pelorin::ValueKind::Boolean:
            return FormulaValue::boolean(*value.as_boolean());
        case pelorin::ValueKind::Tuple:
        case pelorin::ValueKind::Empty:
            break;
    }
    return fail("gives no value");
}

// The engine tree with the option values it was compiled against. Read-only after
// construction: every evaluation brings its own context.
class FormulaTree final : public CompiledFormula {
public:
    FormulaTree(pelorin::CompactTree root, std::vector<OptionVariable> options)
        : root_(std::move(root)), options_(std::move(options)) {}

    Result<FormulaValue> evaluate(const std::optional<ClockTime>& time) const override {
        // The context is made on each call from the time and a view of options_; the options are
        // not copied per evaluation.
        const FormulaContext context(time, options_);
        auto value = root_.eval(context);
        if (!value) return fail(error_text(value.error()));
        return typed(std::move(value).value());
    }

    bool uses_variable(std::string_view name) const override {
        // The face rewrite turns "$name" into "__name", so the tree is asked about the rewritten
        // identifier. Identifiers must match whole, so "$milliseconds" does not count as
        // "millisecond".
        std::string identifier = "__";
        identifier += name;
        return root_.uses_identifier(identifier);
    }

private:
    pelorin::CompactTree root_;
    std::vector<OptionVariable> options_;
};

}  // namespace

Result<std::shared_ptr<const CompiledFormula>> compile_formula(std::string_view formula, const SettingsMap& options) {
    // The byte limit is checked before any rewriting; tokenize separately caps the count at
    // kMaxFormulaTokens tokens.
    if (formula.size() > kMaxFormulaBytes) {
        return fail(
            fmt::format("it is {} bytes long; a formula may have at most {}", formula.size(), kMaxFormulaBytes));
    }
    auto tokens = pelorin::tokenize(rewrite_face_syntax(formula), kMaxFormulaTokens);
    if (!tokens) return fail(error_text(tokens.error()));
    auto tree = pelorin::build_tree(std::move(tokens).value());
    if (!tree) return fail(error_text(tree.error()));
    auto compact = pelorin::CompactTree::from(*tree);
    if (!compact) return fail(error_text(compact.error()));

    // Option values are copied into the tree at compile time. A later change to the SettingsMap
    // does not reach an already compiled formula; only a new compile picks it up.
    std::vector<OptionVariable> variables;
    variables.reserve(options.size());
    for (const auto& [name, setting] : options) variables.emplace_back(name, option_value(setting));
    return std::shared_ptr<const CompiledFormula>(
        std::make_shared<FormulaTree>(std::move(compact).value(), std::move(variables)));
}

}  // namespace quarvelin
