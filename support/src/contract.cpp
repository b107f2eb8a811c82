/*
 * Both entry points log through log_error; fatal then aborts, while contract_broken answers false
 * so that QV_CHECK's || gives false.
 */
#include "quarvelin/support/contract.hpp"

#include <cstdlib>

#include "quarvelin/support/log.hpp"

namespace quarvelin {
namespace {

// The callers are noexcept, so a throw from the lock or from building the line, such as a failed
// allocation, stops here.
void log_error(std::string_view target, std::string_view message) noexcept {
    try {
        if (log::enabled(log::Level::Error, target)) log::write(log::Level::Error, target, message);
    } catch (...) {
        // Nothing more can be said without memory.
    }
}

}  // namespace

void fatal(std::string_view target, std::string_view message) noexcept {
    log_error(target, message);
    std::abort();
}

bool contract_broken(std::string_view target, std::string_view message) noexcept {
    log_error(target, message);
    return false;
}

}  // namespace quarvelin
