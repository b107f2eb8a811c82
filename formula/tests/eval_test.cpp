/*
 * Tests evaluation of whole formulas against a map-backed test context: arithmetic, comparison,
 * chaining, failures, the apply entry point and reuse of one tree. clock_context supplies
 * variables and two functions. One of those functions replaces the built-in len, showing that
 * context functions take precedence. Results and Failures compare result_of output with debug text
 * or "! "-marked messages. The later tests build a tree once and evaluate it against several
 * contexts, one of them on several threads.
 */
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <pelorin/eval.hpp>

#include "helpers.hpp"

namespace pelorin {
namespace {

using test::FormulaCase;
using test::MapContext;
using test::result_of;

// Builds a fresh context on each call, so a test or thread can change its copy alone. big and
// small sit at the Int limits for the overflow cases, and nan serves the NaN comparisons.
MapContext clock_context() {
    MapContext context;
    context.variables["hour"] = Value::integer(13);
    context.variables["minute"] = Value::integer(30);
    context.variables["name"] = Value::from_text("Vembo");
    context.variables["nan"] = Value::floating(std::numeric_limits<double>::quiet_NaN());
    context.variables["big"] = Value::integer(std::numeric_limits<Int>::max());
    context.variables["small"] = Value::integer(std::numeric_limits<Int>::min());
    // Passes read_int's error on unchanged, which is why twice("a") reports the plain Int-kind
    // message.
    context.functions["twice"] = [](const Value& argument) -> Result<Value, ExpressionError> {
        auto n = argument.read_int();
        if (!n) return quarvelin::fail(std::move(n).error());
        return Value::integer(*n * 2);
    };
    // Shadows the built-in of the same name.
    context.functions["len"] = [](const Value&) -> Result<Value, ExpressionError> {
        return Value::from_text("own len");
    };
    return context;
}

// Integer / and % truncate toward zero, with the remainder taking the dividend's sign: -7 / 2 is
// -3, -7 % 2 is -1 and 7 % -2 is 1. ^ always gives a Float, groups right to left (2 ^ 3 ^ 2 is 2 ^
// 9 = 64) and binds tighter than prefix minus (-2 ^ 2 is -4). (-8) ^ (1 / 3) is 1.0 because 1 / 3
// is integer division giving 0.
TEST(Eval, Results) {
    // Equality is kind-strict (1 == 1.0 is false) and strings order bytewise, so "B" < "a" and "é"
    // > "z". Every comparison with NaN is false except !=. A trailing comma appends Empty, and ;
    // yields its last operand while binding looser than the comma.
    const FormulaCase cases[] = {
        {"", "Empty"},
        {"()", "Empty"},
        {"7 / 2", "Int(3)"},
        {"-7 / 2", "Int(-3)"},
        {"-7 % 2", "Int(-1)"},
        {"7 % -2", "Int(1)"},
        {"7.5 % 2", "Float(1.5)"},
        {"-7.5 % 2", "Float(-1.5)"},
        {"1 / 0.0", "Float(inf)"},
        {"0 / 0.0", "Float(NaN)"},
        {"5 % 0.0", "Float(NaN)"},
        {"2 ^ 3", "Float(8.0)"},
        {"2 ^ 3 ^ 2", "Float(64.0)"},
        {"2 ^ -1", "Float(0.5)"},
        {"(-8) ^ (1 / 3)", "Float(1.0)"},
        {"-2 ^ 2", "Float(-4.0)"},
        {"1 + 1.5", "Float(2.5)"},
        {"5e-324 > 0", "Boolean(true)"},  // the smallest subnormal does not underflow
        {"big + 1.0", "Float(9.223372036854776e18)"},
        {"3 - 5", "Int(-2)"},
        {"6 * 7", "Int(42)"},
        {"1.5 * 2", "Float(3.0)"},
        {"-(0.0)", "Float(-0.0)"},
        {"-hour", "Int(-13)"},
        {"1 == 1.0", "Boolean(false)"},
        {"2 == 2", "Boolean(true)"},
        {"1 < 1.5", "Boolean(true)"},
        {"3 >= 3", "Boolean(true)"},
        {"3 <= 2", "Boolean(false)"},
        {"big > big - 1", "Boolean(true)"},
        {"\"B\" < \"a\"", "Boolean(true)"},
        {"\"ab\" < \"abc\"", "Boolean(true)"},
        {"\"é\" > \"z\"", "Boolean(true)"},
        {"nan < 1", "Boolean(false)"},
        {"nan > 1", "Boolean(false)"},
        {"nan >= nan", "Boolean(false)"},
        {"nan == nan", "Boolean(false)"},
        {"nan != nan", "Boolean(true)"},
        {"\"a\" + \"b\"", "String(\"ab\")"},
        {"true && !false", "Boolean(true)"},
        {"false || false", "Boolean(false)"},
        {"(1, 2) == (1, 2)", "Boolean(true)"},
        {"(1, 2)", "Tuple([Int(1), Int(2)])"},
        {"1, 2,", "Tuple([Int(1), Int(2), Empty])"},
        {"1; 2", "Int(2)"},
        {"hour; minute, 2; name", "String(\"Vembo\")"},
        {"1; 2, 3; 4", "Int(4)"},
        {"(hour % 12) * 30 + minute * 0.5", "Float(45.0)"},
        {"name + \"!\"", "String(\"Vembo!\")"},
        {"twice(21)", "Int(42)"},
        {"twice 4 + 1", "Int(9)"},
        {"len(\"abc\")", "String(\"own len\")"},
        {"max(1, 2, 3.5)", "Float(3.5)"},
        {"if(hour > 12, \"pm\", \"am\")", "String(\"pm\")"},
    };
    const MapContext context = clock_context();
    for (const auto& c : cases) EXPECT_EQ(result_of(c.formula, context), c.expected) << c.formula;
}

// Int overflow in any operator is an error rather than wrapping, and this includes the smallest
// Int divided by -1. Add accepts two numbers or two strings, whereas the other arithmetic
// operators accept numbers only. && and || evaluate both sides, so true || x still fails on x.
// Assignments parse but fail at evaluation because the context cannot be changed.
TEST(Eval, Failures) {
    // A missing operand is not a parse error: "1 +" builds an Add with one child and fails on its
    // argument count only when evaluated.
    const FormulaCase cases[] = {
        {"1 / 0", "! Error dividing 1 / 0"},
        {"1 % 0", "! Error modulating 1 % 0"},
        {"small / -1", "! Error dividing -9223372036854775808 / -1"},
        {"small % -1", "! Error modulating -9223372036854775808 % -1"},
        {"big + 1", "! Error adding 9223372036854775807 + 1"},
        {"small - 1", "! Error subtracting -9223372036854775808 - 1"},
        {"big * 2", "! Error multiplying 9223372036854775807 * 2"},
        {"-small", "! Error negating --9223372036854775808"},
        {"\"a\" + 1", "! The operator Add was called with a wrong combination of types: [String, Int]"},
        {"1.5 + \"a\"", "! The operator Add was called with a wrong combination of types: [Float, String]"},
        {"true + 1", "! Expected a Value::Number or a Value::String, but got Boolean(true)."},
        {"1 + ()", "! Expected a Value::Number or a Value::String, but got Empty."},
        {"\"a\" - 1", "! Expected a Value::Float or Value::Int, but got String(\"a\")."},
        {"1 * \"a\"", "! Expected a Value::Float or Value::Int, but got String(\"a\")."},
        {"-\"a\"", "! Expected a Value::Float or Value::Int, but got String(\"a\")."},
        {"\"a\" < 1", "! Expected a Value::Float or Value::Int, but got String(\"a\")."},
        {"1 < \"a\"", "! Expected a Value::Float or Value::Int, but got String(\"a\")."},
        {"(1, 2) < 1", "! Expected a Value::Number or a Value::String, but got Tuple([Int(1), Int(2)])."},
        {"1 && true", "! Expected a Value::Boolean, but got Int(1)."},
        {"!1.5", "! Expected a Value::Boolean, but got Float(1.5)."},
        {"true || x", "! Variable identifier is not bound to anything by context: x."},
        {"false && x", "! Variable identifier is not bound to anything by context: x."},
        {"1 / 0 + x", "! Error dividing 1 / 0"},
        {"x = 1", "! Cannot manipulate context"},
        {"hour += 1", "! Cannot manipulate context"},
        {"x = y", "! Variable identifier is not bound to anything by context: y."},
        {"x =", "! Cannot manipulate context"},
        {"1 +", "! An operator expected 2 arguments, but got 1."},
        {"-", "! An operator expected 1 arguments, but got 0."},
        {"!", "! An operator expected 1 arguments, but got 0."},
        {"nosuch(1)", "! Function identifier is not bound to anything by context: nosuch."},
        {"Min(1, 2)", "! Function identifier is not bound to anything by context: Min."},
        {"twice(\"a\")", "! Expected a Value::Int, but got String(\"a\")."},
        {"f(x)", "! Variable identifier is not bound to anything by context: x."},
    };
    const MapContext context = clock_context();
    for (const auto& c : cases) EXPECT_EQ(result_of(c.formula, context), c.expected) << c.formula;
}

// apply checks the argument count first, so Chain needs one argument and Add two. Tuple accepts
// any number and gives Tuple([]) on none, not Empty.
TEST(Eval, ApplyChecksArgumentCounts) {
    const EmptyContext context;
    std::vector<Value> none;
    auto chain = apply(NodeOperator::of(OperatorKind::Chain), none, context);
    ASSERT_FALSE(chain);
    EXPECT_EQ(chain.error().message(), "An operator expected 1 arguments, but got 0.");
    std::vector<Value> three{Value::integer(1), Value::integer(2), Value::integer(3)};
    auto sum = apply(NodeOperator::of(OperatorKind::Add), three, context);
    ASSERT_FALSE(sum);
    EXPECT_EQ(sum.error().message(), "An operator expected 2 arguments, but got 3.");
    auto tuple = NodeOperator::of(OperatorKind::Tuple).apply(none, context);
    ASSERT_TRUE(tuple);
    EXPECT_EQ(tuple->debug(), "Tuple([])");
}

// The tree holds no context, so evaluating it on b between two runs on a leaves a's result
// unchanged: 13 * 60 + 30 = 810 and 1 * 60 + 30 = 90.
TEST(Eval, SameTreeOnManyContexts) {
    auto tree = build_tree(*tokenize("hour * 60 + minute"));
    ASSERT_TRUE(tree);
    MapContext a = clock_context();
    MapContext b = clock_context();
    b.variables["hour"] = Value::integer(1);
    EXPECT_EQ(eval(*tree, a)->debug(), "Int(810)");
    EXPECT_EQ(tree->eval(b)->debug(), "Int(90)");
    EXPECT_EQ(eval(*tree, a)->debug(), "Int(810)");
}

// Four threads share one const tree, each with its own context. Thread t sets hour to t, so thread
// 0 gives (0 % 12) * 30 = 0 and thread 3 gives 90. Only thread t writes results[t], and joining
// before the checks orders those writes.
TEST(Eval, OneTreeOnSeveralThreads) {
    auto tree = build_tree(*tokenize("str::to_uppercase(name) + str::from((hour % 12) * 30)"));
    ASSERT_TRUE(tree);
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&, t] {
            MapContext context = clock_context();
            context.variables["hour"] = Value::integer(static_cast<Int>(t));
            for (int i = 0; i < 200; ++i) results[t] = eval(*tree, context)->debug();
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(results[0], "String(\"VEMBO0\")");
    EXPECT_EQ(results[3], "String(\"VEMBO90\")");
}

}  // namespace
}  // namespace pelorin
