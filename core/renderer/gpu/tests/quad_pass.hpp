// Shared by the GPU tests and benchmarks: one render pass that clears a colour target and
// draws the quad of a ClockPipelines set.
#pragma once

#include <vector>

#include "quarvelin/renderer/gpu/handles.hpp"
#include "quarvelin/renderer/gpu/pipelines.hpp"

namespace quarvelin::gpu_test {

// One draw of the shared quad: pipeline and bind groups (each bound with one dynamic offset
// of 0 when `dynamic` says so).
struct Draw {
    WGPURenderPipeline pipeline;
    std::vector<WGPUBindGroup> groups;
    std::vector<bool> dynamic;
};

// Records a pass that clears `target` to `clear` and makes the draws with the set's vertex
// and index buffers, and submits it to `queue`.
void submit_quad_pass(const gpu::Device& device, const gpu::Queue& queue, const ClockPipelines& pipelines,
                      WGPUTextureView target, WGPUColor clear, const std::vector<Draw>& draws);

}  // namespace quarvelin::gpu_test
