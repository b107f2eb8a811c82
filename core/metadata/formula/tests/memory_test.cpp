// What compiled face formulas cost in memory, and that letting go of one never allocates.
// The program counts every allocation.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <quarvelin/testing/allocation_counter.hpp>

#include "quarvelin/metadata/formula/compiled_formula.hpp"
#include "quarvelin/metadata/formula/value_expression.hpp"

namespace quarvelin {
namespace {

using testing::AllocationCounter;

std::string repeat(std::string_view part, std::size_t count) {
    std::string out;
    out.reserve(part.size() * count);
    for (std::size_t i = 0; i < count; ++i) out += part;
    return out;
}

struct Shape {
    const char* name;
    std::string formula;
};

// The largest formulas of each kind that the limits let through: len((a, b, ...)) takes 5
// tokens besides its elements and the commas between them.
std::vector<Shape> largest_formulas() {
    const std::size_t n = kMaxFormulaTokens - 5;
    return {
        {"numbers", "len((1" + repeat(",1", (n - 1) / 2) + "))"},
        {"names", "len(($a" + repeat(",$a", (n - 1) / 2) + "))"},
        {"texts", "len((\"a\"" + repeat(",\"a\"", (n - 1) / 2) + "))"},
        {"a long text", "\"" + repeat("x", kMaxFormulaBytes - 2) + "\""},
        {"sums", "len((1+1" + repeat(",1+1", (n - 3) / 4) + "))"},
        {"calls", "len((round 1" + repeat(",round 1", (n - 2) / 3) + "))"},
    };
}

SettingsMap options() {
    SettingsMap map;
    map.insert("a", SettingValue::number(1));
    return map;
}

TEST(FormulaMemory, ACompiledFormulaHoldsAFewTimesItsText) {
    for (const Shape& shape : largest_formulas()) {
        const AllocationCounter counter;
        auto compiled = compile_formula(shape.formula, options());
        ASSERT_TRUE(compiled) << shape.name << ": " << compiled.error();
        const long long held = counter.live_bytes();
        // 16 bytes a node and each text once: at most 16 bytes for each byte of text (a node
        // for each byte, as in 1+1), and never more than some tens of kilobytes.
        EXPECT_LE(held, 16 * static_cast<long long>(shape.formula.size()) + 4096) << shape.name;
        EXPECT_LE(held, 128 * 1024) << shape.name;
        // While it is built, a formula takes less than a megabyte or so.
        EXPECT_LE(counter.peak_bytes(), 2 * 1024 * 1024) << shape.name;
    }
}

TEST(FormulaMemory, ADigitalClockOfManyPartsStaysSmall) {
    // A digital clock compiles its format formula again for each of its parts.
    const std::string format = "if(len((1" + repeat(", 1", (kMaxFormulaTokens - 15) / 2) + ")) > 0, 24, 12)";
    const AllocationCounter counter;
    std::vector<ValueExpression> parts;
    parts.reserve(100);
    for (int part = 0; part < 100; ++part) {
        auto expression = ValueExpression::compile(format, SettingsMap{});
        ASSERT_TRUE(expression) << expression.error().substr(0, 200);
        parts.push_back(std::move(*expression));
    }
    EXPECT_LE(counter.live_bytes(), 100 * 100 * 1024);
}

TEST(FormulaMemory, LettingGoOfAFormulaNeverAllocates) {
    for (const Shape& shape : largest_formulas()) {
        auto compiled = ValueExpression::compile(shape.formula, options());
        ASSERT_TRUE(compiled) << shape.name;
        std::optional<ValueExpression> expression(std::move(*compiled));
        const AllocationCounter counter;
        expression.reset();
        EXPECT_EQ(counter.allocations(), 0) << shape.name;
        EXPECT_LT(counter.live_bytes(), 0) << shape.name;
    }
}

}  // namespace
}  // namespace quarvelin
