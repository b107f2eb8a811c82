// The limits of a face formula: its length in bytes, its number of tokens and its nesting.
#include <gtest/gtest.h>

#include <string>

#include <pelorin/tree.hpp>

#include "printers.hpp"
#include "quarvelin/metadata/formula/compiled_formula.hpp"
#include "quarvelin/metadata/formula/value_expression.hpp"

namespace quarvelin {
namespace {

std::string repeat(std::string_view part, std::size_t count) {
    std::string out;
    out.reserve(part.size() * count);
    for (std::size_t i = 0; i < count; ++i) out += part;
    return out;
}

// "len((1, 1, ..., 1))" of exactly `tokens` tokens (an even number from 6 up).
std::string tuple_of_tokens(std::size_t tokens) { return "len((1" + repeat(", 1", (tokens - 6) / 2) + "))"; }

TEST(FormulaLimits, TheLongestFormulaCompilesAndOneByteMoreDoesNot) {
    const std::string longest = "\"" + repeat("x", kMaxFormulaBytes - 2) + "\"";
    ASSERT_EQ(longest.size(), 65536u);
    const auto accepted = ValueExpression::compile(longest, SettingsMap{});
    ASSERT_TRUE(accepted) << accepted.error().substr(0, 200);
    EXPECT_EQ(accepted->evaluate(std::nullopt)->if_text()->size(), kMaxFormulaBytes - 2);

    const std::string longer = "\"" + repeat("x", kMaxFormulaBytes - 1) + "\"";
    const auto refused = ValueExpression::compile(longer, SettingsMap{});
    ASSERT_FALSE(refused);
    // The message quotes the start of the formula, not all of it.
    EXPECT_EQ(refused.error(), "formula '\"" + repeat("x", 39) +
                                   "...' does not parse: it is 65537 bytes long; a formula may have at most 65536");
}

TEST(FormulaLimits, AMessageNeverCutsACharacter) {
    // "é" takes the bytes 39 and 40, so the quoted start stops before it.
    const std::string formula = repeat("a", 39) + "\xc3\xa9" + repeat(" ", kMaxFormulaBytes);
    const auto refused = ValueExpression::compile(formula, SettingsMap{});
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("formula '" + repeat("a", 39) + "...' does not parse")) << refused.error();
}

TEST(FormulaLimits, TheMostTokensCompileAndMoreDoNot) {
    const auto accepted = ValueExpression::compile(tuple_of_tokens(kMaxFormulaTokens), SettingsMap{});
    ASSERT_TRUE(accepted) << accepted.error().substr(0, 200);
    EXPECT_EQ(*accepted->evaluate(std::nullopt), FormulaValue::number((kMaxFormulaTokens - 4) / 2));

    const std::string more = tuple_of_tokens(kMaxFormulaTokens + 2);
    const auto refused = ValueExpression::compile(more, SettingsMap{});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "formula '" + more +
                                   "' does not parse: Error: formula too long: more than 4096 names, numbers, "
                                   "texts and operators");
    // Face syntax counts as the engine text it becomes: "and" is one operator, "$a" one name.
    // len(($a, $a and $a, ...)): 6 tokens and 4 more for each further element.
    auto words = [](std::size_t elements) { return "len(($a" + repeat(", $a and $a", elements - 1) + "))"; };
    SettingsMap options;
    options.insert("a", SettingValue::boolean(true));
    const std::size_t most = (kMaxFormulaTokens - 6) / 4 + 1;
    EXPECT_TRUE(ValueExpression::compile(words(most), options));
    const auto too_many = ValueExpression::compile(words(most + 1), options);
    ASSERT_FALSE(too_many);
    EXPECT_TRUE(too_many.error().ends_with("more than 4096 names, numbers, texts and operators"));
}

TEST(FormulaLimits, NestingDeeperThanTheTreeAllowsIsRefused) {
    const std::size_t depth = pelorin::kMaxTreeDepth;
    EXPECT_TRUE(ValueExpression::compile(repeat("(", depth - 2) + "1" + repeat(")", depth - 2), SettingsMap{}));
    const std::string deeper = repeat("(", depth) + "1" + repeat(")", depth);
    EXPECT_EQ(ValueExpression::compile(deeper, SettingsMap{}).error(),
              "formula '" + deeper + "' does not parse: Error: formula nested too deeply");
}

TEST(FormulaLimits, HostileFormulasAreRefusedAtOnce) {
    const std::pair<std::string, std::string> cases[] = {
        // A tuple of commas of a megabyte.
        {"(" + repeat("1,", 500'000) + "1)", "it is 1000003 bytes long; a formula may have at most 65536"},
        // A formula that reads $millisecond, so runs at every frame, over 20,000 items.
        {"contains_any((" + repeat("7, ", 20'000) + "), ($millisecond, 1))",
         "Error: formula too long: more than 4096 names, numbers, texts and operators"},
    };
    for (const auto& [formula, reason] : cases) {
        const auto refused = compile_formula(formula, SettingsMap{});
        ASSERT_FALSE(refused) << formula.substr(0, 40);
        EXPECT_EQ(refused.error(), reason);
    }
}

}  // namespace
}  // namespace quarvelin
