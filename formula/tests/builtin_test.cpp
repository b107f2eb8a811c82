/*
 * Table-driven tests of the built-in function library. Each formula is evaluated through
 * test::result_of and compared with text that is either a debug form or a failure message marked
 * by a leading "! ". Results covers successful calls and Failures covers argument checking.
 * LookupIsExact pins find_builtin to exactly 49 names matched in exact case. CalledDirectly calls
 * two built-ins without parsing.
 */
#include <gtest/gtest.h>

#include <pelorin/builtin.hpp>

#include "helpers.hpp"

namespace pelorin {
namespace {

using test::FormulaCase;
using test::result_of;

// The smallest Int, written as the largest negated minus one.
#define SMALLEST "(-9223372036854775807 - 1)"

// Expected values show that round takes halves away from zero (2.5 to 3.0, -2.5 to -3.0) and that
// floor and ceil return a Float even for an Int. substring uses byte indices with an exclusive
// end, so ("héllo", 1, 3) yields the two-byte é and ("clock", 5) yields an empty string.
TEST(Builtin, Results) {
    // Further edges pinned here: min and max return the winning argument with its own kind, so
    // min(1, 2.5) is Int(1) while max(3, 3.5) is Float(3.5), and a NaN argument never wins. len
    // counts bytes, so "héllo" gives 6. contains compares kinds too, so 1.0 is not in (1, 2).
    // Shift counts behave modulo 64: shl(1, 64) is 1 and shl(1, -1) sets only the top bit.
    // math::abs of the smallest Int stays negative.
    const FormulaCase cases[] = {
        {"if(true, 1, 2)", "Int(1)"},
        {"if(false, 1, (2, 3))", "Tuple([Int(2), Int(3)])"},
        {"min(1, 2.5)", "Int(1)"},
        {"min(2, 2.0)", "Float(2.0)"},
        {"max(1, 2, 3.5)", "Float(3.5)"},
        {"max(4, 3.5)", "Int(4)"},
        {"max(3, 3.5)", "Float(3.5)"},
        {"min(1.0, math::sqrt(-1), 0.5)", "Float(0.5)"},
        {"min(3, -2, 7)", "Int(-2)"},
        {"min(1,)", "! Expected a Value::Float or Value::Int, but got Empty."},
        {"min((), 1)", "! Expected a Value::Float or Value::Int, but got Empty."},
        {"min(1e19, 2e19)", "Int(9223372036854775807)"},
        {"max(-1e19, -2e19)", "Int(-9223372036854775808)"},
        {"len(\"héllo\")", "Int(6)"},
        {"len((1, 2, 3))", "Int(3)"},
        {"typeof()", "String(\"empty\")"},
        {"typeof(1.5)", "String(\"float\")"},
        {"typeof(1) + typeof(\"\") + typeof(true) + typeof((1, 2))", "String(\"intstringbooleantuple\")"},
        {"contains((1, 2), 1.0)", "Boolean(false)"},
        {"contains((1, \"a\"), \"a\")", "Boolean(true)"},
        {"contains_any((1, 2), (3, 1))", "Boolean(true)"},
        {"contains_any((1, 2), (3, 4))", "Boolean(false)"},
        {"str::from(\"a\\\"b\")", "String(\"a\\\"b\")"},
        {"str::from((\"a\", 1))", "String(\"(\\\"a\\\", 1)\")"},
        {"str::from(())", "String(\"()\")"},
        {"str::from(2.0)", "String(\"2\")"},
        {"str::to_uppercase(\"straße\")", "String(\"STRASSE\")"},
        {"str::to_lowercase(\"ΟΔΟΣ ΣΑΣ\")", "String(\"οδος σας\")"},
        {"str::to_lowercase(\"ÀB\")", "String(\"àb\")"},
        {"str::to_uppercase(\"ﬁx\")", "String(\"FIX\")"},
        {"str::trim(\"  x \")", "String(\"x\")"},
        {"str::trim(\"\u3000\u00a0x\u2029\")", "String(\"x\")"},
        {"str::substring(\"clock\", 1, 3)", "String(\"lo\")"},
        {"str::substring(\"clock\", 3)", "String(\"ck\")"},
        {"str::substring(\"clock\", 5)", "String(\"\")"},
        {"str::substring(\"héllo\", 1, 3)", "String(\"é\")"},
        {"floor(-0.5)", "Float(-1.0)"},
        {"floor(7)", "Float(7.0)"},
        {"round(2.5)", "Float(3.0)"},
        {"round(-2.5)", "Float(-3.0)"},
        {"ceil(7)", "Float(7.0)"},
        {"ceil(1.2)", "Float(2.0)"},
        {"bitand(12, 10)", "Int(8)"},
        {"bitor(12, 10)", "Int(14)"},
        {"bitxor(12, 10)", "Int(6)"},
        {"bitnot(0)", "Int(-1)"},
        {"shl(1, 64)", "Int(1)"},
        {"shl(1, -1)", "Int(-9223372036854775808)"},
        {"shl(3, 63)", "Int(-9223372036854775808)"},
        {"shr(-8, 1)", "Int(-4)"},
        {"shr(-1, 200)", "Int(-1)"},
        {"math::abs(" SMALLEST ")", "Int(-9223372036854775808)"},
        {"math::abs(-5)", "Int(5)"},
        {"math::abs(-0.0)", "Float(0.0)"},
        {"math::abs(-2.5)", "Float(2.5)"},
        {"math::log(1000, 10)", "Float(2.9999999999999996)"},
        {"math::log10(1000)", "Float(3.0)"},
        {"math::log2(8)", "Float(3.0)"},
        {"math::ln(0)", "Float(-inf)"},
        {"math::sqrt(-1) != math::sqrt(-1)", "Boolean(true)"},
        {"math::atan2(1, 0) == math::asin(1)", "Boolean(true)"},
        {"math::atan2(1, 0) * 2", "Float(3.141592653589793)"},
        {"math::pow(2, 10)", "Float(1024.0)"},
        {"math::exp(0) + math::exp2(3)", "Float(9.0)"},
        {"math::cbrt(-27) + 3 < 1e-15", "Boolean(true)"},
        {"math::hypot(3, 4)", "Float(5.0)"},
        {"math::hypot(1e300, 1e300) < 1e301", "Boolean(true)"},
        {"math::cos(0) + math::sin(0) + math::tan(0)", "Float(1.0)"},
        {"math::acos(1) + math::atan(0)", "Float(0.0)"},
        {"math::cosh(0) + math::sinh(0) + math::tanh(0)", "Float(1.0)"},
        {"math::acosh(1) + math::asinh(0)", "Float(0.0)"},
        {"math::atanh(0.5)", "Float(0.5493061443340548)"},
        {"math::atanh(1)", "Float(inf)"},
        {"math::is_nan(3)", "Boolean(false)"},
        {"math::is_nan(math::sqrt(-1))", "Boolean(true)"},
        {"math::is_finite(1 / 0.0)", "Boolean(false)"},
        {"math::is_infinite(-1 / 0.0)", "Boolean(true)"},
        {"math::is_normal(0)", "Boolean(false)"},
        {"math::is_normal(1e-310)", "Boolean(false)"},
        {"math::is_normal(1)", "Boolean(true)"},
    };
    // Streaming the formula after the check names the failing case in the test output.
    for (const auto& c : cases) EXPECT_EQ(result_of(c.formula), c.expected) << c.formula;
}

// A built-in receives its arguments as one value: several arrive as a Tuple, one arrives bare and
// none arrives as Empty. That is why min(5) reports an Int where a Tuple was expected and
// math::sin() reports Empty. if evaluates all three arguments first, so an unbound name in the
// unused branch still fails.
TEST(Builtin, Failures) {
    // Substring indices fail alike when negative, reversed, past the length or inside a multi-byte
    // character. A negative start is reported before the wrong kind of the third argument, while a
    // valid start lets the String("x") kind error surface.
    const char* bad_index = "! Tried to access a tuple or string at an invalid index";
    const FormulaCase cases[] = {
        {"if(1, 2, 3)", "! Expected a Value::Boolean, but got Int(1)."},
        {"if(true, 1)", "! Expected a Value::Tuple of length 3, but got Tuple([Boolean(true), Int(1)])."},
        {"if(true)", "! Expected a Value::Tuple, but got Boolean(true)."},
        {"if(true, 1, x)", "! Variable identifier is not bound to anything by context: x."},
        {"min(5)", "! Expected a Value::Tuple, but got Int(5)."},
        {"min()", "! Expected a Value::Tuple, but got Empty."},
        {"max(1, \"a\", ())", "! Expected a Value::Float or Value::Int, but got String(\"a\")."},
        {"len(5)", "! Expected one of [String, Tuple], but got Int(5)."},
        {"contains(1)", "! Expected a Value::Tuple, but got Int(1)."},
        {"contains((1, 2), 1, 3)",
         "! Expected a Value::Tuple of length 2, but got Tuple([Tuple([Int(1), Int(2)]), Int(1), "
         "Int(3)])."},
        {"contains(1, 1)", "! Expected a Value::Tuple, but got Int(1)."},
        {"contains((1, 2), (1, 2))",
         "! Expected one of [String, Int, Float, Boolean], but got Tuple([Int(1), Int(2)])."},
        {"contains_any((1, 2), (3, 1, ()))", "! Expected one of [String, Int, Float, Boolean], but got Empty."},
        {"contains_any((1, 2), 1)", "! Expected a Value::Tuple, but got Int(1)."},
        {"str::to_uppercase(1)", "! Expected a Value::String, but got Int(1)."},
        {"str::to_lowercase(())", "! Expected a Value::String, but got Empty."},
        {"str::trim(true)", "! Expected a Value::String, but got Boolean(true)."},
        {"str::substring(\"clock\")", "! Expected a Value::Tuple, but got String(\"clock\")."},
        {"str::substring(\"clock\", 1, 2, 3)",
         "! Expected a Value::Tuple of length 2 to 3, but got Tuple([String(\"clock\"), Int(1), "
         "Int(2), Int(3)])."},
        {"str::substring(1, 2)", "! Expected a Value::String, but got Int(1)."},
        {"str::substring(\"clock\", 1.0)", "! Expected a Value::Int, but got Float(1.0)."},
        {"str::substring(\"clock\", -1, \"x\")", bad_index},
        {"str::substring(\"clock\", 1, \"x\")", "! Expected a Value::Int, but got String(\"x\")."},
        {"str::substring(\"clock\", 3, 2)", bad_index},
        {"str::substring(\"clock\", 0, 6)", bad_index},
        {"str::substring(\"clock\", 6)", bad_index},
        {"str::substring(\"clock\", 0, -1)", bad_index},
        {"str::substring(\"héllo\", 2)", bad_index},
        {"str::substring(\"héllo\", 0, 2)", bad_index},
        {"floor(\"1\")", "! Expected a Value::Float or Value::Int, but got String(\"1\")."},
        {"bitand(1)", "! Expected a Value::Tuple, but got Int(1)."},
        {"bitand(1, 2.0)", "! Expected a Value::Int, but got Float(2.0)."},
        {"shl(1.0, 2)", "! Expected a Value::Int, but got Float(1.0)."},
        {"bitnot(true)", "! Expected a Value::Int, but got Boolean(true)."},
        {"math::abs(\"-1\")", "! Expected a Value::Float or Value::Int, but got String(\"-1\")."},
        {"math::log(10)", "! Expected a Value::Tuple, but got Int(10)."},
        {"math::pow(1, 2, 3)", "! Expected a Value::Tuple of length 2, but got Tuple([Int(1), Int(2), Int(3)])."},
        {"math::atan2(true, 1)", "! Expected a Value::Float or Value::Int, but got Boolean(true)."},
        {"math::hypot(1, ())", "! Expected a Value::Float or Value::Int, but got Empty."},
        {"math::is_nan(\"x\")", "! Expected a Value::Float or Value::Int, but got String(\"x\")."},
        {"math::sin()", "! Expected a Value::Float or Value::Int, but got Empty."},
    };
    for (const auto& c : cases) EXPECT_EQ(result_of(c.formula), c.expected) << c.formula;
}

// The first list must name every built-in, and its count is fixed at 49.
TEST(Builtin, LookupIsExact) {
    const char* names[] = {
        "if",
        "min",
        "max",
        "len",
        "typeof",
        "contains",
        "contains_any",
        "str::from",
        "str::to_lowercase",
        "str::to_uppercase",
        "str::trim",
        "str::substring",
        "floor",
        "round",
        "ceil",
        "bitand",
        "bitor",
        "bitxor",
        "bitnot",
        "shl",
        "shr",
        "math::abs",
        "math::ln",
        "math::log2",
        "math::log10",
        "math::log",
        "math::exp",
        "math::exp2",
        "math::pow",
        "math::sqrt",
        "math::cbrt",
        "math::hypot",
        "math::cos",
        "math::sin",
        "math::tan",
        "math::acos",
        "math::asin",
        "math::atan",
        "math::atan2",
        "math::cosh",
        "math::sinh",
        "math::tanh",
        "math::acosh",
        "math::asinh",
        "math::atanh",
        "math::is_nan",
        "math::is_finite",
        "math::is_infinite",
        "math::is_normal",
    };
    EXPECT_EQ(std::size(names), 49u);
    for (const char* name : names) EXPECT_TRUE(find_builtin(name).has_value()) << name;
    // Lookup needs the whole name in exact case with no prefix, suffix or trailing blank, and a
    // bare "sin" is not an alias for "math::sin".
    for (const char* name : {"", "i", "IF", "Min", "sin", "math::", "math::SIN", "str::len", "math::sin ",
                             "math::is_nan2", "str::to_lowercase_"})
        EXPECT_FALSE(find_builtin(name).has_value()) << name;
}

// Calling a looked-up built-in directly with a single bare value shows that one argument reaches
// it unwrapped.
TEST(Builtin, CalledDirectly) {
    auto len = find_builtin("len");
    ASSERT_TRUE(len);
    EXPECT_EQ(len->call(Value::from_text("abc"))->debug(), "Int(3)");
    auto is_infinite = find_builtin("math::is_infinite");
    ASSERT_TRUE(is_infinite);
    EXPECT_EQ(is_infinite->call(Value::floating(1.0))->debug(), "Boolean(false)");
}

}  // namespace
}  // namespace pelorin
