// Starting worker threads, the one way this program does it. Safe to use from any thread.
#pragma once

#include <fmt/format.h>

#include <exception>
#include <string_view>
#include <thread>
#include <utility>

#include "quarvelin/support/contract.hpp"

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

}  // namespace quarvelin
