/*
 * Tests drive a View through a fake clock, a scripted renderer preparation and recording
 * renderers, then check when frames are drawn, where the next tick and deadlines fall, how night
 * dimming fades, and what is logged or returned on failure. The ViewTest fixture owns the logs,
 * and every fake writes into them by reference, so all renderers and preparations a test makes
 * report into the same RendererLog and PreparationLog. make_view hands the view the fixture's
 * dependencies. ready_view also queues a Ready poll and renders once, so the first frame exists
 * before a test's checks run. Time moves only when a test calls advance or set_wall on the shared
 * FakeClock.
 */
#include "quarvelin/view/view.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "quarvelin/testing/log_capture.hpp"

namespace quarvelin {
namespace {

using std::chrono::milliseconds;
// Log target that the captured messages are filtered by in the logging tests.
constexpr const char* kTarget = "quarvelin_core::view";

// 2024-03-10 00:00:00 UTC in milliseconds since 1970.
constexpr std::int64_t kMidnight = 1'710'028'800'000;
// Milliseconds per hour, used with kMidnight to build wall times such as noon at kMidnight + 12 *
// kHourMs.
constexpr std::int64_t kHourMs = 3'600'000;

// Monotonic and wall clock move together; the local time follows the wall clock (UTC).
class FakeClock final : public Clock {
public:
    // The monotonic reading moves only with advance; set_wall leaves it where it is.
    Instant now() const override { return base_ + elapsed_; }
    // Both readings add the same elapsed_, so one advance moves the monotonic and wall clocks by
    // the same amount.
    std::int64_t wall_millis() const override { return wall_start_ + elapsed_.count(); }
    ClockTime local_time() const override {
        // Milliseconds since kMidnight; with the default wall start this is 43,200,000, which is
        // noon.
        const std::int64_t ms = wall_millis() - kMidnight;
        ClockTime time;
        // Whole days past kMidnight move the date, e.g. 90,000,000 ms is one day and gives
        // 2024-03-11.
        time.date = add_days(CalendarDate{2024, 3, 10}, static_cast<std::uint64_t>(ms / 86'400'000));
        // Remainder within the day, split into fields: 43,200,995 gives hour 12, minute 0, second
        // 0, millisecond 995.
        const std::int64_t of_day = ms % 86'400'000;
        time.hour = static_cast<std::uint32_t>(of_day / kHourMs);
        time.minute = static_cast<std::uint32_t>(of_day / 60'000 % 60);
        time.second = static_cast<std::uint32_t>(of_day / 1'000 % 60);
        time.millisecond = static_cast<std::uint32_t>(of_day % 1'000);
        return time;
    }
    // Subtracts the time already elapsed so that wall_millis returns exactly millis at once: after
    // advance(500 ms), set_wall(X) stores X - 500.
    void set_wall(std::int64_t millis) { wall_start_ = millis - elapsed_.count(); }
    void advance(milliseconds by) { elapsed_ += by; }

private:
    // The monotonic base lies 1000 hours past a default Instant; tests only compare differences
    // from now().
    Instant base_ = Instant{} + std::chrono::hours(1000);
    milliseconds elapsed_{0};
    // The wall clock starts at 12:00:00.000 on 2024-03-10 unless a test calls set_wall.
    std::int64_t wall_start_ = kMidnight + 12 * kHourMs;
};

// One record per drawn frame: the time it was asked to show, the dim factor in force when drawn,
// and the monotonic instant of drawing, which the fade tests use for levels and cadence.
struct Frame {
    ClockTime time;
    float dim;
    Instant at;
};

// Shared by every RecordingRenderer the fixture makes; tests set deadline to what next_deadline
// reports, and dim keeps the last set_dim value, starting at full brightness.
struct RendererLog {
    std::vector<Frame> frames;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> resizes;
    std::optional<Instant> deadline;
    float dim = 1.0f;
};

// Records calls instead of drawing; it holds references, so the log and clock must outlive it,
// which the fixture members do.
class RecordingRenderer final : public ClockRenderer {
public:
    RecordingRenderer(RendererLog& log, const FakeClock& clock) : log_(log), clock_(clock) {}
    // Reads the dim factor from the log at draw time, so a set_dim made before render shows up in
    // that frame.
    void render(const ClockTime& time) override { log_.frames.push_back({time, log_.dim, clock_.now()}); }
    void resize(std::uint32_t width, std::uint32_t height) override { log_.resizes.emplace_back(width, height); }
    std::optional<Instant> next_deadline() const override { return log_.deadline; }
    // Only stores the factor; it takes effect in the next recorded frame.
    void set_dim(float factor) override { log_.dim = factor; }

private:
    RendererLog& log_;
    const FakeClock& clock_;
};

// Shared state of FakePreparation: polls counts every poll, resizes records sizes sent while
// preparing, and next_frame is what next_loading_frame reports.
struct PreparationLog {
    int polls = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> resizes;
    // What the next polls answer; Pending once the script has run out.
    std::deque<RendererPreparation::Poll> script;
    Instant next_frame{};
};

class FakePreparation final : public RendererPreparation {
public:
    explicit FakePreparation(PreparationLog& log) : log_(log) {}
    // Counts the poll even when the script is empty; each scripted answer is popped, so it is
    // returned only once.
    Poll poll() override {
        ++log_.polls;
        if (log_.script.empty()) return Pending{};
        Poll next = std::move(log_.script.front());
        log_.script.pop_front();
        return next;
    }
    void resize(std::uint32_t width, std::uint32_t height) override { log_.resizes.emplace_back(width, height); }
    Instant next_loading_frame() const override { return log_.next_frame; }

private:
    PreparationLog& log_;
};

// A window with a fixed 640x480 size, no X11 handles, and a frame presenter that always fails with
// "none".
class NoWindow final : public PresenterWindow {
public:
    void* x11_display() const override { return nullptr; }
    std::uint64_t x11_window() const override { return 0; }
    WindowSize inner_size() const override { return {640, 480}; }
    Result<std::unique_ptr<FramePresenter>> create_frame_presenter() override { return fail("none"); }
};

// Builds the four night settings; the default percent of 30 is why the tests expect a dim factor
// of 0.3.
SettingsMap night_settings(std::string mode, int start, int end, int percent = 30) {
    SettingsMap settings;
    settings.insert("nightmode", SettingValue::choice(std::move(mode)));
    settings.insert("nightstart", SettingValue::number(start));
    settings.insert("nightend", SettingValue::number(end));
    settings.insert("nightbrightness", SettingValue::number(percent));
    return settings;
}

// Fixture whose member logs and optional errors the fakes and factories read and write, so a test
// sets them before creating a view and inspects them afterwards.
class ViewTest : public ::testing::Test {
protected:
    // A view whose renderer is ready at once (the first poll delivers it).
    std::unique_ptr<View> ready_view(const SettingsMap& settings = {}, std::uint64_t interval = 1000,
                                     FaceKind kind = FaceKind::Svg) {
        // Queues Ready first, so the poll inside the render below takes the renderer in and draws
        // with it in the same call.
        preparation.script.push_back(RendererPreparation::Ready{std::make_unique<RecordingRenderer>(renderer, *clock)});
        auto view = make_view(settings, interval, kind);
        // The first render draws the first frame and sets the first tick, so each test starts with
        // one frame recorded.
        EXPECT_TRUE(view->render());
        return view;
    }

    std::unique_ptr<View> make_view(const SettingsMap& settings = {}, std::uint64_t interval = 1000,
                                    FaceKind kind = FaceKind::Svg) {
        // The face is the content "<svg/>" of the given kind; interval is the tick spacing in
        // milliseconds, as the NextTick cases show.
        auto view = View::create(FaceSource::from_content("<svg/>", kind), window, settings, interval, dependencies());
        EXPECT_TRUE(view) << (view ? "" : view.error());
        return std::move(view).value();
    }

    // Both factories capture this and read creation_error and message_error when called, so a test
    // must set them before View::create.
    ViewDependencies dependencies() {
        ViewDependencies deps;
        deps.clock = clock;
        deps.create_renderer =
            [this](const FaceSource&, const SettingsMap&,
                   std::shared_ptr<RenderWindow>) -> Result<std::unique_ptr<RendererPreparation>, RendererError> {
            // A set creation_error makes creation fail; in these tests the NoGpu kind makes the
            // view fall back to the message renderer and the Failed kind makes create fail.
            if (creation_error) return fail(*creation_error);
            return std::unique_ptr<RendererPreparation>(std::make_unique<FakePreparation>(preparation));
        };
        deps.create_message_renderer = [this](
                                           std::shared_ptr<PresenterWindow>, std::string title,
                                           std::vector<std::string> lines) -> Result<std::unique_ptr<ClockRenderer>> {
            // Title and lines are recorded even when message_error then makes the call fail.
            message_texts.push_back(title);
            message_texts.insert(message_texts.end(), lines.begin(), lines.end());
            if (message_error) return fail(*message_error);
            // The message renderer writes into the same RendererLog, so its frames count in
            // renderer.frames.
            return std::unique_ptr<ClockRenderer>(std::make_unique<RecordingRenderer>(renderer, *clock));
        };
        return deps;
    }

    // Sets the wall clock to a time of day on 2024-03-10, e.g. set_local(20, 59, 59, 995) gives
    // kMidnight + 75,599,995.
    void set_local(int hour, int minute, int second, int millisecond) {
        clock->set_wall(kMidnight + hour * kHourMs + minute * 60'000 + second * 1'000 + millisecond);
    }

    // Shared because the view keeps the clock through ViewDependencies.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<NoWindow> window = std::make_shared<NoWindow>();
    RendererLog renderer;
    PreparationLog preparation;
    std::optional<RendererError> creation_error;
    std::optional<std::string> message_error;
    std::vector<std::string> message_texts;
};

// The tick is the next multiple of the interval strictly after the wall time, plus 5 ms: at
// 12:00:01.500 with 60,000 the next minute is 58,500 ms away, giving 58,505.
TEST(NextTick, FallsFiveMillisecondsAfterTheNextMultipleOfTheInterval) {
    const Instant now = Instant{} + std::chrono::hours(5);
    struct Case {
        std::int64_t wall;
        std::uint64_t interval;
        std::int64_t ahead_ms;
    };
    const Case cases[] = {
        {kMidnight + 12 * kHourMs + 995, 1000, 10},  // 12:00:00.995
        {kMidnight + 12 * kHourMs, 1000, 1005},      // 12:00:00.000
        {kMidnight + 12 * kHourMs + 995, 0, 6},      // an interval of 0 behaves as 1 ms
        {kMidnight + 12 * kHourMs + 995, 1, 6},
        {kMidnight + 12 * kHourMs + 1500, 60'000, 58'505},
        {-5, 1000, 1005},  // a wall clock before 1970 counts as 0
    };
    // The message names the failing case, since the loop runs them all in one test.
    for (const Case& c : cases) {
        EXPECT_EQ(next_tick_after(now, c.wall, c.interval) - now, milliseconds(c.ahead_ms))
            << c.wall << " every " << c.interval;
    }
}

// At 12:00:00.995 the next whole second is 5 ms away, so the tick falls at 12:00:01.005, 10 ms
// ahead.
TEST_F(ViewTest, FirstFrameSetsTheTickTenMillisecondsAheadAt995) {
    set_local(12, 0, 0, 995);
    auto view = ready_view();
    ASSERT_EQ(renderer.frames.size(), 1u);
    // The tick is measured against the monotonic clock, not the wall clock.
    EXPECT_EQ(view->next_tick() - clock->now(), milliseconds(10));
    EXPECT_EQ(renderer.frames[0].time.hour, 12u);
    EXPECT_EQ(renderer.frames[0].time.millisecond, 995u);
}

// With interval 0 the tick is 1 ms later plus 5 ms, so 6 ms ahead, and it is 6 ms ahead again
// after each tick's frame.
TEST_F(ViewTest, IntervalZeroTicksEveryMillisecond) {
    set_local(12, 0, 0, 995);
    auto view = ready_view({}, 0);
    EXPECT_EQ(view->next_tick() - clock->now(), milliseconds(6));
    clock->advance(milliseconds(6));
    ASSERT_TRUE(view->render());
    EXPECT_EQ(renderer.frames.size(), 2u);
    EXPECT_EQ(view->next_tick() - clock->now(), milliseconds(6));
}

// Renders between ticks draw nothing; only the render at the tick adds a frame, and that frame
// shows the tick's own time.
TEST_F(ViewTest, TwoRedrawsWithinOneTickDrawOneFrame) {
    set_local(12, 0, 0, 0);
    auto view = ready_view();
    ASSERT_EQ(renderer.frames.size(), 1u);
    clock->advance(milliseconds(300));
    ASSERT_TRUE(view->render());
    clock->advance(milliseconds(300));
    ASSERT_TRUE(view->render());
    EXPECT_EQ(renderer.frames.size(), 1u);
    EXPECT_FALSE(view->next_deadline());
    clock->advance(milliseconds(405));  // 12:00:01.005, the tick
    ASSERT_TRUE(view->render());
    ASSERT_EQ(renderer.frames.size(), 2u);
    EXPECT_EQ(renderer.frames[1].time.second, 1u);
    EXPECT_EQ(renderer.frames[1].time.millisecond, 5u);
}

// A renderer deadline 16 ms away: a render at 10 ms draws nothing, the one at 16 ms draws, and the
// tick stays where it was.
TEST_F(ViewTest, RendererDeadlineDrawsAFrameWithoutMovingTheTick) {
    set_local(12, 0, 0, 0);
    auto view = ready_view();
    const Instant tick = view->next_tick();
    renderer.deadline = clock->now() + milliseconds(16);
    EXPECT_EQ(view->next_deadline(), renderer.deadline);
    clock->advance(milliseconds(10));
    ASSERT_TRUE(view->render());
    EXPECT_EQ(renderer.frames.size(), 1u);
    clock->advance(milliseconds(6));
    ASSERT_TRUE(view->render());
    EXPECT_EQ(renderer.frames.size(), 2u);
    EXPECT_EQ(view->next_tick(), tick);
}

// Night covers hours from start up to but not including end, wrapping past midnight; equal start
// and end is never night.
TEST_F(ViewTest, NightScheduleFromTwentyOneToSeven) {
    struct Case {
        int start;
        int end;
        int hour;
        bool night;
    };
    const Case cases[] = {
        {21, 7, 21, true}, {21, 7, 23, true},  {21, 7, 0, true},    {21, 7, 6, true},
        {21, 7, 7, false}, {21, 7, 12, false}, {21, 7, 20, false},  {7, 7, 7, false},
        {7, 7, 12, false}, {22, 23, 22, true}, {22, 23, 23, false}, {22, 23, 21, false},
    };
    for (const Case& c : cases) {
        renderer.frames.clear();
        set_local(c.hour, 30, 0, 0);
        // Each case makes a fresh view; ready_view queues a new Ready, since the last one was
        // consumed.
        auto view = ready_view(night_settings("schedule", c.start, c.end));
        ASSERT_EQ(renderer.frames.size(), 1u);
        // The first frame jumps straight to the target, without a fade.
        EXPECT_FLOAT_EQ(renderer.frames[0].dim, c.night ? 0.3f : 1.0f)
            << c.start << " to " << c.end << " at " << c.hour;
        // No fade runs when the first frame already has the target level, so no deadline is asked
        // for.
        EXPECT_FALSE(view->next_deadline());
    }
}

// The tick at 21:00:00.005 enters night and starts a one second fade to 30%, drawn every 16 ms,
// after which only ticks draw.
TEST_F(ViewTest, OneSecondFadeAtSixteenMillisecondCadenceThenRest) {
    set_local(20, 59, 59, 995);
    auto view = ready_view(night_settings("schedule", 21, 7));
    ASSERT_EQ(renderer.frames.size(), 1u);
    EXPECT_FLOAT_EQ(renderer.frames[0].dim, 1.0f);

    // Follow the loop: wake at the view's deadline, else at its tick.
    const Instant rest_after = clock->now() + milliseconds(10) + std::chrono::seconds(1);
    while (clock->now() < rest_after + milliseconds(100)) {
        const auto deadline = view->next_deadline();
        const Instant wake = deadline ? *deadline : view->next_tick();
        // The fake clock moves in whole milliseconds, so the wait is cut to milliseconds.
        clock->advance(std::chrono::duration_cast<milliseconds>(wake - clock->now()));
        ASSERT_TRUE(view->render());
    }
    // Frame 1 is at 21:00:00.005 where the fade starts at full brightness; the level then
    // falls linearly every 16 ms and rests at 30% after one second.
    ASSERT_GE(renderer.frames.size(), 60u);
    const Frame& start = renderer.frames[1];
    EXPECT_EQ(start.time.hour, 21u);
    EXPECT_FLOAT_EQ(start.dim, 1.0f);
    for (std::size_t i = 2; i < renderer.frames.size(); ++i) {
        const Frame& frame = renderer.frames[i];
        const float s = std::chrono::duration<float>(frame.at - start.at).count();
        // Expected level 1 - 0.7 * min(s, 1): at s = 0.48 this is 0.664, and from s = 1 it stays
        // at 0.3.
        EXPECT_NEAR(frame.dim, 1.0f - 0.7f * std::min(s, 1.0f), 1e-4f) << i;
        if (s <= 1.0f) {
            // During the fade consecutive frames are exactly 16 ms apart.
            EXPECT_EQ(frame.at - renderer.frames[i - 1].at, milliseconds(16)) << i;
        }
    }
    EXPECT_FLOAT_EQ(renderer.frames.back().dim, 0.3f);
    // At rest nothing asks for an early frame; the next frame is the tick's.
    EXPECT_FALSE(view->next_deadline());
    const std::size_t frames = renderer.frames.size();
    // 16 ms after rest no frame is drawn, since no deadline is set and the tick is later.
    clock->advance(milliseconds(16));
    ASSERT_TRUE(view->render());
    EXPECT_EQ(renderer.frames.size(), frames);
}

// Every frame the fade asks for is drawn, even where two of its levels are the same float, so
// a deadline that has come never leaves the loop asking again and again.
TEST_F(ViewTest, EveryFadeDeadlineDrawsAFrame) {
    // At 99% the fade falls by only 0.01 over a second, about 0.00016 per 16 ms frame.
    set_local(20, 59, 59, 995);
    auto view = ready_view(night_settings("schedule", 21, 7, 99));
    clock->advance(milliseconds(10));  // 21:00:00.005, the tick that starts the fade
    ASSERT_TRUE(view->render());
    int wakes = 0;
    while (auto deadline = view->next_deadline()) {
        clock->advance(std::chrono::duration_cast<milliseconds>(*deadline - clock->now()));
        const std::size_t before = renderer.frames.size();
        ASSERT_TRUE(view->render());
        ASSERT_EQ(renderer.frames.size(), before + 1) << "wake " << wakes;
        // Bounds the loop, so a deadline that keeps coming back fails the test instead of
        // spinning.
        ASSERT_LT(++wakes, 100);
    }
    // One second at 16 ms a frame is about 62 wakes.
    EXPECT_GE(wakes, 60);
    EXPECT_FLOAT_EQ(renderer.frames.back().dim, 0.99f);
}

// While preparing, the view reports the preparation's loading frame, sends resizes to the
// preparation, and a render polls once and draws no clock frame.
TEST_F(ViewTest, RedrawWhilePreparingDrawsALoadingFrameOnly) {
    set_local(12, 0, 0, 0);
    auto view = make_view();
    EXPECT_TRUE(view->is_preparing());
    preparation.next_frame = clock->now() + milliseconds(16);
    EXPECT_EQ(view->next_loading_frame(), preparation.next_frame);
    view->resize(800, 600);
    ASSERT_TRUE(view->render());
    // A Pending answer from the empty script keeps the view preparing.
    EXPECT_EQ(preparation.polls, 1);
    EXPECT_TRUE(renderer.frames.empty());
    EXPECT_EQ(preparation.resizes, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{800, 600}}));

    // The clock renderer is taken in and draws its first frame in the same call.
    preparation.script.push_back(RendererPreparation::Ready{std::make_unique<RecordingRenderer>(renderer, *clock)});
    clock->advance(milliseconds(40));
    ASSERT_TRUE(view->render());
    EXPECT_FALSE(view->is_preparing());
    EXPECT_FALSE(view->next_loading_frame());
    // Taking the renderer in and drawing the first frame happen in one render call.
    EXPECT_EQ(renderer.frames.size(), 1u);
    view->resize(1024, 768);
    // After preparation the resize goes to the renderer; the preparation's resize list stays as it
    // was.
    EXPECT_EQ(renderer.resizes, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1024, 768}}));
}

// The message gives the time from view creation to the first frame, here 1500 ms shown as 1.5s.
TEST_F(ViewTest, FirstFrameIsLogged) {
    testing::LogCapture capture("info");
    auto view = make_view();
    clock->advance(milliseconds(1500));
    preparation.script.push_back(RendererPreparation::Ready{std::make_unique<RecordingRenderer>(renderer, *clock)});
    ASSERT_TRUE(view->render());
    EXPECT_EQ(capture.messages(log::Level::Info, kTarget),
              (std::vector<std::string>{"First frame rendered 1.5s after start"}));
}

// A Failed poll is logged and returned by render; the view then stops preparing and, having no
// renderer, draws nothing on later renders.
TEST_F(ViewTest, FailedPreparationIsLoggedAndReturned) {
    testing::LogCapture capture("error");
    auto view = make_view();
    preparation.script.push_back(RendererPreparation::Failed{"Renderer preparation panicked"});
    auto result = view->render();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Renderer preparation panicked");
    EXPECT_EQ(capture.messages(log::Level::Error, kTarget),
              (std::vector<std::string>{"Renderer preparation failed: Renderer preparation panicked"}));
    EXPECT_FALSE(view->is_preparing());
    // Ready without a renderer: a resize waits, nothing is drawn.
    view->resize(10, 10);
    EXPECT_TRUE(view->render());
    EXPECT_TRUE(renderer.frames.empty());
}

// With NoGpu the view is created with the message renderer instead of preparing, logs the cause,
// and draws the message on the tick cadence: 1005 ms after 12:00:00.000 is the next tick.
TEST_F(ViewTest, NoGpuShowsTheMessageAtEachTick) {
    testing::LogCapture capture("error");
    creation_error = RendererError{RendererError::Kind::NoGpu, "Failed to find adapter: none"};
    set_local(12, 0, 0, 0);
    auto view = make_view();
    EXPECT_FALSE(view->is_preparing());
    EXPECT_EQ(
        capture.messages(log::Level::Error, kTarget),
        (std::vector<std::string>{"No GPU, showing a message instead of the clock: Failed to find adapter: none"}));
    EXPECT_EQ(message_texts, (std::vector<std::string>{"The screensaver cannot run on this computer",
                                                       "No graphics card is available through Vulkan or OpenGL ES.",
                                                       "This is usual in a virtual machine."}));
    ASSERT_TRUE(view->render());
    EXPECT_EQ(renderer.frames.size(), 1u);
    EXPECT_FALSE(view->next_deadline());
    clock->advance(milliseconds(1005));
    ASSERT_TRUE(view->render());
    EXPECT_EQ(renderer.frames.size(), 2u);
}

// A Failed creation error is returned by create as its text; with NoGpu, a failing message
// renderer's text is returned instead.
TEST_F(ViewTest, CreationFailuresReturnTheirText) {
    creation_error = RendererError{RendererError::Kind::Failed, "Failed to load SVG: gone"};
    auto view = View::create(FaceSource::from_content("x"), window, {}, 1000, dependencies());
    ASSERT_FALSE(view);
    EXPECT_EQ(view.error(), "Failed to load SVG: gone");

    creation_error = RendererError{RendererError::Kind::NoGpu, "no adapter"};
    message_error = "Failed to create the drawing surface: no pixels";
    view = View::create(FaceSource::from_content("x"), window, {}, 1000, dependencies());
    ASSERT_FALSE(view);
    EXPECT_EQ(view.error(), "Failed to create the drawing surface: no pixels");
}

// A Swf face draws on every render, so one first frame plus two renders gives three frames.
TEST_F(ViewTest, ContinuousFaceDrawsAtEveryRedraw) {
    auto view = ready_view({}, 1000, FaceKind::Swf);
    clock->advance(milliseconds(1));
    ASSERT_TRUE(view->render());
    ASSERT_TRUE(view->render());
    EXPECT_EQ(renderer.frames.size(), 3u);
}

// The simulated time counts from the start call: 23:59:59.500 plus 700 ms becomes 00:00:00.200 on
// the next day, rolling the month and year.
TEST_F(ViewTest, SimulatedClockRunsFromItsStartAcrossMidnight) {
    auto view = make_view();
    view->start_simulated_clock(ClockTime{CalendarDate{2000, 12, 31}, 23, 59, 59, 500});
    preparation.script.push_back(RendererPreparation::Ready{std::make_unique<RecordingRenderer>(renderer, *clock)});
    clock->advance(milliseconds(700));
    ASSERT_TRUE(view->render());
    ASSERT_EQ(renderer.frames.size(), 1u);
    EXPECT_EQ(renderer.frames[0].time, (ClockTime{CalendarDate{2001, 1, 1}, 0, 0, 0, 200}));
}

// Covers a leap day, a non-leap February, 366 days across the leap year 2000, and a count so large
// that the date stops at December 31 of the largest int32 year.
TEST(AddDays, CountsAcrossMonthsYearsAndSaturates) {
    EXPECT_EQ(add_days(CalendarDate{2024, 2, 28}, 1), (CalendarDate{2024, 2, 29}));
    EXPECT_EQ(add_days(CalendarDate{2023, 2, 28}, 1), (CalendarDate{2023, 3, 1}));
    EXPECT_EQ(add_days(CalendarDate{1999, 12, 31}, 366), (CalendarDate{2000, 12, 31}));
    EXPECT_EQ(add_days(CalendarDate{2000, 1, 1}, ~std::uint64_t{0}),
              (CalendarDate{std::numeric_limits<std::int32_t>::max(), 12, 31}));
}

}  // namespace
}  // namespace quarvelin
