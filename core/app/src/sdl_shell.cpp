#include "quarvelin/app/sdl_shell.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <fmt/format.h>
#include <link.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "quarvelin/support/log.hpp"
#include "quarvelin/support/process.hpp"
#include "quarvelin/support/threads.hpp"

namespace quarvelin {

namespace {

constexpr const char* kTarget = "quarvelin_core::app::shell";

std::atomic<bool> g_close_requested{false};
std::atomic<bool> g_sdl_ready{false};
std::atomic<Uint32> g_wake_event{0};

// X protocol errors (a window that is gone, mostly) are logged and passed over. Installed
// before SDL starts, so SDL's own handler hands them on to this one.
int pass_over_x_error(Display* display, XErrorEvent* error) {
    char text[256] = {0};
    XGetErrorText(display, error->error_code, text, sizeof text - 1);
    QV_DEBUG(kTarget, "Ignored X protocol error {} ({}) of request {}", static_cast<int>(error->error_code), text,
             static_cast<int>(error->request_code));
    return 0;
}

// --- The end of the process -----------------------------------------------------------
//
// Some ends cannot wait for the main thread: the X server going away, or a termination
// signal while the main thread is stuck. Exactly one thread claims the end; it writes its
// line at once and ends the process. A thread that loses the claim never ends the process
// itself: the winner is doing so at that moment.

// Set by the one thread that ends the process early.
std::atomic<bool> g_end_claimed{false};

bool claim_end() { return !g_end_claimed.exchange(true); }

// For the thread that lost the claim: the winner ends the process. Async-signal-safe.
[[noreturn]] void wait_for_the_end() {
    for (;;) pause();
}

// --- The X server going away ---------------------------------------------------------
//
// The server may go at any moment (a logout, a crash). Every connection to it then breaks:
// SDL's, ours, and the GPU library's own. Xlib's default answer is exit() from inside
// whatever call noticed, with other threads still running; the GPU library may spin on its
// broken connection. So: Xlib is told not to exit on the connections we know, a thread
// of its own watches a connection of ours and wakes the loop, which then ends the process
// with an error line. Should the loop not end in time (its thread stuck inside a library),
// the watch ends the process itself with the same error line.

constexpr auto kLoopGrace = std::chrono::milliseconds(500);
// How long a fault waits for the server's hang-up before it counts as a fault of its own.
constexpr auto kFaultGrace = std::chrono::milliseconds(1000);
// How long the error line waits for room on standard error.
constexpr auto kLineWait = std::chrono::milliseconds(1000);

std::atomic<bool> g_display_lost{false};
// The Xlib connections whose I/O errors return to the caller instead of exiting.
std::array<std::atomic<Display*>, 4> g_kept_displays{};

// Set from QUARVELIN_TEST_FAULT_ON_DISPLAY_LOSS: the first thread to see the display gone
// faults in this program's own code instead, a stand-in for a fault of ours at that moment,
// which must stay a crash.
std::atomic<bool> g_fault_on_display_loss{false};

void fault_in_own_code() {
    const long page = sysconf(_SC_PAGESIZE);
    void* guard = mmap(nullptr, static_cast<std::size_t>(page), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (guard != MAP_FAILED) *static_cast<volatile char*>(guard) = 1;
}

void note_display_lost() {
    if (g_fault_on_display_loss.load()) fault_in_own_code();
    g_display_lost.store(true);
    SdlEventLoop::wake();
}

// Claims the end, writes the error line as the program's entry writes its errors, and ends
// the process without running anything more (no exit handlers, no destructors on a broken
// display). A thread that loses the claim waits for the winner's end. Async-signal-safe.
[[noreturn]] void end_process_for_lost_display() {
    static constexpr char kLine[] = "Error: The connection to the X display was lost\n";
    if (!claim_end()) wait_for_the_end();
    // Standard error may be a pipe that nobody reads: the line goes only where it has room.
    pollfd out{STDERR_FILENO, POLLOUT, 0};
    if (poll(&out, 1, static_cast<int>(kLineWait.count())) == 1 && (out.revents & POLLOUT) != 0) {
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kLine, sizeof kLine - 1);
    }
    end_process_now(1);
}

bool is_kept(Display* display) {
    for (const auto& kept : g_kept_displays)
        if (kept.load() == display) return true;
    return false;
}

// Xlib calls this, then the connection's exit handler, when a connection breaks.
int on_x_io_error(Display* display) {
    note_display_lost();
    // A connection we do not know (made inside SDL before it gave us a window) would be
    // ended with exit() by its default exit handler.
    if (!is_kept(display)) end_process_for_lost_display();
    return 0;
}

void return_from_io_error(Display*, void*) {}

// I/O errors on this connection mark the display as lost and return to the caller.
void keep_on_io_error(Display* display) {
    if (display == nullptr || is_kept(display)) return;
    XSetIOErrorExitHandler(display, return_from_io_error, nullptr);
    for (auto& kept : g_kept_displays) {
        Display* expected = nullptr;
        if (kept.compare_exchange_strong(expected, display)) return;
    }
}

// The socket of the watched connection: it hangs up when the server goes.
std::atomic<int> g_watched_socket{-1};

// Whether the server is gone, asked from a signal handler: the flag, or the watched socket
// hanging up within `wait_ms` (the watch thread may not have seen it yet, and the server's
// connections close one by one as it ends, the GPU library's perhaps before ours).
bool display_gone(int wait_ms) {
    if (g_display_lost.load()) return true;
    const int socket = g_watched_socket.load();
    if (socket < 0) return false;
    pollfd fd{socket, POLLRDHUP, 0};
    return poll(&fd, 1, wait_ms) == 1 && (fd.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0;
}

// Where this executable's own code lies in memory (its executable segments), found before
// the fault handler goes in.
struct CodeRange {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
};
std::array<CodeRange, 8> g_own_code{};

void find_own_code() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) -> int {
            // The first object is the executable itself.
            std::size_t used = 0;
            for (int i = 0; i < info->dlpi_phnum && used < g_own_code.size(); ++i) {
                const ElfW(Phdr)& header = info->dlpi_phdr[i];
                if (header.p_type != PT_LOAD || (header.p_flags & PF_X) == 0) continue;
                const std::uintptr_t begin = info->dlpi_addr + header.p_vaddr;
                g_own_code[used++] = CodeRange{begin, begin + header.p_memsz};
            }
            return 1;
        },
        nullptr);
}

bool in_own_code(std::uintptr_t address) {
    for (const CodeRange& range : g_own_code)
        if (address >= range.begin && address < range.end) return true;
    return false;
}

// The instruction that faulted, from the context the kernel hands to the handler.
std::uintptr_t faulting_instruction(const void* context) {
    const auto* machine = &static_cast<const ucontext_t*>(context)->uc_mcontext;
#if defined(__x86_64__)
    return static_cast<std::uintptr_t>(machine->gregs[REG_RIP]);
#elif defined(__i386__)
    return static_cast<std::uintptr_t>(machine->gregs[REG_EIP]);
#elif defined(__aarch64__)
    return static_cast<std::uintptr_t>(machine->pc);
#else
    static_cast<void>(machine);
    return 0;  // unknown: every fault is taken as one of its own
#endif
}

struct sigaction g_previous_segv {};
struct sigaction g_previous_bus {};

// The GPU library faults inside its own calls when the server goes from under it (a window
// surface set up on a broken connection). Such a fault, in code outside this executable
// once the server has hung up, is the display going away. Any other fault goes on to the
// handler before this one (the default one or a sanitizer's): a fault in our own code, one
// while the display is there, and the signal sent by another process (kill), which is raised
// again.
void on_fault(int signal_number, siginfo_t* info, void* context) {
    const bool sent = info == nullptr || info->si_code <= 0;
    if (!sent && context != nullptr) {
        const std::uintptr_t instruction = faulting_instruction(context);
        if (instruction != 0 && !in_own_code(instruction) && display_gone(static_cast<int>(kFaultGrace.count())))
            end_process_for_lost_display();
    }
    sigaction(signal_number, signal_number == SIGBUS ? &g_previous_bus : &g_previous_segv, nullptr);
    // A fault comes again as the instruction runs again; a sent signal has to be sent again.
    // It is blocked until this handler returns.
    if (sent) raise(signal_number);
}

// Once per process: a second loop would otherwise take this handler for the one before it.
void shield_faults_of_a_lost_display() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        find_own_code();
        struct sigaction action {};
        action.sa_sigaction = on_fault;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(SIGSEGV, &action, &g_previous_segv);
        sigaction(SIGBUS, &action, &g_previous_bus);
    });
}

// A connection of its own to the display, which reads nothing but its breaking, watched by
// a thread. The thread is detached and owns the connection with its stop signal: the
// process may end at any moment once the display is lost (from a fault, from Xlib), with
// nobody left to join it. The watch is not needed to run: without it, a stuck loop is not
// ended by the watch (the faults and Xlib still end the process).
class ConnectionWatch {
public:
    static std::unique_ptr<ConnectionWatch> start() {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection) != 0) {
            xcb_disconnect(connection);
            QV_WARN(kTarget, "The X connection is not watched: a second connection cannot be opened");
            return nullptr;
        }
        const int stop = eventfd(0, EFD_CLOEXEC);
        if (stop < 0) {
            xcb_disconnect(connection);
            QV_WARN(kTarget, "The X connection is not watched: {}", std::strerror(errno));
            return nullptr;
        }
        auto state = std::make_shared<State>(connection, stop);
        const int socket = xcb_get_file_descriptor(connection);
        // The socket is named to the fault handler only once a thread owns it.
        if (!try_start_worker(kTarget, [state]() noexcept { watch(*state); })) return nullptr;
        g_watched_socket.store(socket);
        return std::unique_ptr<ConnectionWatch>(new ConnectionWatch(std::move(state)));
    }

    // Stops the watch; its thread lets go of the connection as it ends.
    ~ConnectionWatch() {
        g_watched_socket.store(-1);
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(state_->stop, &one, sizeof one);
    }

private:
    struct State {
        State(xcb_connection_t* c, int s) : connection(c), stop(s) {}
        ~State() {
            ::close(stop);
            xcb_disconnect(connection);
        }
        State(const State&) = delete;
        State& operator=(const State&) = delete;

        xcb_connection_t* connection;
        int stop;
    };

    explicit ConnectionWatch(std::shared_ptr<State> state) : state_(std::move(state)) {}

    // Waits for the stop or, up to `timeout_ms` (-1: no limit), for the connection to break.
    // True when stopped.
    static bool wait(const State& state, int timeout_ms, bool with_connection) {
        pollfd fds[2] = {{state.stop, POLLIN, 0}, {xcb_get_file_descriptor(state.connection), POLLIN, 0}};
        for (;;) {
            const int ready = poll(fds, with_connection ? 2 : 1, timeout_ms);
            if (ready < 0 && errno == EINTR) continue;
            return ready > 0 && (fds[0].revents & POLLIN) != 0;
        }
    }

    static void watch(const State& state) {
        for (;;) {
            if (wait(state, -1, true)) return;
            while (xcb_generic_event_t* event = xcb_poll_for_event(state.connection)) std::free(event);
            if (xcb_connection_has_error(state.connection) != 0) break;
        }
        QV_DEBUG(kTarget, "The watched X connection broke");
        note_display_lost();
        if (wait(state, static_cast<int>(kLoopGrace.count()), false)) return;
        end_process_for_lost_display();
    }

    std::shared_ptr<State> state_;
};

std::string sdl_error() {
    const char* text = SDL_GetError();
    return text != nullptr && *text != '\0' ? std::string(text) : std::string("unknown SDL error");
}

// The CPU frames of a window. The window surface holds the last frame shown, to be shown
// again when the window is uncovered: the X server keeps no copy of it, and the view draws
// its next frame only at its next tick.
struct CpuFrame {
    // The frame being drawn, for a surface whose pixels are no 0x00RRGGBB words: converted
    // into the surface as it is shown.
    std::vector<std::uint32_t> staged;  // 0x00RRGGBB
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool staging = false;
    // Whether the surface holds a frame shown.
    bool shown = false;
};

// Whether frames are drawn straight into the surface's pixels: 32-bit words 0x00RRGGBB that
// need no lock.
bool takes_frames_directly(const SDL_Surface* surface) {
    return surface->format->format == SDL_PIXELFORMAT_RGB888 && !SDL_MUSTLOCK(surface) && surface->pitch % 4 == 0 &&
           surface->pixels != nullptr;
}

// Shows the frame drawn last: a staged one converted into the window surface first (the
// overlap when the window has another size by now, the rest black).
Result<void> show_cpu_frame(SDL_Window* window, CpuFrame& frame) {
    if (frame.staging) {
        frame.staging = false;
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (surface == nullptr) return fail(sdl_error());
        const int width = std::min(surface->w, static_cast<int>(frame.width));
        const int height = std::min(surface->h, static_cast<int>(frame.height));
        if ((width != surface->w || height != surface->h) && SDL_FillRect(surface, nullptr, 0) != 0)
            return fail(sdl_error());
        if (width > 0 && height > 0) {
            if (SDL_LockSurface(surface) != 0) return fail(sdl_error());
            const int converted = SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_RGB888, frame.staged.data(),
                                                    static_cast<int>(frame.width) * 4, surface->format->format,
                                                    surface->pixels, surface->pitch);
            SDL_UnlockSurface(surface);
            if (converted != 0) return fail(sdl_error());
        }
    }
    if (SDL_UpdateWindowSurface(window) != 0) return fail(sdl_error());
    frame.shown = true;
    return {};
}

// CPU frames through the SDL window surface, which always has the window's current size.
// Frames are drawn into the surface's own pixels when it takes 0x00RRGGBB words (X11's usual
// 24-bit visuals), else staged and converted as they are shown.
class SdlPresenter final : public FramePresenter {
public:
    SdlPresenter(SDL_Window* window, std::shared_ptr<CpuFrame> frame) : window_(window), frame_(std::move(frame)) {}

    Result<void> resize(std::uint32_t, std::uint32_t) override { return {}; }

    Result<Frame> begin_frame() override {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (surface == nullptr) return fail(sdl_error());
        const auto width = static_cast<std::uint32_t>(std::max(surface->w, 0));
        const auto height = static_cast<std::uint32_t>(std::max(surface->h, 0));
        if (takes_frames_directly(surface)) {
            frame_->staging = false;
            return Frame{static_cast<std::uint32_t*>(surface->pixels), width, height,
                         static_cast<std::size_t>(surface->pitch) / 4};
        }
        frame_->width = width;
        frame_->height = height;
        frame_->staged.resize(std::size_t{width} * height);
        frame_->staging = true;
        return Frame{frame_->staged.data(), width, height, width};
    }

    Result<void> present() override { return show_cpu_frame(window_, *frame_); }

private:
    SDL_Window* window_;
    std::shared_ptr<CpuFrame> frame_;
};

class SdlWindow final : public ShellWindow {
public:
    SdlWindow(SDL_Window* window, Display* display, ::Window id) : window_(window), display_(display), id_(id) {}
    ~SdlWindow() override { SDL_DestroyWindow(window_); }

    void* x11_display() const override { return display_; }
    std::uint64_t x11_window() const override { return id_; }
    WindowSize inner_size() const override {
        int width = 0;
        int height = 0;
        SDL_GetWindowSizeInPixels(window_, &width, &height);
        return WindowSize{static_cast<std::uint32_t>(std::max(width, 0)),
                          static_cast<std::uint32_t>(std::max(height, 0))};
    }
    Result<std::unique_ptr<FramePresenter>> create_frame_presenter() override {
        if (!cpu_frame_) cpu_frame_ = std::make_shared<CpuFrame>();
        return std::unique_ptr<FramePresenter>(std::make_unique<SdlPresenter>(window_, cpu_frame_));
    }
    // Shows the last CPU frame again, where the window was uncovered: the window surface
    // still holds it (unless the window was resized since; its next frame comes soon then).
    void show_last_frame() {
        if (!cpu_frame_ || !cpu_frame_->shown) return;
        if (SDL_UpdateWindowSurface(window_) != 0)
            QV_DEBUG(kTarget, "Could not show the last frame again: {}", sdl_error());
    }
    void set_visible() override { SDL_ShowWindow(window_); }
    void set_borderless_full_screen() override {
        if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
            QV_WARN(kTarget, "Could not switch the window to full screen: {}", sdl_error());
    }

    SDL_Window* sdl() const { return window_; }
    Uint32 sdl_id() const { return SDL_GetWindowID(window_); }

private:
    SDL_Window* window_;
    Display* display_;
    ::Window id_;
    std::shared_ptr<CpuFrame> cpu_frame_;
};

// A window whose attributes are those of a window to draw in: input and output, with a
// depth and a size as the X protocol allows them.
bool is_drawable_window(const XWindowAttributes& attributes) {
    return attributes.c_class == InputOutput && attributes.depth > 0 && attributes.width > 0 && attributes.height > 0 &&
           attributes.width <= 32767 && attributes.height <= 32767;
}

Result<Display*> x11_display_of(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return fail(sdl_error());
    if (info.subsystem != SDL_SYSWM_X11) return fail("the window is not an X11 window");
    return info.info.x11.display;
}

}  // namespace

class SdlEventLoop::Impl final : public EventLoopControl {
public:
    ~Impl() override {
        watch_.reset();
        if (own_display_ != nullptr) XCloseDisplay(own_display_);
    }

    void watch_connection() { watch_ = ConnectionWatch::start(); }

    Result<std::shared_ptr<ShellWindow>> create_window(const WindowAttributes& attributes) override {
        if (attributes.parent) return create_child_window(attributes);
        Uint32 flags = attributes.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
        if (!attributes.decorations) flags |= SDL_WINDOW_BORDERLESS;
        const int x = attributes.position ? attributes.position->first : SDL_WINDOWPOS_UNDEFINED;
        const int y = attributes.position ? attributes.position->second : SDL_WINDOWPOS_UNDEFINED;
        SDL_Window* window = SDL_CreateWindow(attributes.title.c_str(), x, y, clamp_side(attributes.width),
                                              clamp_side(attributes.height), flags);
        if (window == nullptr) return fail(sdl_error());
        return adopt(window);
    }

    bool window_exists(std::uint64_t window) override {
        Display* display = own_display();
        XWindowAttributes attributes;
        return display != nullptr && XGetWindowAttributes(display, static_cast<::Window>(window), &attributes) != 0;
    }

    std::vector<MonitorInfo> monitors() override {
        std::vector<MonitorInfo> result;
        const int count = SDL_GetNumVideoDisplays();
        for (int i = 0; i < count; ++i) {
            SDL_Rect bounds;
            if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
            // SDL lists the primary monitor first.
            result.push_back(MonitorInfo{bounds.x, bounds.y, static_cast<std::uint32_t>(std::max(bounds.w, 1)),
                                         static_cast<std::uint32_t>(std::max(bounds.h, 1)), i == 0});
        }
        return result;
    }

    void set_wait_until(Instant instant) override { wait_until_ = instant; }
    void request_redraw() override { redraw_pending_ = true; }
    void exit() override { exit_ = true; }

    Result<void> run(EventLoopHandler& handler) {
        Result<void> ran = run_passes(handler);
        // Nothing of the windows can be released on a broken display: the end comes from here
        // (or from a thread that saw the loss first).
        if (g_display_lost.load()) end_process_for_lost_display();
        return ran;
    }

    Result<void> run_passes(EventLoopHandler& handler) {
        handler.resume(*this);
        while (!exit_ && !g_display_lost.load()) {
            if (g_close_requested.exchange(false)) {
                handler.handle_window_event(*this, window_event::CloseRequested{});
                if (exit_) break;
            }
            wait_until_.reset();
            handler.schedule_wake_up(*this);
            if (exit_) break;
            if (!redraw_pending_) wait(wait_until_);
            SDL_Event event;
            while (!exit_ && !g_display_lost.load() && SDL_PollEvent(&event)) dispatch(handler, event);
            if (exit_ || g_display_lost.load()) break;
            if (redraw_pending_) {
                redraw_pending_ = false;
                handler.handle_window_event(*this, window_event::RedrawRequested{});
            }
        }
        return {};
    }

    std::optional<WindowSize> client_size(std::uint64_t window) {
        Display* display = own_display();
        if (display == nullptr) return std::nullopt;
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, static_cast<::Window>(window), &attributes) == 0) return std::nullopt;
        // Only a window that can be drawn in holds a window of ours (an InputOnly window
        // cannot).
        if (!is_drawable_window(attributes)) return std::nullopt;
        return WindowSize{static_cast<std::uint32_t>(attributes.width), static_cast<std::uint32_t>(attributes.height)};
    }

    void set_wake_handler(std::function<void()> handler) { wake_handler_ = std::move(handler); }

    void hide_cursor() {
        hide_cursor_ = true;
        SDL_ShowCursor(SDL_DISABLE);
    }

private:
    static int clamp_side(std::uint32_t side) { return static_cast<int>(std::clamp<std::uint32_t>(side, 1, 16384)); }

    // A connection of our own for the windows we make with Xlib; kept open for the
    // program's life, since closing it would destroy them.
    Display* own_display() {
        if (own_display_ == nullptr) {
            own_display_ = XOpenDisplay(nullptr);
            keep_on_io_error(own_display_);
        }
        return own_display_;
    }

    Result<std::shared_ptr<ShellWindow>> create_child_window(const WindowAttributes& attributes) {
        Display* display = own_display();
        if (display == nullptr) return fail("the X display cannot be opened");
        const auto parent = static_cast<::Window>(*attributes.parent);
        XWindowAttributes parent_attributes;
        if (XGetWindowAttributes(display, parent, &parent_attributes) == 0)
            return fail(fmt::format("the window {} does not exist", *attributes.parent));
        if (!is_drawable_window(parent_attributes))
            return fail(fmt::format("the window {} cannot hold a window to draw in", *attributes.parent));
        const int x = attributes.position ? attributes.position->first : 0;
        const int y = attributes.position ? attributes.position->second : 0;
        const int screen = DefaultScreen(display);
        const ::Window child =
            XCreateSimpleWindow(display, parent, x, y, static_cast<unsigned>(clamp_side(attributes.width)),
                                static_cast<unsigned>(clamp_side(attributes.height)), 0, BlackPixel(display, screen),
                                BlackPixel(display, screen));
        XStoreName(display, child, attributes.title.c_str());
        XSync(display, False);
        // The parent may have gone meanwhile, and the child with it (or it was never made).
        XWindowAttributes made;
        if (XGetWindowAttributes(display, child, &made) == 0)
            return fail(fmt::format("no window can be made inside the window {}", *attributes.parent));

        SDL_Window* window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(child)));
        if (window == nullptr) {
            XDestroyWindow(display, child);
            XSync(display, False);
            return fail(sdl_error());
        }
        // Structure events on SDL's connection: the window's destruction with the host's
        // window arrives as DestroyNotify (and SDL waits for MapNotify when it shows it).
        auto sdl_display = x11_display_of(window);
        if (sdl_display) {
            XWindowAttributes current;
            long mask = StructureNotifyMask | ExposureMask;
            if (XGetWindowAttributes(*sdl_display, child, &current) != 0) mask |= current.your_event_mask;
            XSelectInput(*sdl_display, child, mask);
            XSync(*sdl_display, False);
        }
        child_ = child;
        return adopt(window);
    }

    Result<std::shared_ptr<ShellWindow>> adopt(SDL_Window* window) {
        auto display = x11_display_of(window);
        if (!display) {
            SDL_DestroyWindow(window);
            return fail(display.error());
        }
        keep_on_io_error(*display);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        SDL_GetWindowWMInfo(window, &info);
        auto shell_window = std::make_shared<SdlWindow>(window, *display, info.info.x11.window);
        window_id_ = shell_window->sdl_id();
        window_ = shell_window;
        if (hide_cursor_) {
            // SDL applies a change of the cursor's visibility to the windows it has; hand the
            // hidden cursor to the new one too.
            SDL_ShowCursor(SDL_ENABLE);
            SDL_ShowCursor(SDL_DISABLE);
        }
        return std::shared_ptr<ShellWindow>(std::move(shell_window));
    }

    // Sleeps until the instant or the next event. SDL may come back early from a short
    // timeout, so the instant is checked again after each wake-up.
    void wait(const std::optional<Instant>& until) {
        if (!until) {
            SDL_WaitEvent(nullptr);
            return;
        }
        for (;;) {
            const Instant now = std::chrono::steady_clock::now();
            if (now >= *until) return;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - now).count();
            const int timeout = static_cast<int>(std::min<std::int64_t>(left, INT_MAX));
            if (SDL_WaitEventTimeout(nullptr, timeout) != 0) return;
            if (g_close_requested.load() || g_display_lost.load()) return;
        }
    }

    void dispatch(EventLoopHandler& handler, const SDL_Event& event) {
        using namespace window_event;
        switch (event.type) {
            case SDL_WINDOWEVENT:
                if (event.window.windowID != window_id_) return;
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        handler.handle_window_event(
                            *this, Resized{static_cast<std::uint32_t>(std::max(event.window.data1, 0)),
                                           static_cast<std::uint32_t>(std::max(event.window.data2, 0))});
                        return;
                    case SDL_WINDOWEVENT_CLOSE:
                        handler.handle_window_event(*this, CloseRequested{});
                        return;
                    case SDL_WINDOWEVENT_EXPOSED:
                        if (auto window = window_.lock()) window->show_last_frame();
                        redraw_pending_ = true;
                        return;
                    default:
                        return;
                }
            case SDL_QUIT:
                handler.handle_window_event(*this, CloseRequested{});
                return;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                handler.handle_window_event(*this, Keyboard{false});
                return;
            case SDL_MOUSEMOTION:
                handler.handle_window_event(
                    *this, CursorMoved{static_cast<double>(event.motion.x), static_cast<double>(event.motion.y)});
                return;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                handler.handle_window_event(*this, MouseButton{});
                return;
            case SDL_MOUSEWHEEL:
                handler.handle_window_event(*this, MouseWheel{});
                return;
            case SDL_FINGERDOWN:
            case SDL_FINGERUP:
            case SDL_FINGERMOTION:
                handler.handle_window_event(*this, Touch{});
                return;
            case SDL_SYSWMEVENT: {
                const SDL_SysWMmsg* message = event.syswm.msg;
                if (message == nullptr || message->subsystem != SDL_SYSWM_X11 || child_ == 0) return;
                const XEvent& xevent = message->msg.x11.event;
                if (xevent.type == DestroyNotify && xevent.xdestroywindow.window == child_) {
                    child_ = 0;
                    handler.handle_window_event(*this, Destroyed{});
                }
                return;
            }
            default:
                if (event.type == g_wake_event.load() && wake_handler_) wake_handler_();
                return;
        }
    }

    std::unique_ptr<ConnectionWatch> watch_;
    Display* own_display_ = nullptr;
    ::Window child_ = 0;
    Uint32 window_id_ = 0;
    std::weak_ptr<SdlWindow> window_;
    std::optional<Instant> wait_until_;
    bool redraw_pending_ = false;
    bool exit_ = false;
    bool hide_cursor_ = false;
    std::function<void()> wake_handler_;
};

SdlEventLoop::SdlEventLoop(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SdlEventLoop::~SdlEventLoop() = default;

namespace {

std::string display_failure(const std::string& reason) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        return fmt::format(
            "The display cannot be opened (the DISPLAY variable is not set; the clock needs an X display): {}", reason);
    }
    return fmt::format("The display cannot be opened (DISPLAY is \"{}\"; the clock needs an X display): {}", display,
                       reason);
}

// The clock draws on X11 only, yet Mesa's Vulkan layer that puts the display's GPU first asks
// a Wayland compositor before the X server while the GPU library lists the GPUs. Without a
// usable XDG_RUNTIME_DIR there is no compositor to ask, and libwayland then writes
// "error: XDG_RUNTIME_DIR is invalid or not set in the environment." on standard error at
// each question. In that case the layer is left out (unless the user chose for it).
// Before any thread but the signals' one, which reads no environment.
void keep_the_gpu_list_from_asking_wayland() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') return;
    if (std::getenv("MESA_VK_DEVICE_SELECT") != nullptr) return;
    setenv("NODEVICE_SELECT", "1", 0);
}

}  // namespace

Result<std::unique_ptr<SdlEventLoop>> SdlEventLoop::create() {
    keep_the_gpu_list_from_asking_wayland();
    // A write to a broken connection must fail as a value, not kill the process.
    signal(SIGPIPE, SIG_IGN);
    if (const char* fault = std::getenv("QUARVELIN_TEST_FAULT_ON_DISPLAY_LOSS"); fault != nullptr && *fault == '1')
        g_fault_on_display_loss.store(true);
    XInitThreads();
    XSetErrorHandler(pass_over_x_error);
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // CPU frames go straight to X11 (shared memory images), not through an OpenGL texture:
    // the window belongs to the GPU renderer, and an OpenGL context takes long to make.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail(display_failure(sdl_error()));
    XSetIOErrorHandler(on_x_io_error);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    SDL_EventState(SDL_TEXTINPUT, SDL_DISABLE);
    const Uint32 wake_event = SDL_RegisterEvents(1);
    if (wake_event != static_cast<Uint32>(-1)) g_wake_event.store(wake_event);
    g_sdl_ready.store(true);
    auto impl = std::make_unique<Impl>();
    impl->watch_connection();
    shield_faults_of_a_lost_display();
    return std::unique_ptr<SdlEventLoop>(new SdlEventLoop(std::move(impl)));
}

Result<void> SdlEventLoop::run(EventLoopHandler& handler) { return impl_->run(handler); }

std::optional<WindowSize> SdlEventLoop::client_size(std::uint64_t window) { return impl_->client_size(window); }

void SdlEventLoop::hide_cursor() { impl_->hide_cursor(); }

void SdlEventLoop::set_wake_handler(std::function<void()> handler) { impl_->set_wake_handler(std::move(handler)); }

void SdlEventLoop::wake() {
    const Uint32 type = g_wake_event.load();
    if (!g_sdl_ready.load() || type == 0) return;
    SDL_Event event;
    SDL_zero(event);
    event.type = type;
    SDL_PushEvent(&event);
}

namespace {

// After a termination signal the loop has this long to end the process by itself; from then
// on a process that uses next to no processor time over a window is stuck (in a write to a
// pipe nobody reads, in a connection to a server that does not answer) and is ended by the
// signal's thread. A process that keeps working is given up to the limit.
constexpr auto kSignalGrace = std::chrono::milliseconds(1500);
constexpr auto kStuckWindow = std::chrono::milliseconds(250);
constexpr auto kStuckProcessorTime = std::chrono::milliseconds(25);
constexpr auto kSignalLimit = std::chrono::seconds(10);

std::chrono::nanoseconds processor_time() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Ends the process with the code of a signal's end (0) once it is stuck after the signal.
// The line goes only where it cannot wait: the stuck thread may hold the log or be in a
// write to its output.
[[noreturn]] void end_process_when_stuck() {
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(kSignalGrace);
    for (;;) {
        const auto used_before = processor_time();
        std::this_thread::sleep_for(kStuckWindow);
        if (processor_time() - used_before < kStuckProcessorTime) break;
        if (std::chrono::steady_clock::now() - start >= kSignalLimit) break;
    }
    if (!claim_end()) wait_for_the_end();
    log::write_if_free(log::Level::Info, kTarget,
                       "The event loop did not end after the termination signal; the process ends now");
    end_process_now(0);
}

}  // namespace

void close_loop_on_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    start_worker(kTarget, [signals]() noexcept {
        int received = 0;
        while (sigwait(&signals, &received) != 0) {
        }
        g_close_requested.store(true);
        SdlEventLoop::wake();
        // Later signals stay blocked and change nothing.
        end_process_when_stuck();
    });
}

}  // namespace quarvelin
