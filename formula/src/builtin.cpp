// The table of built-in functions and the general and text functions.
#include <limits>

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/utypes.h>

#include <quarvelin/support/text.hpp>

#include "builtin_parts.hpp"

namespace pelorin::builtin {
namespace {

using quarvelin::fail;

// The kinds that contains and contains_any accept as the value searched for; the NotOneOf error
// lists them in this order.
const std::vector<ValueKind> kScalarKinds = {ValueKind::String, ValueKind::Int, ValueKind::Float, ValueKind::Boolean};

// Takes a three-element Tuple (condition, then, else) and returns a copy of the second or third
// element. Both branch values are already computed before the call, because the function receives
// one finished value. A non-Boolean condition fails with NotBoolean, so if((1, 2, 3)) is an error
// rather than a truthiness test.
Outcome if_(const Value& argument, Test) {
    auto elements = tuple_of(argument, 3);
    QV_TRY(elements);
    const auto& e = **elements;
    auto condition = e[0].read_boolean();
    QV_TRY(condition);
    return *condition ? e[1] : e[2];
}

// Keeps an Int and a Float candidate apart and compares them only at the end; a tie gives
// the Float.
template <bool Min>
Outcome extreme(const Value& argument, Test) {
    const auto* elements = argument.as_tuple();
    if (elements == nullptr) return fail(ExpressionError::with_value(ErrorKind::NotTuple, argument));
    // Each candidate starts at the far end of its own range, so it has no effect on the result
    // unless an element of that kind replaces it.
    Int int_best = Min ? std::numeric_limits<Int>::max() : std::numeric_limits<Int>::min();
    double float_best = Min ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    for (const Value& element : *elements) {
        if (const Int* i = element.as_int()) {
            if (Min ? *i < int_best : *i > int_best) int_best = *i;
        } else if (const double* f = element.as_float()) {
            if (Min ? *f < float_best : *f > float_best) float_best = *f;  // NaN never replaces
        } else {
            return fail(ExpressionError::with_value(ErrorKind::NotNumber, element));
        }
    }
    // The Int is converted to double only for this comparison, so a returned Int keeps its exact
    // value. Example: min((3, 2.5)) compares 3.0 < 2.5, which is false, and gives Float 2.5;
    // min((1, 2.5)) gives Int 1.
    const double converted = static_cast<double>(int_best);
    if (Min ? converted < float_best : converted > float_best) return Value::integer(int_best);
    return Value::floating(float_best);
}

// Counts a String in bytes, not characters: len("é") is 2, for its two UTF-8 bytes. A Tuple counts
// only its top-level elements.
Outcome len_(const Value& argument, Test) {
    if (const auto* s = argument.as_string()) return Value::integer(static_cast<Int>(s->size()));
    if (const auto* t = argument.as_tuple()) return Value::integer(static_cast<Int>(t->size()));
    return fail(ExpressionError::not_one_of({ValueKind::String, ValueKind::Tuple}, argument));
}

// Names the kind in lower case; for example, typeof(1.5) is "float".
Outcome typeof_(const Value& argument, Test) {
    switch (argument.kind()) {
        case ValueKind::String:
            return Value::from_text("string");
        case ValueKind::Float:
            return Value::from_text("float");
        case ValueKind::Int:
            return Value::from_text("int");
        case ValueKind::Boolean:
            return Value::from_text("boolean");
        case ValueKind::Tuple:
            return Value::from_text("tuple");
        case ValueKind::Empty:
            return Value::from_text("empty");
    }
    // Reached only for a kind value outside the enumeration; it keeps every path returning a
    // value.
    return Value::from_text("empty");
}

// Tuples and Empty cannot be searched for; String, Int, Float and Boolean can.
bool is_scalar(const Value& value) { return !value.is(ValueKind::Tuple) && !value.is(ValueKind::Empty); }

// Expects (list, value). Matching uses equals, which requires the same kind, so contains((1, 2),
// 1.0) is false.
Outcome contains_(const Value& argument, Test) {
    auto elements = tuple_of(argument, 2);
    QV_TRY(elements);
    const auto& e = **elements;
    const auto* list = e[0].as_tuple();
    if (list == nullptr) return fail(ExpressionError::with_value(ErrorKind::NotTuple, e[0]));
    if (!is_scalar(e[1])) return fail(ExpressionError::not_one_of(kScalarKinds, e[1]));
    return Value::boolean(contains_value(*list, e[1]));
}

// Expects (list, wanted) and is true when some element of wanted is in list; an empty wanted gives
// false.
Outcome contains_any_(const Value& argument, Test) {
    auto elements = tuple_of(argument, 2);
    QV_TRY(elements);
    const auto& e = **elements;
    const auto* list = e[0].as_tuple();
    if (list == nullptr) return fail(ExpressionError::with_value(ErrorKind::NotTuple, e[0]));
    const auto* wanted = e[1].as_tuple();
    if (wanted == nullptr) return fail(ExpressionError::with_value(ErrorKind::NotTuple, e[1]));
    bool found = false;
    // The loop does not stop at the first match, so every element of wanted is still checked for
    // its kind: contains_any((1,), (1, (2,))) fails with NotOneOf.
    for (const Value& value : *wanted) {
        if (!is_scalar(value)) return fail(ExpressionError::not_one_of(kScalarKinds, value));
        found = found || contains_value(*list, value);
    }
    return Value::boolean(found);
}

// Never fails: a String passes through bare, and any other value becomes its Display text.
Outcome from_(const Value& argument, Test) { return Value::string(argument.plain_text()); }

// Full Unicode case mapping of the root locale (final sigma, one character to several).
Outcome change_case(const Value& argument, bool upper) {
    const auto* text = argument.as_string();
    if (text == nullptr) return fail(ExpressionError::with_value(ErrorKind::NotString, argument));
    // ICU takes the length as int32_t; texts longer than a quarter of its maximum are refused
    // before the cast below.
    if (text->size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max() / 4))
        return fail(ExpressionError::custom("text too long to change its case"));
    std::string result;
    result.reserve(text->size());
    icu::StringByteSink<std::string> sink(&result);
    UErrorCode status = U_ZERO_ERROR;
    const icu::StringPiece source(text->data(), static_cast<int32_t>(text->size()));
    // The empty locale name selects the root locale; options 0 and a null Edits pointer ask for no
    // extra behaviour or change record.
    if (upper)
        icu::CaseMap::utf8ToUpper("", 0, source, sink, nullptr, status);
    else
        icu::CaseMap::utf8ToLower("", 0, source, sink, nullptr, status);
    // Any failure status from ICU is reported as this single custom error.
    if (U_FAILURE(status)) return fail(ExpressionError::custom("text is not valid UTF-8"));
    return Value::string(std::move(result));
}

Outcome lower_(const Value& argument, Test) { return change_case(argument, false); }
Outcome upper_(const Value& argument, Test) { return change_case(argument, true); }

Outcome trim_(const Value& argument, Test) {
    const auto* text = argument.as_string();
    if (text == nullptr) return fail(ExpressionError::with_value(ErrorKind::NotString, argument));
    return Value::from_text(quarvelin::trim(*text));
}

// A byte offset may not fall inside a multi-byte character.
bool on_char_boundary(const std::string& text, std::size_t offset) {
    if (offset >= text.size()) return true;
    // UTF-8 continuation bytes have the form 10xxxxxx. In "é" (bytes C3 A9), offset 1 holds A9, so
    // it is not a boundary. The end of the text counts as a boundary.
    return (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

// Takes (text, start) or (text, start, end), with byte offsets; end is exclusive and defaults to
// the text's length.
Outcome substring_(const Value& argument, Test) {
    const auto* elements = argument.as_tuple();
    if (elements == nullptr) return fail(ExpressionError::with_value(ErrorKind::NotTuple, argument));
    if (elements->size() < 2 || elements->size() > 3) return fail(ExpressionError::tuple_length_range(2, 3, argument));
    const auto& e = *elements;
    const auto bad_index = [] { return fail(ExpressionError::simple(ErrorKind::BadIndex)); };
    const auto* text = e[0].as_string();
    if (text == nullptr) return fail(ExpressionError::with_value(ErrorKind::NotString, e[0]));
    auto start = e[1].read_int();
    QV_TRY(start);
    if (*start < 0) return bad_index();
    std::size_t end = text->size();
    if (e.size() == 3) {
        auto given = e[2].read_int();
        QV_TRY(given);
        if (*given < 0) return bad_index();
        if (static_cast<std::uint64_t>(*given) > text->size()) return bad_index();
        end = static_cast<std::size_t>(*given);
    }
    // Since end is at most the length, this also rejects a start past the text. For "héllo" (6
    // bytes), (1, 3) gives "é", while a start of 2 falls inside é and fails with BadIndex.
    if (static_cast<std::uint64_t>(*start) > end) return bad_index();
    const auto from = static_cast<std::size_t>(*start);
    if (!on_char_boundary(*text, from) || !on_char_boundary(*text, end)) return bad_index();
    return Value::string(text->substr(from, end - from));
}

// One row of the lookup table: the name, the function and, only for the classification entries,
// the test handed to it on each call.
struct Entry {
    std::string_view name;
    BuiltinFunction::Body body;
    Test test;
};

// Scanned in order by find_builtin. The four math:: classification names share classify and differ
// only in their test.
constexpr Entry kEntries[] = {
    {"if", if_, nullptr},
    {"min", extreme<true>, nullptr},
    {"max", extreme<false>, nullptr},
    {"len", len_, nullptr},
    {"typeof", typeof_, nullptr},
    {"contains", contains_, nullptr},
    {"contains_any", contains_any_, nullptr},
    {"str::from", from_, nullptr},
    {"str::to_lowercase", lower_, nullptr},
    {"str::to_uppercase", upper_, nullptr},
    {"str::trim", trim_, nullptr},
    {"str::substring", substring_, nullptr},
    {"floor", floor_, nullptr},
    {"round", round_, nullptr},
    {"ceil", ceil_, nullptr},
    {"bitand", bitand_, nullptr},
    {"bitor", bitor_, nullptr},
    {"bitxor", bitxor_, nullptr},
    {"bitnot", bitnot_, nullptr},
    {"shl", shl_, nullptr},
    {"shr", shr_, nullptr},
    {"math::abs", abs_, nullptr},
    {"math::is_nan", classify, is_nan},
    {"math::is_finite", classify, is_finite},
    {"math::is_infinite", classify, is_infinite},
    {"math::is_normal", classify, is_normal},
};

}  // namespace
}  // namespace pelorin::builtin

namespace pelorin {

std::optional<BuiltinFunction> find_builtin(std::string_view name) {
    // No name in either table is shorter than "if" or longer than "str::to_lowercase" and
    // "math::is_infinite" (17 bytes), so any other length is rejected without a scan.
    if (name.size() < 2 || name.size() > 17) return std::nullopt;
    for (const auto& entry : builtin::kEntries)
        if (entry.name == name) return BuiltinFunction(entry.body, entry.test);
    // The remaining math:: names live in find_math, which returns nullptr for an unknown name;
    // those functions take no test.
    if (name.starts_with("math::"))
        if (auto body = builtin::find_math(name)) return BuiltinFunction(body);
    return std::nullopt;
}

}  // namespace pelorin
