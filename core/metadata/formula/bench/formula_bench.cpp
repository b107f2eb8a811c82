// Compiling the built-in face's circling formulas, and evaluating them at a time.
#include <benchmark/benchmark.h>

#include <string>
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

// The costliest formulas we know of that the limits let through, each as large as they
// allow, set beside BM_EvaluateVemboFormulas (one frame's worth of an ordinary face). Each
// reads $millisecond, so a face would evaluate it at every frame.

// The largest n for which the formula made by `make` compiles.
template <class Make>
std::string largest(Make make) {
    std::size_t low = 1;
    std::size_t high = 1 << 16;
    while (low + 1 < high) {
        const std::size_t middle = (low + high) / 2;
        (ValueExpression::compile(make(middle), face_options()) ? low : high) = middle;
    }
    return make(low);
}

std::string repeated(std::string_view part, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += part;
    return out;
}

void evaluate_every_frame(benchmark::State& state, const std::string& formula) {
    const auto expression = ValueExpression::compile(formula, face_options());
    if (!expression) {
        state.SkipWithError(expression.error().substr(expression.error().size() - 200).c_str());
        return;
    }
    const ClockTime time{CalendarDate{2024, 6, 15}, 10, 30, 45, 500};
    for (auto _ : state) benchmark::DoNotOptimize(expression->evaluate(time));
    state.SetLabel(std::to_string(formula.size()) + " bytes");
}

// contains_any compares every element of one tuple with every element of the other; none
// matches here, so every pair is compared.
void BM_WorstContainsAny(benchmark::State& state) {
    evaluate_every_frame(state, largest([](std::size_t n) {
                             return "contains_any((" + repeated("1, ", n) + "), (" + repeated("2, ", n) +
                                    "$millisecond + 1000))";
                         }));
}
BENCHMARK(BM_WorstContainsAny)->Unit(benchmark::kMillisecond);

// if gives a copy of the branch it takes: a tuple copied once at each level.
void BM_WorstNestedCopies(benchmark::State& state) {
    const std::size_t levels = 240;  // the tree's nesting limit allows about 250
    evaluate_every_frame(state, largest([&](std::size_t n) {
                             return "len(" + repeated("if($millisecond >= 0, ", levels) + "(" + repeated("1, ", n) +
                                    ")" + repeated(", 0)", levels) + ")";
                         }));
}
BENCHMARK(BM_WorstNestedCopies)->Unit(benchmark::kMillisecond);

// Joining texts one after the other: each step copies all that was joined before.
void BM_WorstJoinedTexts(benchmark::State& state) {
    const std::size_t texts = 900;  // the tree's nesting limit allows about 1000
    evaluate_every_frame(state, largest([&](std::size_t n) {
                             return "str::from($millisecond)" + repeated(" + \"" + std::string(n, 'x') + "\"", texts);
                         }));
}
BENCHMARK(BM_WorstJoinedTexts)->Unit(benchmark::kMillisecond);

// Compiling (with its test run) the largest formula of numbers the limits let through.
void BM_CompileLargestTuple(benchmark::State& state) {
    std::string formula = "len((1";
    for (std::size_t i = 0; i < (kMaxFormulaTokens - 6) / 2; ++i) formula += ", 1";
    formula += "))";
    const SettingsMap options = face_options();
    for (auto _ : state) benchmark::DoNotOptimize(ValueExpression::compile(formula, options));
}
BENCHMARK(BM_CompileLargestTuple)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarvelin
