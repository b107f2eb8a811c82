// Recording and submitting GPU commands: a labelled command encoder, a render pass with one
// colour attachment, and submitting what an encoder recorded. Used on the device's thread.
#pragma once

#include <string_view>

#include "quarvelin/renderer/gpu/handles.hpp"

namespace quarvelin::gpu {

CommandEncoder create_encoder(const Device& device, std::string_view label);

// A pass with one colour attachment, stored: cleared to `clear`, or loaded when `clear` is
// absent (nullptr).
RenderPassEncoder begin_pass(const CommandEncoder& encoder, WGPUTextureView view, std::string_view label,
                             const WGPUColor* clear);

// Ends recording (the pass must have been ended) and submits the commands to the queue.
void submit(const Queue& queue, const CommandEncoder& encoder);

}  // namespace quarvelin::gpu
