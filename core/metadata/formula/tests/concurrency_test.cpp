// Many threads evaluate the same compiled formulas at once, each with its own context.
// Run under ThreadSanitizer (QUARVELIN_TSAN) to check that evaluation shares nothing mutable.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "quarvelin/metadata/formula/value_expression.hpp"

namespace quarvelin {
namespace {

// Compiles six formulas once on this thread and records their values at 200 times single-threaded.
// Then eight threads replay the same evaluations in shifted orders and count any result that
// differs.
TEST(FormulaConcurrency, SharedFormulasEvaluateAlikeOnManyThreads) {
    SettingsMap options;
    // These settings supply the values the mix formula reads as $ballcolor and the boolean formula
    // reads as $seconds.
    options.insert("ballcolor", SettingValue::color({192, 192, 192}));
    options.insert("seconds", SettingValue::boolean(true));
    const char* formulas[] = {
        "$hour * 30 + $minute * 0.5 + $second / 120",
        "$minute * 6 + $second * 0.1 + $millisecond / 10000",
        "$second * 6 + $millisecond * 0.006",
        "mix($ballcolor, #c38d22, $second / 59.0)",
        "$seconds and $second ge 30 or str::from($weekday) == \"6\"",
        "math::sin($millisecond / 1000.0) * 100",
    };
    std::vector<ValueExpression> expressions;
    for (const char* formula : formulas) {
        auto expression = ValueExpression::compile(formula, options);
        // ASSERT_TRUE ends the test on a refused formula, so value() is never taken from an error.
        ASSERT_TRUE(expression.has_value()) << expression.error();
        expressions.push_back(std::move(expression).value());
    }

    // Maps a step index to a fixed time. For example, i = 45 gives January 18, 21:45:15.665 (45 %
    // 24, 45 % 60, 315 % 60, 1665 % 1000). The day stays within 1 to 28, so every date exists.
    const auto time_of = [](int i) {
        return ClockTime{CalendarDate{2024, 1, 1 + static_cast<std::uint32_t>(i % 28)},
                         static_cast<std::uint32_t>(i % 24), static_cast<std::uint32_t>(i % 60),
                         static_cast<std::uint32_t>((i * 7) % 60), static_cast<std::uint32_t>((i * 37) % 1000)};
    };
    constexpr int kSteps = 200;
    std::vector<std::vector<FormulaValue>> expected(expressions.size());
    for (std::size_t f = 0; f < expressions.size(); ++f)
        for (int i = 0; i < kSteps; ++i) expected[f].push_back(*expressions[f].evaluate(time_of(i)));

    constexpr int kThreads = 8;
    // Each thread increments only its own slot, so no lock is needed; the slots are read only
    // after every join.
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Everything else is captured by reference and only read, apart from this thread's
        // mismatch slot. t is captured by value because the loop variable keeps changing.
        threads.emplace_back([&, t] {
            // Copies share the compiled formulas with every other thread.
            const std::vector<ValueExpression> local = expressions;
            for (int i = 0; i < kSteps; ++i) {
                // Each thread starts 13 steps further along and wraps at 200. For example, thread
                // 3 begins at step 39, so the threads evaluate different times at the same moment.
                const int step = (i + t * 13) % kSteps;
                for (std::size_t f = 0; f < local.size(); ++f) {
                    const auto value = local[f].evaluate(time_of(step));
                    if (!value || !(*value == expected[f][step])) ++mismatches[t];
                    (void)local[f].number_at(time_of(step));
                    (void)local[f].uses_variable("millisecond");
                }
            }
        });
    }
    // Joining before the checks ensures every thread's count is complete when read.
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace quarvelin
