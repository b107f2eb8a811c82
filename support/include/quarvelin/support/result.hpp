// A small result type: either a value or an error (by default a finished sentence).
//
// How this program fails, everywhere:
// - Expected failures (malformed or missing input, a refusal of the system, a device or file
//   that is not there) are Result values carrying a finished sentence. A function that
//   cannot go on after a failed call returns that call's error unchanged with QV_TRY or
//   QV_TRY_ASSIGN; a layer that adds context wraps the text itself
//   (fail(fmt::format("...: {}", result.error()))). Whoever decides what follows logs it: at
//   error level when the program ends or survives by a fallback, as a warning when a
//   running clock keeps its previous state.
// - Broken contracts (a caller's programming error, never input) are checked in every build
//   with QV_CHECK (contract.hpp), not with assert, which every configured build compiles
//   out: the break is logged at error level and the function takes its documented way out.
// - What the program cannot go on without, such as a worker thread the system refuses to
//   start, ends it through fatal() (contract.hpp): one error line, then abort. Threads are
//   started only through start_worker (threads.hpp), which does that; a thread the program
//   can go on without (a watch, the helpers that draw ahead) through try_start_worker, whose
//   refusal is one debug line and a false answer that the caller goes on without.
// - Exceptions do not travel through our interfaces; where a library throws (std::thread's
//   constructor, allocation), the throw is caught at the call and becomes one of the above.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace quarvelin {

template <class E>
struct Failure {
    E error;
};

// Wraps an error so that it converts into any Result with that error type.
template <class E>
Failure<std::decay_t<E>> fail(E&& error) {
    return Failure<std::decay_t<E>>{std::forward<E>(error)};
}

inline Failure<std::string> fail(const char* error) { return Failure<std::string>{error}; }

template <class T, class E = std::string>
class [[nodiscard]] Result {
public:
    Result(const T& value) : state_(std::in_place_index<0>, value) {}
    Result(T&& value) : state_(std::in_place_index<0>, std::move(value)) {}
    template <class U, std::enable_if_t<std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, Result> &&
                                            !std::is_same_v<std::decay_t<U>, T>,
                                        int> = 0>
    Result(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}
    template <class F, std::enable_if_t<std::is_constructible_v<E, F&&>, int> = 0>
    Result(Failure<F> failure) : state_(std::in_place_index<1>, std::move(failure.error)) {}

    bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    E& error() & { return std::get<1>(state_); }
    const E& error() const& { return std::get<1>(state_); }
    E&& error() && { return std::get<1>(std::move(state_)); }

    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

private:
    std::variant<T, E> state_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    template <class F, std::enable_if_t<std::is_constructible_v<E, F&&>, int> = 0>
    Result(Failure<F> failure) : error_(std::move(failure.error)), failed_(true) {}

    bool has_value() const { return !failed_; }
    explicit operator bool() const { return has_value(); }
    const E& error() const& { return error_; }
    E&& error() && { return std::move(error_); }

private:
    E error_{};
    bool failed_ = false;
};

}  // namespace quarvelin

// Returns from the calling function with the error of `expression` (a Result, named or
// not, evaluated once) when it failed; the calling function's Result must take that error
// type.
#define QV_TRY(expression)                                                                \
    do {                                                                                  \
        auto&& qv_try_result_ = (expression);                                             \
        if (!qv_try_result_) return ::quarvelin::fail(std::move(qv_try_result_).error()); \
    } while (false)

#define QV_TRY_CONCAT_INNER_(a, b) a##b
#define QV_TRY_CONCAT_(a, b) QV_TRY_CONCAT_INNER_(a, b)

// QV_TRY_ASSIGN(target, expression): like QV_TRY, and on success moves the value into
// `target`, a declaration (`auto box`, `const ControlId id`) or a variable that exists.
#define QV_TRY_ASSIGN(target, expression) \
    QV_TRY_ASSIGN_IMPL_(QV_TRY_CONCAT_(qv_try_value_, __COUNTER__), target, expression)
#define QV_TRY_ASSIGN_IMPL_(result, target, expression)               \
    auto&& result = (expression);                                     \
    if (!result) return ::quarvelin::fail(std::move(result).error()); \
    target = std::move(*result)
