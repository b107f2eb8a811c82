/*
 * Keeps an Xlib connection and one simple window for the tests. open connects, creates the window
 * and maps it, then blocks until the server reports it mapped, and the destructor destroys the
 * window before closing the connection. inner_size asks the server for the current size each time,
 * resize waits until the server reports the new size, and read_pixels copies what the window shows
 * into an RGBA image.
 */
#include "x11_window.hpp"

#include <unistd.h>

// Last: Xlib defines macros (None, Bool, Status) that other headers do not expect.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace quarvelin::testing {
namespace {

// Turns the opaque pointer kept for the RenderWindow interface back into an Xlib Display.
Display* as_display(void* display) { return static_cast<Display*>(display); }

}  // namespace

std::shared_ptr<X11Window> X11Window::open(const std::string& display_name, std::uint32_t width, std::uint32_t height) {
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr) return nullptr;
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0,
                                              BlackPixel(display, screen), BlackPixel(display, screen));
    // StructureNotifyMask is selected before mapping, so the MapNotify that the loop below waits
    // for cannot be missed.
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    for (XEvent event;;) {
        XNextEvent(display, &event);
        if (event.type == MapNotify) break;
    }
    // new is used because the constructor is private, which std::make_shared cannot reach.
    return std::shared_ptr<X11Window>(new X11Window(display, window));
}

X11Window::~X11Window() {
    XDestroyWindow(as_display(display_), window_);
    XCloseDisplay(as_display(display_));
}

WindowSize X11Window::inner_size() const {
    XWindowAttributes attributes{};
    // A failed attribute query returns a 0x0 size.
    if (XGetWindowAttributes(as_display(display_), window_, &attributes) == 0) return {};
    return {static_cast<std::uint32_t>(attributes.width), static_cast<std::uint32_t>(attributes.height)};
}

void X11Window::resize(std::uint32_t width, std::uint32_t height) {
    XResizeWindow(as_display(display_), window_, width, height);
    XSync(as_display(display_), False);
    // Polls up to 100 times, about 1 ms apart; if the size never matches, it returns anyway
    // without reporting it.
    for (int attempt = 0; attempt < 100 && !(inner_size() == WindowSize{width, height}); ++attempt) {
        XSync(as_display(display_), False);
        usleep(1000);
    }
}

RasterImage X11Window::read_pixels() const {
    // Flushes pending requests so that the size query and the image read see the latest drawing.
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
            // Red comes from bits 16-23, green from bits 8-15 and blue from bits 0-7, and alpha is
            // always written as 255.
            const unsigned long value = XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
            result.pixels.push_back(static_cast<std::uint8_t>((value >> 16) & 0xFF));
            result.pixels.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
            result.pixels.push_back(static_cast<std::uint8_t>(value & 0xFF));
            result.pixels.push_back(255);
        }
    }
    // Frees the XImage once its pixels have been copied.
    XDestroyImage(image);
    return result;
}

}  // namespace quarvelin::testing
