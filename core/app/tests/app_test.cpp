/*
 * Exercises App through fake versions of its clock, renderer, renderer preparation, window and
 * event loop. The fakes write into a shared Record and WindowLog, and the tests read those back.
 * The fixture's dependencies() plugs the fake factories into ViewDependencies, and make_app()
 * builds an App from inline SVG content with a 1000 ms interval. pass() imitates one shell loop
 * iteration: schedule_wake_up, then either a redraw event or a jump of the fake clock to the
 * requested wake instant. Most tests call resume before sending window events, and make_ready()
 * scripts the preparation to hand over a renderer on its next poll.
 */
#include "quarvelin/app/app.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "quarvelin/testing/log_capture.hpp"

namespace quarvelin {
namespace {

using std::chrono::milliseconds;
// Log target that App's own messages are checked under; LogCapture::messages filters by it.
constexpr const char* kTarget = "quarvelin_core::app";

// 2024-03-10 12:00:00.000 UTC.
constexpr std::int64_t kNoon = 1'710'072'000'000;

// Both the monotonic instant and the wall time are derived from elapsed_, so advance() moves them
// together; only set_wall() shifts the wall time alone.
class FakeClock final : public Clock {
public:
    // A fixed base plus elapsed_, so only advance() changes what now() returns.
    Instant now() const override { return Instant{} + std::chrono::hours(1000) + elapsed_; }
    std::int64_t wall_millis() const override { return wall_start_ + elapsed_.count(); }
    ClockTime local_time() const override {
        // Milliseconds since midnight. For wall = kNoon + 300 this is 300 + 43,200,000 =
        // 43,200,300, giving hour 12, minute 0, second 0, millis 300; the date stays fixed
        // whatever the time.
        const std::int64_t of_day = (wall_millis() - kNoon + 12 * 3'600'000) % 86'400'000;
        return ClockTime{CalendarDate{2024, 3, 10}, static_cast<std::uint32_t>(of_day / 3'600'000),
                         static_cast<std::uint32_t>(of_day / 60'000 % 60),
                         static_cast<std::uint32_t>(of_day / 1'000 % 60), static_cast<std::uint32_t>(of_day % 1'000)};
    }
    void advance(milliseconds by) { elapsed_ += by; }
    // Subtracts elapsed_ so wall_millis() returns exactly millis now and keeps advancing with
    // elapsed_. For example, with 40 ms elapsed, set_wall(kNoon + 300) stores kNoon + 260.
    void set_wall(std::int64_t millis) { wall_start_ = millis - elapsed_.count(); }

private:
    milliseconds elapsed_{0};
    std::int64_t wall_start_ = kNoon;
};

// Written by the fake renderers and preparation through references, so it must outlive them; the
// fixture owns one per test.
struct Record {
    std::vector<Instant> frames;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> renderer_resizes;
    std::optional<Instant> deadline;
    int polls = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> preparation_resizes;
    std::deque<RendererPreparation::Poll> script;  // Pending when empty
    // Instant of the last loading frame the fake counted as drawn; empty until a poll falls
    // through to the throttle.
    std::optional<Instant> last_loading_frame;
};

class RecordingRenderer final : public ClockRenderer {
public:
    RecordingRenderer(Record& record, const FakeClock& clock) : record_(record), clock_(clock) {}
    // Stores the fake clock instant rather than the ClockTime, so tests can rebuild each frame's
    // wall time from monotonic offsets.
    void render(const ClockTime&) override { record_.frames.push_back(clock_.now()); }
    void resize(std::uint32_t w, std::uint32_t h) override { record_.renderer_resizes.emplace_back(w, h); }
    // Returns whatever the test placed in record.deadline, which lets a test schedule a renderer
    // wake-up.
    std::optional<Instant> next_deadline() const override { return record_.deadline; }
    void set_dim(float) override {}

private:
    Record& record_;
    const FakeClock& clock_;
};

// Draws a loading frame at most every 16 ms, like the real indicator.
class FakePreparation final : public RendererPreparation {
public:
    FakePreparation(Record& record, const FakeClock& clock) : record_(record), clock_(clock) {}
    // Counts every poll and takes at most one scripted entry. A Ready or Failed entry is returned
    // as is, while a scripted Pending or an empty script falls through to the 16 ms loading-frame
    // throttle.
    Poll poll() override {
        ++record_.polls;
        if (!record_.script.empty()) {
            Poll next = std::move(record_.script.front());
            record_.script.pop_front();
            if (!std::holds_alternative<Pending>(next)) return next;
        }
        // Updates only on the first poll or when 16 ms have passed. With a frame at 0, polls at 5
        // and 10 ms leave it alone and a poll at 16 ms records a new frame.
        if (!record_.last_loading_frame || clock_.now() - *record_.last_loading_frame >= milliseconds(16))
            record_.last_loading_frame = clock_.now();
        return Pending{};
    }
    void resize(std::uint32_t w, std::uint32_t h) override { record_.preparation_resizes.emplace_back(w, h); }
    // Before any loading frame this returns now, so App sees the frame as already due.
    Instant next_loading_frame() const override {
        return record_.last_loading_frame ? *record_.last_loading_frame + milliseconds(16) : clock_.now();
    }

private:
    Record& record_;
    const FakeClock& clock_;
};

// Owned by FakeLoop and shared by reference with every window it creates, so counts add up across
// windows.
struct WindowLog {
    int shows = 0;
    int full_screen = 0;
};

class FakeWindow final : public ShellWindow {
public:
    explicit FakeWindow(WindowLog& log) : log_(log) {}
    void* x11_display() const override { return nullptr; }
    // Fixed id; only window_exists, compared against gone_window, decides whether a host window
    // counts as gone.
    std::uint64_t x11_window() const override { return 7; }
    WindowSize inner_size() const override { return {640, 480}; }
    // Always fails; the fixture's renderer factories ignore the window they are given, so no
    // presenter is needed.
    Result<std::unique_ptr<FramePresenter>> create_frame_presenter() override { return fail("none"); }
    void set_visible() override { ++log_.shows; }
    void set_borderless_full_screen() override { ++log_.full_screen; }

private:
    WindowLog& log_;
};

// Records what App asks of the event loop; tests set monitor_list, window_error and gone_window
// before resume.
class FakeLoop final : public EventLoopControl {
public:
    Result<std::shared_ptr<ShellWindow>> create_window(const WindowAttributes& attributes) override {
        created.push_back(attributes);
        // The attributes are pushed before failing, so tests can still inspect what App asked for.
        if (window_error) return fail(*window_error);
        return std::shared_ptr<ShellWindow>(std::make_shared<FakeWindow>(window));
    }
    // Returns false only for gone_window, which lets a test make a preview host disappear.
    bool window_exists(std::uint64_t window) override { return window != gone_window; }
    std::vector<MonitorInfo> monitors() override { return monitor_list; }
    void set_wait_until(Instant instant) override { wait_until = instant; }
    void request_redraw() override { redraw = true; }
    void exit() override { exited = true; }

    // What the next pass was told; cleared by each pass.
    void clear() {
        wait_until.reset();
        redraw = false;
    }

    std::vector<WindowAttributes> created;
    std::vector<MonitorInfo> monitor_list;
    std::optional<std::string> window_error;
    std::uint64_t gone_window = 0;  // the X11 window that window_exists denies
    WindowLog window;
    std::optional<Instant> wait_until;
    bool redraw = false;
    bool exited = false;
};

// The clock is a shared_ptr so that App, through ViewDependencies, and the fakes all read the same
// fake time.
class AppTest : public ::testing::Test {
protected:
    // The factory lambdas capture this and read creation_error when they are called, not when they
    // are built.
    ViewDependencies dependencies() {
        ViewDependencies deps;
        deps.clock = clock;
        deps.create_renderer =
            [this](const FaceSource&, const SettingsMap&,
                   std::shared_ptr<RenderWindow>) -> Result<std::unique_ptr<RendererPreparation>, RendererError> {
            if (creation_error) return fail(*creation_error);
            return std::unique_ptr<RendererPreparation>(std::make_unique<FakePreparation>(record, *clock));
        };
        // Message renderers are also RecordingRenderers, so their frames land in record.frames
        // too.
        deps.create_message_renderer = [this](std::shared_ptr<PresenterWindow>, std::string,
                                              std::vector<std::string>) -> Result<std::unique_ptr<ClockRenderer>> {
            return std::unique_ptr<ClockRenderer>(std::make_unique<RecordingRenderer>(record, *clock));
        };
        return deps;
    }

    // The 1000 ms interval is what ConstructionLogsFormatAndInterval expects to see logged.
    std::unique_ptr<App> make_app() { return App::from_content("<svg/>", 1000, dependencies()); }

    // Must run before the poll that should finish preparation; that poll hands this renderer to
    // App.
    void make_ready() {
        record.script.push_back(RendererPreparation::Ready{std::make_unique<RecordingRenderer>(record, *clock)});
    }

    // One pass of an event loop as the shell runs it: the wake-up schedule, then the wait
    // (the fake clock jumps to the wait instant) or the redraw.
    void pass(App& app) {
        // Resets the loop first so wait_until and redraw reflect only this pass.
        loop.clear();
        app.schedule_wake_up(loop);
        ++passes;
        if (loop.exited) return;
        if (loop.redraw) {
            app.handle_window_event(loop, window_event::RedrawRequested{});
        } else {
            ASSERT_TRUE(loop.wait_until) << "the loop would sleep without end";
            ASSERT_GT(*loop.wait_until, clock->now()) << "the loop would spin";
            // Jumps straight to the wake instant, truncated to whole milliseconds, instead of
            // sleeping.
            clock->advance(std::chrono::duration_cast<milliseconds>(*loop.wait_until - clock->now()));
        }
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    Record record;
    FakeLoop loop;
    std::optional<RendererError> creation_error;
    int passes = 0;
};

TEST_F(AppTest, FromFileRefusesAnUnsupportedName) {
    testing::LogCapture capture("info");
    auto app = App::from_file("clock.svgz", 1000, dependencies());
    ASSERT_FALSE(app);
    EXPECT_EQ(app.error(), "Unsupported file format: clock.svgz. Supported: .svg, .swf, .json");
    EXPECT_TRUE(capture.messages(log::Level::Info, kTarget).empty());
}

TEST_F(AppTest, ConstructionLogsFormatAndInterval) {
    testing::LogCapture capture("info");
    auto app = make_app();
    EXPECT_EQ(capture.messages(log::Level::Info, "quarvelin_core::view"),
              (std::vector<std::string>{"Detected format: SVG Clock (metadata-driven)"}));
    // The interval line is followed by an empty message under the same target.
    EXPECT_EQ(capture.messages(log::Level::Info, kTarget), (std::vector<std::string>{"Update interval: 1000 ms", ""}));
}

TEST_F(AppTest, FullScreenCoversThePrimaryMonitorAndShowsAfterTheFirstRender) {
    testing::LogCapture capture("info");
    // The second monitor is the primary one, so the full-screen window takes its 1920x1080 size
    // even though it is listed second.
    loop.monitor_list = {MonitorInfo{0, 0, 1280, 1024, false}, MonitorInfo{1280, 0, 1920, 1080, true}};
    auto app = make_app();
    app->set_full_screen(true);
    app->set_exit_on_input(true);
    app->resume(loop);
    ASSERT_EQ(loop.created.size(), 1u);
    const WindowAttributes& attributes = loop.created[0];
    EXPECT_EQ(attributes.title, "Quarvelin");
    // The window is created hidden; shows counts the later set_visible calls.
    EXPECT_FALSE(attributes.visible);
    EXPECT_EQ(attributes.width, 1920u);
    EXPECT_EQ(attributes.height, 1080u);
    EXPECT_FALSE(attributes.logical_size);
    EXPECT_EQ(loop.window.full_screen, 1);
    EXPECT_EQ(loop.window.shows, 1);
    EXPECT_TRUE(app->shown());
    EXPECT_TRUE(loop.redraw);
    // resume polls once; the empty script yields Pending, yet the window is already shown and a
    // redraw requested.
    EXPECT_EQ(record.polls, 1);
    const auto timer = capture.messages(log::Level::Info, "quarvelin_core::timing");
    // Three timing lines, in this fixed order.
    ASSERT_EQ(timer.size(), 3u);
    EXPECT_TRUE(timer[0].starts_with("Resume: window creation took ")) << timer[0];
    EXPECT_TRUE(timer[1].starts_with("Resume: renderer setup took ")) << timer[1];
    EXPECT_TRUE(timer[2].starts_with("Resume: total ")) << timer[2];

    // A second start changes nothing.
    app->resume(loop);
    EXPECT_EQ(loop.created.size(), 1u);
    EXPECT_EQ(record.polls, 1);
}

// Each case gets a fresh FakeLoop. A nonzero preview handle gives a borderless child window at the
// preview size placed at the origin, and handle 0 counts as no preview.
TEST_F(AppTest, WindowSizes) {
    struct Case {
        const char* name;
        std::vector<MonitorInfo> monitors;
        bool full_screen;
        std::optional<PreviewParent> parent;
        std::uint32_t width, height;
        bool logical, decorations;
        std::optional<std::uint64_t> parent_id;
    };
    const Case cases[] = {
        {"first monitor without a primary",
         {{0, 0, 1024, 768, false}, {1024, 0, 800, 600, false}},
         true,
         {},
         1024,
         768,
         false,
         true,
         {}},
        {"no monitor", {}, true, {}, 800, 600, true, true, {}},
        {"plain", {{0, 0, 1024, 768, true}}, false, {}, 800, 600, true, true, {}},
        {"preview", {{0, 0, 1024, 768, true}}, false, PreviewParent{4711, 152, 112}, 152, 112, false, false, 4711},
        {"preview beats full screen", {}, true, PreviewParent{42, 1, 1}, 1, 1, false, false, 42},
        {"handle 0 is no preview", {}, false, PreviewParent{0, 152, 112}, 800, 600, true, true, {}},
    };
    for (const Case& c : cases) {
        FakeLoop fresh;
        fresh.monitor_list = c.monitors;
        auto app = make_app();
        app->set_full_screen(c.full_screen);
        app->set_preview_parent(c.parent);
        app->resume(fresh);
        ASSERT_EQ(fresh.created.size(), 1u) << c.name;
        const WindowAttributes& a = fresh.created[0];
        EXPECT_EQ(a.width, c.width) << c.name;
        EXPECT_EQ(a.height, c.height) << c.name;
        EXPECT_EQ(a.logical_size, c.logical) << c.name;
        EXPECT_EQ(a.decorations, c.decorations) << c.name;
        EXPECT_EQ(a.parent, c.parent_id) << c.name;
        if (c.parent_id) {
            EXPECT_EQ(a.position, (std::make_pair(0, 0))) << c.name;
        }
        // Borderless full screen is requested only when full screen is on and there is no preview
        // parent; the no-monitor case still calls it once.
        EXPECT_EQ(fresh.window.full_screen, c.full_screen && !c.parent_id ? 1 : 0) << c.name;
    }
}

TEST_F(AppTest, WindowThatCannotBeMadeEndsWithAFailure) {
    // App prefixes this message with "Cannot create the window: ".
    loop.window_error = "no X";
    auto app = make_app();
    app->resume(loop);
    EXPECT_TRUE(loop.exited);
    ASSERT_TRUE(app->failure());
    EXPECT_EQ(*app->failure(), "Cannot create the window: no X");
}

// A preview whose window cannot be made: when the host's window is gone, that is the host
// closing the preview; while it exists, the failure stands.
TEST_F(AppTest, PreviewWindowThatCannotBeMadeInAHostThatIsGoneEndsAsClosed) {
    for (const bool host_gone : {true, false}) {
        testing::LogCapture capture("info");
        FakeLoop fresh;
        // When gone_window is 77, window_exists(77) is false, and the failure is taken as the host
        // closing the preview.
        fresh.window_error = "the window 77 does not exist";
        if (host_gone) fresh.gone_window = 77;
        auto app = make_app();
        app->set_preview_parent(PreviewParent{77, 320, 240});
        app->resume(fresh);
        EXPECT_TRUE(fresh.exited) << host_gone;
        EXPECT_EQ(app->failure().has_value(), !host_gone) << host_gone;
        EXPECT_EQ(capture.text().find("INFO  quarvelin_core::app] Window closed") != std::string::npos, host_gone)
            << capture.text();
    }
}

// A renderer creation failure ends the loop but leaves failure() empty; it is logged instead, and
// the window is never shown.
TEST_F(AppTest, RendererCreationFailureEndsTheLoop) {
    testing::LogCapture capture("error");
    creation_error = RendererError{RendererError::Kind::Failed, "Failed to load SVG: gone"};
    auto app = make_app();
    app->resume(loop);
    EXPECT_TRUE(loop.exited);
    EXPECT_FALSE(app->failure());
    EXPECT_EQ(loop.window.shows, 0);
    EXPECT_EQ(capture.messages(log::Level::Error, kTarget),
              (std::vector<std::string>{"Renderer creation failed: Failed to load SVG: gone"}));
}

TEST_F(AppTest, FailedFirstRenderKeepsTheWindowInvisible) {
    // The first poll, made during resume, returns Failed.
    record.script.push_back(RendererPreparation::Failed{"broken"});
    auto app = make_app();
    app->resume(loop);
    EXPECT_TRUE(loop.exited);
    EXPECT_EQ(loop.window.shows, 0);
}

// A window that no frame has shown yet (here: the first render failed) wakes the loop every
// 100 ms while hidden and is shown once 3 s have passed since the application was made.
TEST_F(AppTest, HiddenWindowIsShownThreeSecondsAfterStartWithoutAFrame) {
    record.script.push_back(RendererPreparation::Failed{"broken"});
    const Instant start = clock->now();
    auto app = make_app();
    clock->advance(milliseconds(40));  // the window and renderer take their time
    app->resume(loop);
    ASSERT_EQ(loop.window.shows, 0);
    ASSERT_TRUE(record.frames.empty());
    int wake_ups = 0;
    // Starting at 40 ms and stepping 100 ms, the last step inside the bound is at 2940 ms.
    while (clock->now() - start <= std::chrono::seconds(3)) {
        loop.clear();
        app->schedule_wake_up(loop);
        ASSERT_EQ(loop.window.shows, 0) << "shown " << (clock->now() - start) / milliseconds(1) << " ms after start";
        ASSERT_FALSE(app->shown());
        ASSERT_TRUE(loop.wait_until);
        // Each wake-up is at most 100 ms ahead while the window is hidden.
        EXPECT_LE(*loop.wait_until, clock->now() + milliseconds(100));
        clock->advance(milliseconds(100));
        ++wake_ups;
    }
    EXPECT_EQ(wake_ups, 30);  // 40 ms, 140 ms, ... 2940 ms
    loop.clear();
    app->schedule_wake_up(loop);  // 3040 ms
    EXPECT_EQ(loop.window.shows, 1);
    EXPECT_TRUE(app->shown());
    EXPECT_TRUE(record.frames.empty());
    // A further call does not show the window again.
    app->schedule_wake_up(loop);
    EXPECT_EQ(loop.window.shows, 1) << "shown once";
}

// resume has already shown the window; the Failed entry is consumed by the next redraw's poll.
TEST_F(AppTest, FailedRedrawStillShowsTheWindowThenEnds) {
    auto app = make_app();
    app->resume(loop);
    record.script.push_back(RendererPreparation::Failed{"broken"});
    app->handle_window_event(loop, window_event::RedrawRequested{});
    EXPECT_TRUE(loop.exited);
    EXPECT_EQ(loop.window.shows, 1);
}

TEST_F(AppTest, MouseMoveEndsOnlyBeyondTenPixelsFromTheFirstReport) {
    testing::LogCapture capture("info");
    auto app = make_app();
    app->set_exit_on_input(true);
    app->resume(loop);
    using window_event::CursorMoved;
    // Distances are measured from the first report (100,100): 6, 8, 10, 10 and 10. Ten pixels
    // exactly is still quiet, even though (100,108) and (110,100) are about 12.8 apart from each
    // other.
    const CursorMoved quiet[] = {{100, 100}, {106, 100}, {100, 108}, {110, 100}, {94, 92}, {100, 90}};
    for (const CursorMoved& move : quiet) {
        app->handle_window_event(loop, move);
        EXPECT_FALSE(loop.exited) << move.x << "," << move.y;
    }
    // 10.01 pixels from the first report is just beyond the limit.
    app->handle_window_event(loop, CursorMoved{110.01, 100});
    EXPECT_TRUE(loop.exited);
    EXPECT_EQ(capture.messages(log::Level::Info, kTarget).back(), "Exiting: mouse moved");
}

TEST_F(AppTest, InputEndsTheScreensaverOnlyWithExitOnInput) {
    struct Case {
        WindowEvent event;
        const char* reason;
    };
    // Each input kind has its own exit reason in the log.
    const Case cases[] = {
        {window_event::Keyboard{false}, "key pressed"},
        {window_event::MouseButton{}, "mouse or touch input"},
        {window_event::MouseWheel{}, "mouse or touch input"},
        {window_event::Touch{}, "mouse or touch input"},
    };
    for (const Case& c : cases) {
        for (bool exit_on_input : {false, true}) {
            testing::LogCapture capture("info");
            FakeLoop fresh;
            auto app = make_app();
            app->set_exit_on_input(exit_on_input);
            app->resume(fresh);
            app->handle_window_event(fresh, c.event);
            EXPECT_EQ(fresh.exited, exit_on_input) << c.reason;
            if (exit_on_input) {
                EXPECT_EQ(capture.messages(log::Level::Info, kTarget).back(), std::string("Exiting: ") + c.reason);
            } else {
                // Without exit on input (preview), moving the mouse far does not end it either.
                app->handle_window_event(fresh, window_event::CursorMoved{0, 0});
                app->handle_window_event(fresh, window_event::CursorMoved{500, 500});
                EXPECT_FALSE(fresh.exited) << c.reason;
            }
        }
    }
}

TEST_F(AppTest, SyntheticKeysAreIgnored) {
    auto app = make_app();
    app->set_exit_on_input(true);
    app->resume(loop);
    // Keyboard{true} is the case the test name calls synthetic; Keyboard{false} elsewhere does end
    // the app.
    app->handle_window_event(loop, window_event::Keyboard{true});
    EXPECT_FALSE(loop.exited);
}

TEST_F(AppTest, ClosedOrDestroyedWindowEndsInEveryMode) {
    // Even in preview mode, both close and destroy end the loop and log the same message.
    for (WindowEvent event : {WindowEvent{window_event::CloseRequested{}}, WindowEvent{window_event::Destroyed{}}}) {
        testing::LogCapture capture("info");
        FakeLoop fresh;
        auto app = make_app();
        app->set_preview_parent(PreviewParent{99, 10, 10});
        app->resume(fresh);
        app->handle_window_event(fresh, event);
        EXPECT_TRUE(fresh.exited);
        EXPECT_EQ(capture.messages(log::Level::Info, kTarget).back(), "Window closed");
    }
}

TEST_F(AppTest, ResizeBeforeTheRendererIsReadyGoesToThePreparation) {
    auto app = make_app();
    app->handle_window_event(loop, window_event::Resized{10, 10});  // no view yet: nothing
    app->resume(loop);
    // After resume but before Ready, resizes go only to the preparation.
    app->handle_window_event(loop, window_event::Resized{1024, 768});
    EXPECT_EQ(record.preparation_resizes, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1024, 768}}));
    make_ready();
    // This redraw polls and takes the Ready renderer, so later resizes reach the renderer; the
    // earlier 1024x768 is not passed on to it.
    app->handle_window_event(loop, window_event::RedrawRequested{});
    app->handle_window_event(loop, window_event::Resized{800, 600});
    EXPECT_EQ(record.renderer_resizes, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{800, 600}}));
}

// While the renderer prepares, the loop sleeps until the next loading frame instead of
// asking for redraws that the indicator would skip as too early.
TEST_F(AppTest, PreparingWaitsForTheNextLoadingFrameWithoutSpinning) {
    auto app = make_app();
    app->resume(loop);
    app->handle_window_event(loop, window_event::RedrawRequested{});  // the redraw resume asked for
    ASSERT_TRUE(record.last_loading_frame);
    clock->advance(milliseconds(5));
    loop.clear();
    app->schedule_wake_up(loop);
    EXPECT_FALSE(loop.redraw);
    // After advancing 5 ms the wait is 11 ms ahead, with no redraw request.
    EXPECT_EQ(loop.wait_until, *record.last_loading_frame + milliseconds(16));

    // 200 ms of preparation: one pass per loading frame and one per wake-up, no more.
    const int polls_before = record.polls;
    passes = 0;
    const Instant end = clock->now() + milliseconds(200);
    while (clock->now() < end) pass(*app);
    // 200 ms at one loading frame per 16 ms is about 12.5 frames, so 14 polls bound it.
    EXPECT_LE(record.polls - polls_before, 14);
    // At most two passes per poll: one wait and one redraw.
    EXPECT_LE(passes, 28);
}

TEST_F(AppTest, IdleClockSleepsUntilFiveMillisecondsAfterEachSecond) {
    // The wall clock starts at 12:00:00.300, so the first tick is 705 ms away.
    clock->set_wall(kNoon + 300);
    make_ready();
    auto app = make_app();
    app->resume(loop);
    ASSERT_EQ(record.frames.size(), 1u);
    passes = 0;
    const Instant end = clock->now() + milliseconds(3000);
    while (clock->now() < end) pass(*app);
    // Frames at 12:00:01.005, :02.005 and :03.005 after the first one at 12:00:00.300.
    ASSERT_EQ(record.frames.size(), 4u);
    for (std::size_t i = 1; i < record.frames.size(); ++i) {
        // The frame's wall time is the current wall time minus how long ago the frame was drawn;
        // this works because FakeClock moves both clocks together.
        const auto wall = clock->wall_millis() - (clock->now() - record.frames[i]) / milliseconds(1);
        EXPECT_EQ(wall % 1000, 5) << i;
    }
    // Three ticks need six passes if each takes one wait and one redraw; the bound of 8 leaves no
    // room for idle spinning.
    EXPECT_LE(passes, 8);
}

TEST_F(AppTest, RendererDeadlineIsWaitedForThenRedrawn) {
    make_ready();
    auto app = make_app();
    app->resume(loop);
    // With the wall clock at 12:00:00.000 the next tick is 1005 ms away, so this 16 ms deadline
    // comes first and is waited for.
    record.deadline = clock->now() + milliseconds(16);
    loop.clear();
    app->schedule_wake_up(loop);
    EXPECT_EQ(loop.wait_until, record.deadline);
    EXPECT_FALSE(loop.redraw);
    clock->advance(milliseconds(16));
    loop.clear();
    app->schedule_wake_up(loop);
    EXPECT_TRUE(loop.redraw);
}

TEST_F(AppTest, TickThatHasComeAsksForARedraw) {
    make_ready();
    auto app = make_app();
    app->resume(loop);
    // From 12:00:00.000 this reaches the 12:00:01.005 tick exactly, so a redraw is asked for with
    // no wait.
    clock->advance(milliseconds(1005));
    loop.clear();
    app->schedule_wake_up(loop);
    EXPECT_TRUE(loop.redraw);
    EXPECT_FALSE(loop.wait_until);
}

}  // namespace
}  // namespace quarvelin
