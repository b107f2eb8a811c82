// Debug text forms used in messages and log lines: quoted texts, records, options, lists.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarvelin {

// A text between double quotes with '"', '\' and control characters escaped
// (\n, \r, \t, \0, others as \u{hex}).
std::string debug_text(std::string_view text);
// The same escaping without the surrounding quotes.
std::string escape_debug(std::string_view text);

inline std::string debug_bool(bool value) { return value ? "true" : "false"; }

// "Name { a: 1, b: 2 }"; a record without fields is just "Name".
std::string debug_record(std::string_view name, std::initializer_list<std::pair<std::string_view, std::string>> fields);
// "Name(content)".
std::string debug_variant(std::string_view name, std::string_view content);
// "None" or "Some(content)".
std::string debug_option(const std::optional<std::string>& content);
// "[a, b]".
std::string debug_list(const std::vector<std::string>& items);
// "(a, b)".
std::string debug_pair(std::string_view first, std::string_view second);

}  // namespace quarvelin
