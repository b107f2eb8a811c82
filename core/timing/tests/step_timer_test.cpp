/*
 * Tests StepTimer against a fake clock: steps measure from the previous step, the total measures
 * from the start, and the formatted times appear in the captured log lines.
 */
#include "quarvelin/timing/step_timer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "quarvelin/testing/log_capture.hpp"

namespace quarvelin {
namespace {

using namespace std::chrono_literals;

// A monotonic clock that only moves when the test says so.
struct FakeClock {
    StepTimer::Clock::time_point now{};
    StepTimer::Now source() {
        // Captures this, so the clock must stay alive as long as the timer calls the source.
        return [this] { return now; };
    }
};

TEST(StepTimer, StepsMeasureFromTheLastLapAndTheTotalFromTheStart) {
    const testing::LogCapture log("quarvelin_core::timing=info");

    FakeClock clock;
    StepTimer timer = StepTimer::start("Startup", clock.source());
    clock.now += 1500ms;
    EXPECT_EQ(timer.step("Parse"), Duration::from_millis(1500));
    clock.now += 250ms;
    EXPECT_EQ(timer.step("Style"), Duration::from_millis(250));
    clock.now += 12345ns;
    EXPECT_EQ(timer.total(), Duration::from_nanos(1'750'012'345));

    const std::string text = log.text();
    EXPECT_NE(text.find("Startup: Parse took 1.5s"), std::string::npos) << text;
    EXPECT_NE(text.find("Startup: Style took 250ms"), std::string::npos) << text;
    EXPECT_NE(text.find("Startup: total 1.750012345s"), std::string::npos) << text;
}

TEST(StepTimer, TheLapMovesAlsoWhenInfoLinesAreOff) {
    // With an empty filter no info line is written, which shows that step still moves the lap.
    ASSERT_TRUE(log::configure("", "never", ""));
    FakeClock clock;
    StepTimer timer = StepTimer::start("Resume", clock.source());
    clock.now += 2s;
    // Its result is dropped; only the lap move matters, so View then measures 3 ms and the total 2
    // s + 3 ms.
    timer.step("Window");
    clock.now += 3ms;
    EXPECT_EQ(timer.step("View"), Duration::from_millis(3));
    EXPECT_EQ(timer.total(), Duration::from_millis(2003));
}

}  // namespace
}  // namespace quarvelin
