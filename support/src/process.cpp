#include "quarvelin/support/process.hpp"

#include <unistd.h>

#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
#define QUARVELIN_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARVELIN_LEAK_CHECK 1
#endif
#endif

#ifdef QUARVELIN_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace quarvelin {

void end_process(int code) {
    std::fflush(nullptr);
#ifdef QUARVELIN_LEAK_CHECK
    // Ends the process with LeakSanitizer's exit code when it finds a leak.
    __lsan_do_leak_check();
#endif
    _exit(code);
}

}  // namespace quarvelin
