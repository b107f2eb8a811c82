// The clock renderer the program's view creates for a face and a window.
#pragma once

#include "quarvelin/view/renderer_factory.hpp"

namespace quarvelin {

// Reads the face as the GPU renderer does (refusing the kinds and sources it refuses, and a
// face file it cannot read), then answers as on a machine without a usable GPU, so the view
// shows the no-GPU message: the GPU clock renderer is not part of this program yet.
RendererFactory clock_renderer_factory();

}  // namespace quarvelin
