#include "x11_window.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

// Last: Xlib defines macros (None, Bool, Status) that other headers do not expect.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace quarvelin::testing {
namespace {

Display* as_display(void* display) { return static_cast<Display*>(display); }

}  // namespace

Xvfb::Xvfb(std::uint32_t width, std::uint32_t height) {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd_text = std::to_string(fds[1]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd_text, "-screen", "0", screen, "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        pid_ = -1;
        close(fds[0]);
        return;
    }
    // Xvfb writes the display number and a newline once it accepts connections.
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
}

Xvfb::~Xvfb() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

std::shared_ptr<X11Window> X11Window::open(const std::string& display_name, std::uint32_t width, std::uint32_t height) {
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr) return nullptr;
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0,
                                              BlackPixel(display, screen), BlackPixel(display, screen));
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    for (XEvent event;;) {
        XNextEvent(display, &event);
        if (event.type == MapNotify) break;
    }
    return std::shared_ptr<X11Window>(new X11Window(display, window));
}

X11Window::~X11Window() {
    XDestroyWindow(as_display(display_), window_);
    XCloseDisplay(as_display(display_));
}

WindowSize X11Window::inner_size() const {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(as_display(display_), window_, &attributes) == 0) return {};
    return {static_cast<std::uint32_t>(attributes.width), static_cast<std::uint32_t>(attributes.height)};
}

void X11Window::resize(std::uint32_t width, std::uint32_t height) {
    XResizeWindow(as_display(display_), window_, width, height);
    XSync(as_display(display_), False);
    for (int attempt = 0; attempt < 100 && !(inner_size() == WindowSize{width, height}); ++attempt) {
        XSync(as_display(display_), False);
        usleep(1000);
    }
}

RasterImage X11Window::read_pixels() const {
    XSync(as_display(display_), False);
    const WindowSize size = inner_size();
    RasterImage result;
    XImage* image = XGetImage(as_display(display_), window_, 0, 0, size.width, size.height, AllPlanes, ZPixmap);
    if (image == nullptr) return result;
    result.width = size.width;
    result.height = size.height;
    result.pixels.reserve(std::size_t{4} * size.width * size.height);
    for (std::uint32_t y = 0; y < size.height; ++y) {
        for (std::uint32_t x = 0; x < size.width; ++x) {
            const unsigned long value = XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
            result.pixels.push_back(static_cast<std::uint8_t>((value >> 16) & 0xFF));
            result.pixels.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
            result.pixels.push_back(static_cast<std::uint8_t>(value & 0xFF));
            result.pixels.push_back(255);
        }
    }
    XDestroyImage(image);
    return result;
}

}  // namespace quarvelin::testing
