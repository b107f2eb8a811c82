/*
 * Tests StepTimer with a fake clock. Each step returns and logs the time since the previous step,
 * and total returns and logs the time since the start. The lap moves even when info lines are off.
 * The first test routes the timing target's info lines to a temporary file and searches it for the
 * formatted durations.
 */
#include "quarvelin/timing/step_timer.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "quarvelin/support/log.hpp"

namespace quarvelin {
namespace {

using namespace std::chrono_literals;

// A monotonic clock that only moves when the test says so.
struct FakeClock {
    StepTimer::Clock::time_point now{};
    StepTimer::Now source() {
        // The lambda captures the clock by pointer, so the FakeClock must outlive any timer given
        // this source.
        return [this] { return now; };
    }
};

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

TEST(StepTimer, StepsMeasureFromTheLastLapAndTheTotalFromTheStart) {
    const std::string path =
        ::testing::TempDir() + "step_timer_log_" + std::to_string(::getpid()) + ".txt";
    ASSERT_TRUE(log::configure("quarvelin_core::timing=info", "never", path));

    FakeClock clock;
    StepTimer timer = StepTimer::start("Startup", clock.source());
    clock.now += 1500ms;
    EXPECT_EQ(timer.step("Parse"), Duration::from_millis(1500));
    clock.now += 250ms;
    EXPECT_EQ(timer.step("Style"), Duration::from_millis(250));
    clock.now += 12345ns;
    // 1500 ms + 250 ms + 12345 ns = 1,750,012,345 ns, which the log shows as 1.750012345s.
    EXPECT_EQ(timer.total(), Duration::from_nanos(1'750'012'345));

    log::configure("", "never", "");
    const std::string text = read_file(path);
    EXPECT_NE(text.find("Startup: Parse took 1.5s"), std::string::npos) << text;
    EXPECT_NE(text.find("Startup: Style took 250ms"), std::string::npos) << text;
    EXPECT_NE(text.find("Startup: total 1.750012345s"), std::string::npos) << text;
    std::remove(path.c_str());
}

TEST(StepTimer, TheLapMovesAlsoWhenInfoLinesAreOff) {
    ASSERT_TRUE(log::configure("", "never", ""));
    FakeClock clock;
    StepTimer timer = StepTimer::start("Resume", clock.source());
    clock.now += 2s;
    timer.step("Window");
    clock.now += 3ms;
    EXPECT_EQ(timer.step("View"), Duration::from_millis(3));
    EXPECT_EQ(timer.total(), Duration::from_millis(2003));
}

}  // namespace
}  // namespace quarvelin
