// The clock renderer the program's view creates for a face and a window: the GPU clock
// (while its first preparation runs), or the answer that no GPU can be had, on which the
// view shows the no-GPU message instead.
#pragma once

#include <memory>

#include "quarvelin/program/gpu_work_forwarding.hpp"
#include "quarvelin/view/renderer_factory.hpp"

namespace quarvelin {

// How the GPU clock's frames reach the window.
enum class FrameRoute {
    // The window's own GPU surface.
    WindowSurface,
    // An offscreen texture, copied into the window through the CPU: for a window that another
    // program may destroy at any moment (inside a preview host's window), which the GPU library
    // must never be handed.
    CopiedThroughCpu,
};

// Creates the GPU clock for the window on the calling (event-loop) thread. The work its
// worker threads hand to that thread goes through `forwarding`, which wakes the loop.
RendererFactory clock_renderer_factory(std::shared_ptr<GpuWorkForwarding> forwarding,
                                       FrameRoute route = FrameRoute::WindowSurface);

}  // namespace quarvelin
