/*
 * Holds one face, its settings and options, and makes the window and the View only when the loop
 * first calls resume. After that, window events are turned into resizes, renders or an exit
 * request, and schedule_wake_up tells the loop when to wake next. The window stays hidden until
 * the first frame has rendered, or until kShowAtLatest has passed since the App was made. All
 * state lives on the event-loop thread.
 */
#include "quarvelin/app/app.hpp"

#include <fmt/format.h>

#include <cmath>

#include "quarvelin/support/log.hpp"
#include "quarvelin/timing/step_timer.hpp"

namespace quarvelin {

namespace {

constexpr const char* kTarget = "quarvelin_core::app";
constexpr const char* kViewTarget = "quarvelin_core::view";

// The window is shown at the latest this long after start, even without a frame.
constexpr auto kShowAtLatest = std::chrono::seconds(3);
// While the window is still hidden, the loop wakes at least this often so that the kShowAtLatest
// check in schedule_wake_up gets to run.
constexpr auto kHiddenWakeUp = std::chrono::milliseconds(100);
// A cursor that moves further than this from where it was first seen ends the screensaver.
constexpr double kMouseMoveLimit = 10.0;

void log_start(std::uint64_t update_interval_ms) {
    QV_INFO(kTarget, "Update interval: {} ms", update_interval_ms);
    QV_INFO(kTarget, "");
}

}  // namespace

// start_ is read from the injected clock here, so the show-at-latest delay counts from when the
// App is made, not from resume.
App::App(FaceSource face, std::uint64_t update_interval_ms, ViewDependencies dependencies)
    : dependencies_(std::move(dependencies)),
      face_(std::move(face)),
      update_interval_ms_(update_interval_ms),
      start_(dependencies_.clock->now()) {}

// A FaceSource error is returned through QV_TRY before anything is logged or any App exists.
Result<std::unique_ptr<App>> App::from_file(std::string path, std::uint64_t update_interval_ms,
                                            ViewDependencies dependencies) {
    auto face = FaceSource::from_path(std::move(path));
    QV_TRY(face);
    log_start(update_interval_ms);
    return std::unique_ptr<App>(new App(std::move(face).value(), update_interval_ms, std::move(dependencies)));
}

// Content is always taken as an SVG face, so this path cannot fail.
std::unique_ptr<App> App::from_content(std::string text, std::uint64_t update_interval_ms,
                                       ViewDependencies dependencies) {
    QV_INFO(kViewTarget, "Detected format: {}", FaceKind(FaceKind::Svg).display_name());
    log_start(update_interval_ms);
    return std::unique_ptr<App>(
        new App(FaceSource::from_content(std::move(text), FaceKind::Svg), update_interval_ms, std::move(dependencies)));
}

// A preview parent with a nonzero handle wins over full screen: the window takes the parent's size
// in physical pixels, sits at 0,0 and has no decorations. In full screen the primary monitor is
// used, or else the first one listed. With no monitors the window keeps the default 800x600
// logical size.
WindowAttributes App::window_attributes(EventLoopControl& loop) const {
    WindowAttributes attributes;
    attributes.title = "Quarvelin";
    attributes.visible = false;
    if (preview_parent_ && preview_parent_->handle != 0) {
        attributes.width = preview_parent_->width;
        attributes.height = preview_parent_->height;
        attributes.logical_size = false;
        attributes.position = std::make_pair(0, 0);
        attributes.decorations = false;
        attributes.parent = preview_parent_->handle;
        return attributes;
    }
    if (full_screen_) {
        const std::vector<MonitorInfo> monitors = loop.monitors();
        const MonitorInfo* chosen = nullptr;
        for (const MonitorInfo& monitor : monitors)
            if (monitor.primary) {
                chosen = &monitor;
                break;
            }
        if (chosen == nullptr && !monitors.empty()) chosen = &monitors.front();
        if (chosen != nullptr) {
            attributes.width = chosen->width;
            attributes.height = chosen->height;
            attributes.logical_size = false;
            attributes.position = std::make_pair(chosen->x, chosen->y);
        }
    }
    return attributes;
}

void App::resume(EventLoopControl& loop) {
    // Only the first resume does any work; later calls return at once because window_ is already
    // set.
    if (window_) return;
    const auto clock = dependencies_.clock;
    StepTimer timer = StepTimer::start("Resume", [clock] { return clock->now(); });

    auto window = loop.create_window(window_attributes(loop));
    // A preview whose host window is gone ends the loop as a normal close and leaves failure_
    // empty. Only a plain window-creation failure sets failure_.
    if (!window && preview_parent_ && preview_parent_->handle != 0 && !loop.window_exists(preview_parent_->handle)) {
        // The host destroyed its window before ours was made inside it: as if with ours.
        QV_INFO(kTarget, "Window closed");
        loop.exit();
        return;
    }
    if (!window) {
        failure_ = fmt::format("Cannot create the window: {}", window.error());
        QV_ERROR(kTarget, "{}", *failure_);
        loop.exit();
        return;
    }
    if (full_screen_ && !(preview_parent_ && preview_parent_->handle != 0)) (*window)->set_borderless_full_screen();
    timer.step("window creation");

    auto view = View::create(face_, *window, settings_, update_interval_ms_, dependencies_);
    // A View failure ends the loop without setting failure_, so failure() reports only window
    // trouble.
    if (!view) {
        QV_ERROR(kTarget, "Renderer creation failed: {}", view.error());
        loop.exit();
        return;
    }
    if (fixed_start_) (*view)->start_simulated_clock(*fixed_start_);
    timer.step("renderer setup");
    timer.total();

    // window_ and view_ are stored only after both have succeeded. A failed resume therefore
    // leaves both empty, and the event handlers skip their view work.
    window_ = std::move(window).value();
    view_ = std::move(view).value();
    // The first frame is rendered before the window is shown, so it does not appear blank. A
    // failed render ends the loop with the window still hidden.
    if (!view_->render()) {
        loop.exit();
        return;
    }
    show_window();
    loop.request_redraw();
}

void App::handle_window_event(EventLoopControl& loop, const WindowEvent& event) {
    using namespace window_event;
    if (const auto* resized = std::get_if<Resized>(&event)) {
        if (view_) view_->resize(resized->width, resized->height);
    } else if (std::holds_alternative<CloseRequested>(event) || std::holds_alternative<Destroyed>(event)) {
        QV_INFO(kTarget, "Window closed");
        loop.exit();
    } else if (const auto* key = std::get_if<Keyboard>(&event)) {
        if (key->synthetic || !exit_on_input_) return;
        QV_INFO(kTarget, "Exiting: {}", "key pressed");
        loop.exit();
    } else if (const auto* cursor = std::get_if<CursorMoved>(&event)) {
        if (!exit_on_input_) return;
        // The first motion event sets the reference point. For example, with a reference of
        // (100,100), a move to (106,108) gives a distance of exactly 10 and does not exit, while
        // (107,108) gives about 10.63 and does.
        if (!first_cursor_position_) first_cursor_position_ = std::make_pair(cursor->x, cursor->y);
        const double dx = cursor->x - first_cursor_position_->first;
        const double dy = cursor->y - first_cursor_position_->second;
        if (std::sqrt(dx * dx + dy * dy) > kMouseMoveLimit) {
            QV_INFO(kTarget, "Exiting: {}", "mouse moved");
            loop.exit();
        }
    } else if (std::holds_alternative<MouseWheel>(event) || std::holds_alternative<MouseButton>(event) ||
               std::holds_alternative<Touch>(event)) {
        if (!exit_on_input_) return;
        QV_INFO(kTarget, "Exiting: {}", "mouse or touch input");
        loop.exit();
    } else if (std::holds_alternative<RedrawRequested>(event)) {
        // show_window runs even when render fails, so a window that never rendered still becomes
        // visible on its first redraw.
        if (view_ && !view_->render()) loop.exit();
        show_window();
    }
}

void App::schedule_wake_up(EventLoopControl& loop) {
    const Instant now = dependencies_.clock->now();
    // While the window is hidden, it is shown once more than kShowAtLatest has passed; otherwise a
    // 100 ms wake is asked for.
    if (window_ && !shown_) {
        if (now - start_ > kShowAtLatest) {
            show_window();
        } else {
            loop.set_wait_until(now + kHiddenWakeUp);
        }
    }
    if (!view_) return;

    // The checks go in this order: loading frames first, then any view deadline, then the regular
    // tick. Each branch either asks for a redraw now or waits until its own time.
    if (view_->is_preparing()) {
        // Wake for the next loading frame and draw it then; asking for a redraw before it is
        // due would only spin the loop, as the indicator skips frames that come too soon.
        const Instant next_frame = view_->next_loading_frame().value_or(now);
        if (now >= next_frame) {
            loop.request_redraw();
        } else {
            loop.set_wait_until(next_frame);
        }
        return;
    }

    if (const std::optional<Instant> deadline = view_->next_deadline()) {
        if (now >= *deadline) {
            loop.request_redraw();
        } else {
            loop.set_wait_until(*deadline);
        }
        return;
    }
    // A tick that is due now or already past asks for a redraw at once instead of a wait.
    if (view_->next_tick() > now) {
        loop.set_wait_until(view_->next_tick());
    } else {
        loop.request_redraw();
    }
}

void App::show_window() {
    // Repeat calls, and calls made before the window exists, do nothing; shown_ makes sure
    // set_visible is called only once.
    if (shown_ || !window_) return;
    window_->set_visible();
    shown_ = true;
}

}  // namespace quarvelin
