// The window shell of the program: SDL2 on X11. Windows are SDL windows; a preview window is
// a child window of our own made with Xlib inside the host's window and wrapped by SDL, so
// that its destruction with the host's window is seen. X protocol errors are not fatal (the
// host may destroy the preview's parent at any moment).
//
// The loop runs on the thread that made it (the main thread); wake() and the signal
// handling may be used from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "quarvelin/app/window_shell.hpp"
#include "quarvelin/support/result.hpp"

namespace quarvelin {

class SdlEventLoop {
public:
    // Starts SDL's video on X11. Fails with a sentence naming the DISPLAY variable when there
    // is no display. Ignores SIGPIPE from now on (writes to a broken connection fail instead).
    static Result<std::unique_ptr<SdlEventLoop>> create();
    ~SdlEventLoop();
    SdlEventLoop(const SdlEventLoop&) = delete;
    SdlEventLoop& operator=(const SdlEventLoop&) = delete;

    // Runs the handler until it asks the loop to end. When the connection to the X display
    // breaks (the server went away), nothing of the windows can be released any more: the
    // process ends with exit code 1 and the line "Error: The connection to the X display was
    // lost" on standard error, written by the first thread that sees the loss (this one, a
    // watch of the connection when this thread is stuck in a library for half a second, or a
    // thread of another library that faults on the broken connection). A fault in this
    // executable's own code, or one sent by another process, stays the fault it is.
    Result<void> run(EventLoopHandler& handler);

    // The inner size of an existing X11 window of the display; none when there is no such
    // window.
    std::optional<WindowSize> client_size(std::uint64_t window);

    // Hides the mouse cursor over the program's windows.
    void hide_cursor();

    // Wakes the running loop from its wait for one pass. Any thread. Meant for work that other
    // threads hand to the loop's thread (the GPU work of a device bound to it).
    static void wake();
    // Runs on the loop's thread after each wake(), before the pass goes on: for example the
    // forwarded GPU work of the renderer's device.
    void set_wake_handler(std::function<void()> handler);

    class Impl;

private:
    explicit SdlEventLoop(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Blocks SIGINT and SIGTERM in the calling thread and every thread it starts from now on, and
// has a thread of its own turn them into a close request of the loop ("Window closed", a
// normal end). Should the process then be stuck (its main thread blocked in a write or in a
// connection that does not answer), that thread ends it with exit code 0 about two seconds
// after the signal. Call on the main thread before any other thread starts. When that thread
// cannot be started, the program ends with the fatal error "failed to spawn thread".
void close_loop_on_signals();

}  // namespace quarvelin
