/*
 * Reads a FormulaValue as a truth value, colour or number by taking the matching kind directly or
 * by reading a Text, and prints it for debugging. No other kind converts across, so a Number never
 * reads as a truth value here.
 */
#include "quarvelin/metadata/formula/formula_value.hpp"

#include "quarvelin/support/debug.hpp"
#include "quarvelin/support/numbers.hpp"
#include "quarvelin/support/text.hpp"

namespace quarvelin {

std::optional<bool> FormulaValue::as_bool() const {
    if (const bool* value = if_boolean()) return *value;
    if (const std::string* text = if_text()) {
        // Trimming lets " true " count, but "True" does not.
        const std::string_view word = trim(*text);
        if (word == "true") return true;
        if (word == "false") return false;
    }
    return std::nullopt;
}

std::optional<Rgb> FormulaValue::as_color() const {
    if (const Rgb* value = if_color()) return *value;
    if (const std::string* text = if_text()) return parse_color(*text);
    return std::nullopt;
}

std::optional<double> FormulaValue::as_number() const {
    if (const double* value = if_number()) return *value;
    // The text is trimmed before parsing, so surrounding spaces do not make it unreadable.
    if (const std::string* text = if_text()) return parse_f64(trim(*text), true);
    return std::nullopt;
}

std::string FormulaValue::debug() const {
    switch (kind()) {
        case Kind::Number:
            return debug_variant("Number", debug_f64(*if_number()));
        case Kind::Boolean:
            return debug_variant("Boolean", debug_bool(*if_boolean()));
        case Kind::Color:
            return debug_variant("Color", debug_rgb(*if_color()));
        case Kind::Text:
            return debug_variant("Text", debug_text(*if_text()));
    }
    // Reached only for a kind outside the enumerators.
    return {};
}

}  // namespace quarvelin
