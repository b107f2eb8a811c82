// The SDL window shell against an Xvfb of the test's own.
#include "quarvelin/app/sdl_shell.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "quarvelin/testing/xvfb.hpp"

namespace quarvelin {
namespace {

bool sanitized() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return true;
#endif
#endif
    return false;
}

// Makes two loops, one after the other as a program may, then faults in this executable's
// own code while the display is there.
[[noreturn]] void fault_after_two_loops() {
    alarm(120);  // a hang guard only: a fault handed round in a circle never ends
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    auto first = SdlEventLoop::create();
    auto second = SdlEventLoop::create();
    if (!first || !second) std::_Exit(3);
    void* guard = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (guard == MAP_FAILED) std::_Exit(4);
    *static_cast<volatile char*>(guard) = 1;
    std::_Exit(5);
}

// The fault reaches the handler that was there before the loops (the default one, or a
// sanitizer's that reports it): the process ends by it.
TEST(SdlShellTest, AFaultOfOurOwnStaysACrashAfterASecondLoop) {
    testing::Xvfb server;
    ASSERT_FALSE(server.display().empty()) << server.failure();
    setenv("DISPLAY", server.display().c_str(), 1);
    // Forked from here: the child uses this server and does not start one of its own.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "fast");
    const auto ended_by_the_fault = [](int status) {
        // A sanitizer ends the process its own way once it has reported the fault.
        if (sanitized())
            return (WIFEXITED(status) && WEXITSTATUS(status) != 0 &&
                    (WEXITSTATUS(status) < 3 || WEXITSTATUS(status) > 5)) ||
                   (WIFSIGNALED(status) && WTERMSIG(status) != SIGALRM);
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV;
    };
    EXPECT_EXIT(fault_after_two_loops(), ended_by_the_fault, sanitized() ? "SEGV" : "");
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
}  // namespace quarvelin
