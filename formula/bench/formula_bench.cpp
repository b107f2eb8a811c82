// Building and evaluating formulas of the size of a clock hand's angle.
#include <atomic>
#include <cstdlib>
#include <new>
#include <string_view>

#include <benchmark/benchmark.h>

#include <pelorin/compact_tree.hpp>
#include <pelorin/eval.hpp>

namespace {

std::atomic<long> g_allocations{0};

}  // namespace

// Counts heap allocations so that the evaluation benchmarks can report them per call.
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace pelorin;

// Binds the time variables the way a face context does: a short fixed list.
class ClockContext : public EvaluationContext {
public:
    std::optional<Value> get_value(std::string_view identifier) const override {
        if (identifier == "__hour") return Value::integer(13);
        if (identifier == "__minute") return Value::integer(42);
        if (identifier == "__second") return Value::integer(17);
        if (identifier == "__millisecond") return Value::integer(250);
        return std::nullopt;
    }
    Result<Value, ExpressionError> call_function(std::string_view identifier, const Value&) const override {
        return quarvelin::fail(ExpressionError::unbound_function(std::string(identifier)));
    }
};

constexpr std::string_view kFormulas[] = {
    "(__hour % 12) * 30 + __minute * 0.5",
    "(__second + __millisecond / 1000.0) * 6",
    "__minute * 6 + __second * 0.1 - 90",
    "math::sin((__second * 6) * 3.141592653589793 / 180) * 40 + 50",
    "if(__hour >= 12, (__hour - 12) * 30, __hour * 30) + min(__minute, 59) * 0.5",
};

void BM_Build(benchmark::State& state) {
    const std::string_view formula = kFormulas[state.range(0)];
    for (auto _ : state) {
        auto tree = compile(formula);
        benchmark::DoNotOptimize(tree);
    }
    state.SetLabel(std::string(formula));
}
BENCHMARK(BM_Build)->DenseRange(0, std::size(kFormulas) - 1);

// The compact tree is the form that is kept and evaluated.
void BM_Eval(benchmark::State& state) {
    const std::string_view formula = kFormulas[state.range(0)];
    const CompactTree tree = *compile(formula);
    const ClockContext context;
    const long before = g_allocations.load();
    for (auto _ : state) {
        auto value = tree.eval(context);
        benchmark::DoNotOptimize(value);
    }
    state.counters["allocs/eval"] = benchmark::Counter(static_cast<double>(g_allocations.load() - before) /
                                                       static_cast<double>(state.iterations()));
    state.SetLabel(std::string(formula));
}
BENCHMARK(BM_Eval)->DenseRange(0, std::size(kFormulas) - 1);

}  // namespace
