// The largest frame a GPU device draws: its 2D textures, a window's surface included, have at
// most `max_side` texels a side. A window larger than that is drawn in its top left part, at
// the largest size the device allows; the first time a size is cut, a warning says so (once,
// not at every frame). Event-loop thread only; shared by the renderer's states.
#pragma once

#include <cstdint>

#include "quarvelin/renderer/gpu/handles.hpp"
#include "quarvelin/renderer/render_window.hpp"

namespace quarvelin {

class FrameSizeLimit {
public:
    explicit FrameSizeLimit(std::uint32_t max_side) : max_side_(max_side) {}
    // The limit of the device (maxTextureDimension2D); the WebGPU default when it cannot be read.
    static FrameSizeLimit of_device(const gpu::Device& device);

    std::uint32_t max_side() const { return max_side_; }
    // The size cut to the limit, side by side.
    WindowSize fit(WindowSize size);

private:
    std::uint32_t max_side_;
    bool logged_ = false;
};

}  // namespace quarvelin
