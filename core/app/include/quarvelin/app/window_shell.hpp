// What the application needs of a window and event-loop shell: window creation, the
// events of the window, timed waits and redraw requests. The SDL shell (sdl_shell.hpp)
// implements it for the program; tests drive the application over a fake.
// Everything here is used on the event-loop thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quarvelin/renderer/clock_renderer.hpp"
#include "quarvelin/renderer/message_renderer.hpp"
#include "quarvelin/support/result.hpp"

namespace quarvelin {

// A window of the shell: the renderer's view of it (X11 handles, inner size, CPU frames)
// and making it visible.
class ShellWindow : public PresenterWindow {
public:
    virtual void set_visible() = 0;
    // Switches the window to borderless full screen on the monitor that holds it.
    virtual void set_borderless_full_screen() = 0;
};

struct MonitorInfo {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool primary = false;
};

struct WindowAttributes {
    std::string title;
    bool visible = false;
    // Inner size; in logical pixels when `logical_size` is set, else physical.
    std::uint32_t width = 800;
    std::uint32_t height = 600;
    bool logical_size = true;
    // Position in physical pixels (inside the parent when there is one).
    std::optional<std::pair<std::int32_t, std::int32_t>> position;
    bool decorations = true;
    // An X11 window id: the new window is made inside it.
    std::optional<std::uint64_t> parent;
};

namespace window_event {
struct Resized {
    std::uint32_t width;
    std::uint32_t height;
};
struct CloseRequested {};
struct Destroyed {};
struct Keyboard {
    bool synthetic = false;
};
struct CursorMoved {
    double x;
    double y;
};
struct MouseWheel {};
struct MouseButton {};
struct Touch {};
struct RedrawRequested {};
}  // namespace window_event

using WindowEvent = std::variant<window_event::Resized, window_event::CloseRequested, window_event::Destroyed,
                                 window_event::Keyboard, window_event::CursorMoved, window_event::MouseWheel,
                                 window_event::MouseButton, window_event::Touch, window_event::RedrawRequested>;

// What a handler may ask of the running loop during its calls.
class EventLoopControl {
public:
    virtual ~EventLoopControl() = default;

    virtual Result<std::shared_ptr<ShellWindow>> create_window(const WindowAttributes& attributes) = 0;
    // Whether an X11 window of the display (a preview's parent) still exists; a host may
    // destroy it at any moment.
    virtual bool window_exists(std::uint64_t window) = 0;
    // The monitors of the system; empty when none can be had.
    virtual std::vector<MonitorInfo> monitors() = 0;
    // The loop sleeps until this instant (or an event) before its next pass.
    virtual void set_wait_until(Instant instant) = 0;
    // A redraw event is delivered soon; the loop does not sleep before it.
    virtual void request_redraw() = 0;
    // The loop ends after the current call.
    virtual void exit() = 0;
};

// The three calls of the loop: its start, each window event, and the moment before it
// waits. Any of them may ask the loop to end.
class EventLoopHandler {
public:
    virtual ~EventLoopHandler() = default;
    virtual void resume(EventLoopControl& loop) = 0;
    virtual void handle_window_event(EventLoopControl& loop, const WindowEvent& event) = 0;
    virtual void schedule_wake_up(EventLoopControl& loop) = 0;
};

}  // namespace quarvelin
