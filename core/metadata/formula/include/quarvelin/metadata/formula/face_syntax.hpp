// Face syntax to engine text: "$name" variables become "__name", the words and, or, not,
// lt, le, gt and ge become operators, and "#rrggbb" colours become string literals.
// Strings and comments are copied unchanged.
#pragma once

#include <string>
#include <string_view>

namespace quarvelin {

std::string rewrite_face_syntax(std::string_view formula);

}  // namespace quarvelin
