// Starting worker threads, the one way this program does it. Safe to use from any thread.
#pragma once

#include <fmt/format.h>

#include <exception>
#include <string_view>
#include <thread>
#include <utility>

#include "quarvelin/support/contract.hpp"
#include "quarvelin/support/result.hpp"

namespace quarvelin {

// Runs `body` on a new detached thread. A program whose workers cannot start cannot go on:
// when the system refuses the thread (std::thread's constructor throws), "failed to spawn
// thread: <the system's reason>" is logged at error level under `target` and the program
// ends (fatal).
template <class Body>
void start_worker(std::string_view target, Body&& body) noexcept {
    try {
        std::thread(std::forward<Body>(body)).detach();
    } catch (const std::exception& failure) {
        fatal(target, fmt::format("failed to spawn thread: {}", failure.what()));
    } catch (...) {
        fatal(target, "failed to spawn thread");
    }
}

// Runs `body` on a new detached thread that the program can do without: when the system
// refuses the thread (or the memory to hand `body` over), nothing runs and the failure is
// "failed to spawn thread: <the reason>" (or, with no memory left for that text, "thread
// refused"), for the caller to do the work another way.
template <class Body>
Result<void> start_optional_worker(Body&& body) noexcept {
    try {
        std::thread(std::forward<Body>(body)).detach();
        return {};
    } catch (const std::exception& failure) {
        try {
            return fail(fmt::format("failed to spawn thread: {}", failure.what()));
        } catch (...) {
        }
    } catch (...) {
    }
    return fail("thread refused");  // short enough to need no memory of its own
}

}  // namespace quarvelin
