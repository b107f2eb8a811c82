// Starting worker threads, the one way this program does it. Safe to use from any thread.
//
// A thread is either one the program cannot go on without (start_worker: a refusal is fatal)
// or one it can do without, such as a watch that only makes an end come sooner
// (try_start_worker: a refusal is one debug line and a false answer). Nothing of the thread's
// own (a descriptor it watches, a flag others read) may be published before the answer.
#pragma once

#include <fmt/format.h>

#include <exception>
#include <string_view>
#include <thread>
#include <utility>

#include "quarvelin/support/contract.hpp"
#include "quarvelin/support/log.hpp"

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

// Runs `body` on a new detached thread the program can go on without (a watch, a helper
// that only speeds work up). True when it runs; when the system refuses the thread (or the
// memory to hand `body` over), "failed to spawn thread: <the system's reason>" is logged at
// debug level under `target` (the bare words when no memory is left even for that line),
// nothing runs, and the answer is false, for the caller to go on without it.
template <class Body>
[[nodiscard]] bool try_start_worker(std::string_view target, Body&& body) noexcept {
    try {
        std::thread(std::forward<Body>(body)).detach();
        return true;
    } catch (const std::exception& failure) {
        try {
            QV_DEBUG(target, "failed to spawn thread: {}", failure.what());
        } catch (...) {
        }
    } catch (...) {
        try {
            QV_DEBUG(target, "failed to spawn thread");
        } catch (...) {
        }
    }
    return false;
}

}  // namespace quarvelin
