/*
 * Checks Value's text forms, kind names, equality and typed reads, and the message of each
 * ExpressionError constructor. display gives the user-facing form, debug names each kind, and
 * plain_text leaves a top-level string unquoted. Most tests are tables of values and expected
 * texts.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <pelorin/error.hpp>
#include <pelorin/value.hpp>

namespace pelorin {
namespace {

Value tup(std::vector<Value> v) { return Value::tuple(std::move(v)); }
Value i(Int v) { return Value::integer(v); }
Value f(double v) { return Value::floating(v); }
// s builds strings through from_text.
Value s(std::string_view v) { return Value::from_text(v); }

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// display quotes strings without escaping and prints floats in plain decimal with no ".0", so
// 1.5e-7 becomes 0.00000015; NaN of either sign prints "NaN". debug escapes strings, keeps ".0"
// and uses exponents from 1e-5 down and 1e16 up, while 0.0001 stays decimal. Empty and the empty
// tuple both display as "()" but differ in debug.
TEST(ValueText, DisplayAndDebugForms) {
    struct Case {
        Value value;
        const char* display;
        const char* debug;
    } cases[] = {
        {s("a\"b"), "\"a\"b\"", "String(\"a\\\"b\")"},
        {s("x\\\n\t"), "\"x\\\n\t\"", "String(\"x\\\\\\n\\t\")"},
        {f(1), "1", "Float(1.0)"},
        {f(-2), "-2", "Float(-2.0)"},
        {f(0.5), "0.5", "Float(0.5)"},
        {f(0.0001), "0.0001", "Float(0.0001)"},
        {f(0.00001), "0.00001", "Float(1e-5)"},
        {f(1.5e-7), "0.00000015", "Float(1.5e-7)"},
        {f(1e16), "10000000000000000", "Float(1e16)"},
        {f(1e21), "1000000000000000000000", "Float(1e21)"},
        {f(9223372036854775808.0), "9223372036854776000", "Float(9.223372036854776e18)"},
        {f(kNaN), "NaN", "Float(NaN)"},
        {f(-kNaN), "NaN", "Float(NaN)"},
        {f(kInf), "inf", "Float(inf)"},
        {f(-kInf), "-inf", "Float(-inf)"},
        {i(-42), "-42", "Int(-42)"},
        {Value::boolean(true), "true", "Boolean(true)"},
        {tup({}), "()", "Tuple([])"},
        {Value(), "()", "Empty"},
        {tup({i(1), f(2.5)}), "(1, 2.5)", "Tuple([Int(1), Float(2.5)])"},
        {tup({s("a"), tup({i(1), Value()})}), "(\"a\", (1, ()))", "Tuple([String(\"a\"), Tuple([Int(1), Empty])])"},
    };
    // Each case checks both forms of the same value.
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.display(), c.display);
        EXPECT_EQ(c.value.debug(), c.debug);
    }
}

// Only a string standing alone is left bare; a string inside a tuple keeps its quotes.
TEST(ValueText, PlainTextLeavesStringsBare) {
    EXPECT_EQ(s("a\"b").plain_text(), "a\"b");
    EXPECT_EQ(tup({s("a"), i(1)}).plain_text(), "(\"a\", 1)");
    EXPECT_EQ(Value().plain_text(), "()");
    EXPECT_EQ(f(3).plain_text(), "3");
}

TEST(ValueText, KindNames) {
    EXPECT_EQ(kind_name(ValueKind::Boolean), "Boolean");
    EXPECT_EQ(kinds_text({ValueKind::Int, ValueKind::String}), "[Int, String]");
    EXPECT_EQ(kinds_text({}), "[]");
    EXPECT_EQ(f(1).kind(), ValueKind::Float);
    EXPECT_EQ(Value().kind(), ValueKind::Empty);
}

// Equality needs the same kind, so Int 1 differs from Float 1 and Empty differs from the empty
// tuple. Floats compare as IEEE numbers: NaN is unequal to itself and 0.0 equals -0.0.
TEST(ValueEquals, SameKindAndContent) {
    struct Case {
        Value a, b;
        bool equal;
    } cases[] = {
        {i(1), f(1), false},
        {f(kNaN), f(kNaN), false},
        {f(0.0), f(-0.0), true},
        {tup({i(1), s("a")}), tup({i(1), s("a")}), true},
        {tup({i(1)}), tup({i(1), i(1)}), false},
        {Value(), Value(), true},
        {Value(), tup({}), false},
        {s("a"), s("a"), true},
        {s("a"), s("A"), false},
        {Value::boolean(false), Value::boolean(false), true},
    };
    // Each pair is tested in both orders and through the static Value::equals, so the result must
    // be symmetric and the two entry points must agree.
    for (const auto& c : cases) {
        EXPECT_EQ(equals(c.a, c.b), c.equal) << c.a.debug() << " vs " << c.b.debug();
        EXPECT_EQ(equals(c.b, c.a), c.equal);
        EXPECT_EQ(Value::equals(c.a, c.b), c.equal);
    }
    // contains_value uses the same equality, so Float 1 is not found among Int 1 and String "x".
    EXPECT_TRUE(contains_value({i(1), s("x")}, s("x")));
    EXPECT_FALSE(contains_value({i(1), s("x")}, f(1)));
}

TEST(ValueRead, ConversionsAndTheirErrors) {
    EXPECT_EQ(*s("t").read_string(), "t");
    EXPECT_EQ(*i(7).read_int(), 7);
    // read_number turns an Int into a double with rounding: the Int maximum 2^63-1 becomes
    // 9223372036854775808.0, and 2^53+1 below becomes 2^53, which is 9007199254740992.
    EXPECT_EQ(*i(std::numeric_limits<Int>::max()).read_number(), 9223372036854775808.0);
    EXPECT_EQ(*i((Int{1} << 53) + 1).read_number(), 9007199254740992.0);
    EXPECT_EQ(*f(2.5).read_number(), 2.5);
    EXPECT_TRUE(*Value::boolean(true).read_boolean());
    // The range is inclusive, so length 2 is accepted for (2, 3) while length 4 is refused below.
    EXPECT_EQ(tup({i(1), i(2)}).read_tuple_in_range(2, 3)->size(), 2u);
    EXPECT_TRUE(f(1).check_number_or_string().has_value());
    EXPECT_TRUE(s("").check_number_or_string().has_value());

    // Each failed read names the expected kind and quotes the Debug form of the value it got.
    EXPECT_EQ(i(1).read_string().error().message(), "Expected a Value::String, but got Int(1).");
    EXPECT_EQ(f(1).read_int().error().message(), "Expected a Value::Int, but got Float(1.0).");
    EXPECT_EQ(s("1").read_number().error().message(), "Expected a Value::Float or Value::Int, but got String(\"1\").");
    EXPECT_EQ(i(0).read_boolean().error().message(), "Expected a Value::Boolean, but got Int(0).");
    EXPECT_EQ(i(5).read_tuple_in_range(2, 3).error().message(), "Expected a Value::Tuple, but got Int(5).");
    // Naming both bounds, the range message quotes the whole offending tuple.
    EXPECT_EQ(tup({i(1), i(2), i(3), i(4)}).read_tuple_in_range(2, 3).error().message(),
              "Expected a Value::Tuple of length 2 to 3, but got Tuple([Int(1), Int(2), Int(3), "
              "Int(4)]).");
    EXPECT_EQ(Value::boolean(true).check_number_or_string().error().message(),
              "Expected a Value::Number or a Value::String, but got Boolean(true).");
}

// One message per constructor. function_arity with equal bounds says "2 arguments" instead of "2
// to 2". Overflow messages print the operands in display form, so negating the Int minimum reads
// "--9223372036854775808".
TEST(ExpressionErrorText, EveryMessage) {
    using E = ExpressionError;
    struct Case {
        ExpressionError error;
        const char* message;
    } cases[] = {
        {E::operator_arity(2, 1), "An operator expected 2 arguments, but got 1."},
        {E::function_arity(2, 3, 1), "A function expected 2 to 3 arguments, but got 1."},
        {E::function_arity(2, 2, 1), "A function expected 2 arguments, but got 1."},
        {E::with_value(ErrorKind::NotFloat, i(1)), "Expected a Value::Float, but got Int(1)."},
        {E::with_value(ErrorKind::NotTuple, Value()), "Expected a Value::Tuple, but got Empty."},
        {E::tuple_length(3, tup({i(1)})), "Expected a Value::Tuple of length 3, but got Tuple([Int(1)])."},
        {E::with_value(ErrorKind::NotEmpty, i(1)), "Expected a Value::Empty, but got Int(1)."},
        {E::simple(ErrorKind::LeafAppend), "Tried to append a node to a leaf node."},
        {E::simple(ErrorKind::PrecedenceClash), "Tried to append a node to another node with higher precedence."},
        {E::unbound_variable("x"), "Variable identifier is not bound to anything by context: x."},
        {E::unbound_function("f"), "Function identifier is not bound to anything by context: f."},
        {E::not_one_of({ValueKind::String, ValueKind::Tuple}, i(5)),
         "Expected one of [String, Tuple], but got Int(5)."},
        {E::operand_kinds(OperatorKind::Add, {ValueKind::Int, ValueKind::String}),
         "The operator Add was called with a wrong combination of types: [Int, String]"},
        {E::simple(ErrorKind::UnclosedParen), "Found an unmatched opening parenthesis '('."},
        {E::simple(ErrorKind::UnopenedParen), "Found an unmatched closing parenthesis ')'."},
        {E::simple(ErrorKind::UnclosedQuote), "Found an unmatched double quote '\"'"},
        {E::simple(ErrorKind::ParenWithoutOperator),
         "Found an opening parenthesis that is preceded by something that does not take any "
         "arguments on the right, or found a closing parenthesis that is succeeded by something "
         "that does not take any arguments on the left."},
        {E::incomplete_operator("&", "b"), "Found a partial token '&' that should not be followed by 'b'."},
        {E::incomplete_operator("|", std::nullopt),
         "Found a partial token '|' that should be followed by another partial token."},
        {E::with_values(ErrorKind::AddOverflow, i(1), s("x")), "Error adding 1 + \"x\""},
        {E::with_values(ErrorKind::SubtractOverflow, i(1), f(2)), "Error subtracting 1 - 2"},
        {E::with_value(ErrorKind::NegateOverflow, i(std::numeric_limits<Int>::min())),
         "Error negating --9223372036854775808"},
        {E::with_values(ErrorKind::MultiplyOverflow, i(3), i(4)), "Error multiplying 3 * 4"},
        {E::with_values(ErrorKind::DivideFailure, i(1), i(0)), "Error dividing 1 / 0"},
        {E::with_values(ErrorKind::RemainderFailure, i(1), i(0)), "Error modulating 1 % 0"},
        {E::bad_pattern("[", "unclosed"), "Regular expression [ is invalid: unclosed"},
        {E::simple(ErrorKind::ContextReadOnly), "Cannot manipulate context"},
        {E::with_text(ErrorKind::BadEscape, "\\n"), "Illegal escape sequence: \\n"},
        {E::simple(ErrorKind::BuiltinsOnRefused), "This context does not allow enabling builtin functions"},
        {E::simple(ErrorKind::BuiltinsOffRefused), "This context does not allow disabling builtin functions"},
        {E::simple(ErrorKind::BadIndex), "Tried to access a tuple or string at an invalid index"},
        {E::size_out_of_int_range(18446744073709551615u),
         "The unsigned size 18446744073709551615 does not fit into the chosen integer type."},
        {E::int_out_of_size_range(-1), "The Int -1 does not fit into an unsigned size on this platform."},
        {E::custom("unmatched inline comment"), "Error: unmatched inline comment"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.message);
}

// The error holds its own copy of the value, so clearing held afterwards leaves the tuple inside
// the error intact.
TEST(ExpressionErrorText, KeepsCopiesOfItsData) {
    Value held = tup({s("a")});
    auto error = ExpressionError::with_value(ErrorKind::NotInt, held);
    held = Value();
    EXPECT_EQ(error.kind(), ErrorKind::NotInt);
    EXPECT_EQ(error.value().debug(), "Tuple([String(\"a\")])");
    EXPECT_EQ(ExpressionError::unbound_variable("__hour").text(), "__hour");
}

}  // namespace
}  // namespace pelorin
