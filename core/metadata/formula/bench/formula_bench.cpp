// Compiling the built-in face's circling formulas, and evaluating them at a time.
#include <benchmark/benchmark.h>

#include <vector>

#include "quarvelin/builtin_face/face_options.hpp"
#include "quarvelin/metadata/formula/value_expression.hpp"

namespace quarvelin {
namespace {

const char* const kVemboFormulas[] = {
    "$hour * 30 + $minute * 0.5 + $second / 120",
    "$hour * 30 + $minute * 0.5 + $second / 120",
    "$minute * 6 + $second * 0.1 + $millisecond / 10000",
    "$minute * 6 + $second * 0.1 + $millisecond / 10000",
    "$second * 6 + $millisecond * 0.006",
    "$second * 6 + $millisecond * 0.006",
};

SettingsMap face_options() { return SettingsMap::with_defaults({}, FACE_OPTIONS); }

// Compile (with its test run) all six formulas of the face.
void BM_CompileVemboFormulas(benchmark::State& state) {
    const SettingsMap options = face_options();
    for (auto _ : state) {
        for (const char* formula : kVemboFormulas) {
            auto expression = ValueExpression::compile(formula, options);
            benchmark::DoNotOptimize(expression);
        }
    }
    state.SetItemsProcessed(state.iterations() * std::size(kVemboFormulas));
}
BENCHMARK(BM_CompileVemboFormulas);

// One frame's worth: the six formulas as numbers at a time.
void BM_EvaluateVemboFormulas(benchmark::State& state) {
    const SettingsMap options = face_options();
    std::vector<ValueExpression> expressions;
    for (const char* formula : kVemboFormulas) expressions.push_back(*ValueExpression::compile(formula, options));
    const ClockTime time{CalendarDate{2024, 6, 15}, 10, 30, 45, 500};
    for (auto _ : state) {
        for (const ValueExpression& expression : expressions) benchmark::DoNotOptimize(expression.number_at(time));
    }
    state.SetItemsProcessed(state.iterations() * expressions.size());
}
BENCHMARK(BM_EvaluateVemboFormulas);

void BM_EvaluateColourMix(benchmark::State& state) {
    const auto expression = *ValueExpression::compile("mix($ballcolor, #c38d22, $second / 59.0)", face_options());
    const ClockTime time{CalendarDate{2024, 6, 15}, 10, 30, 45, 500};
    for (auto _ : state) benchmark::DoNotOptimize(expression.evaluate(time));
}
BENCHMARK(BM_EvaluateColourMix);

}  // namespace
}  // namespace quarvelin
