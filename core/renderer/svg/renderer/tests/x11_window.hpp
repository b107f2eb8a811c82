// Test windows: a plain X11 window behind the RenderWindow interface, whose pixels the test
// reads back from the server, shown on an Xvfb of the test's own (quarvelin/testing/xvfb.hpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "quarvelin/renderer/render_window.hpp"
#include "quarvelin/support/raster_image.hpp"
#include "quarvelin/testing/xvfb.hpp"

namespace quarvelin::testing {

// A mapped top-level window with its own connection to the display.
class X11Window final : public RenderWindow {
public:
    // Null when the display cannot be opened.
    static std::shared_ptr<X11Window> open(const std::string& display_name, std::uint32_t width, std::uint32_t height);
    ~X11Window() override;
    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;

    void* x11_display() const override { return display_; }
    std::uint64_t x11_window() const override { return window_; }
    WindowSize inner_size() const override;

    // Asks the server for a new size and waits until it took effect.
    void resize(std::uint32_t width, std::uint32_t height);
    // What the window shows, as opaque RGBA.
    RasterImage read_pixels() const;

private:
    X11Window(void* display, std::uint64_t window) : display_(display), window_(window) {}

    void* display_;
    std::uint64_t window_;
};

}  // namespace quarvelin::testing
