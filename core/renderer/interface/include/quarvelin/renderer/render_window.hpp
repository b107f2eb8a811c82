// The window a GPU clock draws into, as the renderer sees it: the raw X11 handles its
// surface is made from and its inner size. The renderer keeps it (shared) for as long as
// the surface made from it lives. Used on the event-loop thread only.
#pragma once

#include <cstdint>

namespace quarvelin {

struct WindowSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

class RenderWindow {
public:
    virtual ~RenderWindow() = default;

    // The Xlib `Display*` the window belongs to.
    virtual void* x11_display() const = 0;
    // The X11 window id.
    virtual std::uint64_t x11_window() const = 0;
    // The inner size in physical pixels.
    virtual WindowSize inner_size() const = 0;
};

}  // namespace quarvelin
