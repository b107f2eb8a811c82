// Broken contracts and fatal ends, the same in every build (see result.hpp for the whole
// failure policy). Safe to use from any thread.
#pragma once

#include <fmt/format.h>

#include <string_view>

namespace quarvelin {

// Logs `message` at error level under `target`, then ends the program with std::abort. Only
// for what the program cannot go on without; a failure it can report is a Result.
[[noreturn]] void fatal(std::string_view target, std::string_view message) noexcept;

// Logs a broken contract at error level under `target`; always false. Use QV_CHECK.
bool contract_broken(std::string_view target, std::string_view message) noexcept;

}  // namespace quarvelin

// QV_CHECK(condition, target, format, args...): true when the condition holds. Otherwise the
// message (formatted only then) is logged at error level and the answer is false, so that the
// caller takes its documented way out:
//     if (!QV_CHECK(on_owner_thread, kTarget, "... nothing ran")) return 0;
// Evaluated in every build, unlike assert.
#define QV_CHECK(condition, target, ...) \
    (static_cast<bool>(condition) || ::quarvelin::contract_broken(target, ::fmt::format(__VA_ARGS__)))
