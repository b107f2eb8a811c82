// Contract checks, fatal ends and the start of worker threads.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <new>
#include <string>
#include <thread>

#include "quarvelin/support/contract.hpp"
#include "quarvelin/support/log.hpp"
#include "quarvelin/support/threads.hpp"
#include "quarvelin/testing/log_capture.hpp"

namespace quarvelin {
namespace {

constexpr std::string_view kTarget = "quarvelin_test";

// Whether a sanitizer runs: it needs far more address space than the tests of refused threads
// leave.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

struct CheckCase {
    const char* name;
    bool holds;
    bool answer;
    std::vector<std::string> errors;
    int formatted;  // how often the message's argument was evaluated
};

class ContractCheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(ContractCheckTest, AnswersTheConditionAndLogsOnlyABreak) {
    const testing::LogCapture log("debug");
    int formatted = 0;
    auto argument = [&] {
        ++formatted;
        return 7;
    };
    const bool answer = QV_CHECK(GetParam().holds, kTarget, "called with {} at the wrong time", argument());
    EXPECT_EQ(answer, GetParam().answer);
    EXPECT_EQ(log.messages(log::Level::Error, kTarget), GetParam().errors);
    EXPECT_EQ(log.lines().size(), GetParam().errors.size()) << "no other line";
    EXPECT_EQ(formatted, GetParam().formatted);
}

INSTANTIATE_TEST_SUITE_P(Conditions, ContractCheckTest,
                         ::testing::Values(CheckCase{"Holds", true, true, {}, 0},
                                           CheckCase{"Broken", false, false, {"called with 7 at the wrong time"}, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ContractTest, AFatalEndLogsItsErrorAndAborts) {
    EXPECT_DEATH(fatal(kTarget, "cannot go on"), "ERROR quarvelin_test\\] cannot go on");
}

TEST(ThreadsTest, AWorkerRunsItsBodyOnAThreadOfItsOwn) {
    std::promise<std::thread::id> ran;
    auto ran_on = ran.get_future();
    start_worker(kTarget, [&ran]() noexcept { ran.set_value(std::this_thread::get_id()); });
    // A hang guard only.
    ASSERT_EQ(ran_on.wait_for(std::chrono::minutes(2)), std::future_status::ready);
    EXPECT_NE(ran_on.get(), std::this_thread::get_id());
}

// The address space this process uses now, in bytes.
rlim_t address_space_in_use() {
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0;
    statm >> pages;
    return static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

TEST(ThreadsTest, AWorkerTheSystemRefusesEndsTheProgramWithOneErrorLine) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
    // A fresh process, without the stacks of earlier threads that the C library keeps for reuse.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto refused = [] {
        // Room for the log line but none for a thread's stack.
        const rlim_t limit = address_space_in_use() + 512 * 1024;
        const rlimit address_space{limit, limit};
        setrlimit(RLIMIT_AS, &address_space);
        start_worker(kTarget, []() noexcept {});
        std::_Exit(0);  // not reached when the thread is refused
    };
    EXPECT_DEATH(refused(), "ERROR quarvelin_test\\] failed to spawn thread: ");
    GTEST_FLAG_SET(death_test_style, style);
}

// A thread the program can go without: the refusal is one debug line and a false answer, and
// the program goes on (here to its own exit code).
TEST(ThreadsTest, AnOptionalWorkerTheSystemRefusesIsOneDebugLineAndAFalseAnswer) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto refused = [] {
        log::configure("debug", "never", "");
        const rlim_t limit = address_space_in_use() + 512 * 1024;
        const rlimit address_space{limit, limit};
        setrlimit(RLIMIT_AS, &address_space);
        const bool started = try_start_worker(kTarget, []() noexcept {});
        std::_Exit(started ? 3 : 4);
    };
    EXPECT_EXIT(refused(), ::testing::ExitedWithCode(4), "DEBUG quarvelin_test\\] failed to spawn thread: ");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(ThreadsTest, AnOptionalWorkerRunsItsBodyOnAThreadOfItsOwn) {
    std::promise<std::thread::id> ran;
    auto ran_on = ran.get_future();
    ASSERT_TRUE(try_start_worker(kTarget, [&ran]() noexcept { ran.set_value(std::this_thread::get_id()); }));
    // A hang guard only.
    ASSERT_EQ(ran_on.wait_for(std::chrono::minutes(2)), std::future_status::ready);
    EXPECT_NE(ran_on.get(), std::this_thread::get_id());
}

// A body that runs out of memory as it is handed to its thread.
struct BodyWithoutMemory {
    BodyWithoutMemory() = default;
    BodyWithoutMemory(BodyWithoutMemory&&) { throw std::bad_alloc(); }
    void operator()() const noexcept {}
};

// The program goes on without an optional worker, whatever kept it from starting.
TEST(ThreadsTest, AnOptionalWorkerWithoutMemoryIsOneDebugLineAndAFalseAnswer) {
    const testing::LogCapture log("debug");
    EXPECT_FALSE(try_start_worker(kTarget, BodyWithoutMemory{}));
    EXPECT_EQ(log.messages(log::Level::Debug, kTarget),
              std::vector<std::string>{"failed to spawn thread: std::bad_alloc"});
}

}  // namespace
}  // namespace quarvelin
