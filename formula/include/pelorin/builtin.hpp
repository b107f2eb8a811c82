// The built-in functions that every formula may call: if, min, max, len, rounding, bit
// operations, text operations, type tests and the math:: family.
#pragma once

#include <optional>
#include <string_view>

#include "pelorin/error.hpp"
#include "pelorin/value.hpp"

namespace pelorin {

class BuiltinFunction {
public:
    using Body = Result<Value, ExpressionError> (*)(const Value& argument, bool (*test)(double));

    BuiltinFunction(Body body, bool (*test)(double) = nullptr) : body_(body), test_(test) {}

    Result<Value, ExpressionError> call(const Value& argument) const { return body_(argument, test_); }

private:
    Body body_;
    bool (*test_)(double);  // the classification tests keep their test here
};

// The built-in function of exactly that name ("min", "math::sin", "str::trim"), or nothing.
std::optional<BuiltinFunction> find_builtin(std::string_view name);

}  // namespace pelorin
