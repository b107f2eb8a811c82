// Linked into every test program of an AddressSanitizer build (cmake/quarvelin.cmake).
//
// LeakSanitizer checks for leaks once, by default from an exit-time handler of its own that
// runs after the ones the libraries registered later: by then the C++ destructors of Dawn's,
// LLVM's and the drivers' globals have run, while the threads that the GPU stack started
// (llvmpipe's rasterisers, the driver's and Dawn's workers) still run over what they
// destroyed. In these runs the drivers stay loaded to the end (scripts/sanitizers/
// keep_loaded.c), so all of that teardown happens at exit instead of when the GPU stack
// unloads them; LeakSanitizer's tracer, which stops every thread and reads its stack and
// TLS, died amid it on a busy machine ("Tracer caught signal 11"). The check runs here
// instead, when the tests are done and before main returns, before any library's teardown;
// LeakSanitizer then leaves out its check at exit.
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>

namespace {

class LeakCheckWhenTheTestsAreDone : public ::testing::Environment {
public:
    void TearDown() override { __lsan_do_leak_check(); }
};

[[maybe_unused]] ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new LeakCheckWhenTheTestsAreDone);

}  // namespace
