// A pixel image: premultiplied RGBA, eight bits a channel, rows top to bottom, no gaps.
#pragma once

#include <cstdint>
#include <vector>

namespace quarvelin {

struct RasterImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // 4 * width * height bytes: r, g, b, a
};

}  // namespace quarvelin
