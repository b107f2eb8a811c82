// Readable failure output for formula values and results in GoogleTest.
#pragma once

#include <ostream>

#include "quarvelin/metadata/formula/formula_value.hpp"
#include "quarvelin/support/result.hpp"

namespace quarvelin {

inline void PrintTo(const FormulaValue& value, std::ostream* os) { *os << value.debug(); }
inline void PrintTo(const Rgb& color, std::ostream* os) { *os << format_color(color); }

template <class T>
void PrintTo(const Result<T>& result, std::ostream* os) {
    if (result) {
        *os << "value ";
        PrintTo(*result, os);
    } else {
        *os << "error \"" << result.error() << "\"";
    }
}

}  // namespace quarvelin
