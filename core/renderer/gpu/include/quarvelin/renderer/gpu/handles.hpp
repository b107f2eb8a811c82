// Owning handles of WebGPU objects: each holds one reference and releases it when dropped.
// `share()` takes another reference (for a second owner, e.g. on another thread).
#pragma once

#include <string_view>
#include <utility>

#include "quarvelin/renderer/gpu/library.hpp"
#include "quarvelin/renderer/gpu/webgpu.hpp"

namespace quarvelin::gpu {

template <class T>
struct HandleTraits;

#define QUARVELIN_GPU_HANDLE_TRAITS(Type, Object)                                  \
    template <>                                                                    \
    struct HandleTraits<Type> {                                                    \
        static void add_ref(Type object) { wgpu().wgpu##Object##AddRef(object); }  \
        static void release(Type object) { wgpu().wgpu##Object##Release(object); } \
    };
QUARVELIN_GPU_HANDLE_TRAITS(WGPUInstance, Instance)
QUARVELIN_GPU_HANDLE_TRAITS(WGPUAdapter, Adapter)
QUARVELIN_GPU_HANDLE_TRAITS(WGPUDevice, Device)
QUARVELIN_GPU_HANDLE_TRAITS(WGPUQueue, Queue)
QUARVELIN_GPU_HANDLE_TRAITS(WGPUBuffer, Buffer)
QUARVELIN_GPU_HANDLE_TRAITS(WGPUTexture, Texture)
QUARVELIN_GPU_HANDLE_TRAITS(WGPUTextureView, TextureView)
QUARVELIN_GPU_HANDLE_TRAITS(WGPUSampler, Sampler)
QUARVELIN_GPU_HANDLE_TRAITS(WGPUBindGroup, BindGroup)
QUARVELIN_GPU_HANDLE_TRAITS(WGPUBindGroupLayout, BindGroupLayout)
QUARVELIN_GPU_HANDLE_TRAITS(WGPUPipelineLayout, PipelineLayout)
QUARVELIN_GPU_HANDLE_TRAITS(WGPUShaderModule, ShaderModule)
QUARVELIN_GPU_HANDLE_TRAITS(WGPURenderPipeline, RenderPipeline)
QUARVELIN_GPU_HANDLE_TRAITS(WGPUCommandEncoder, CommandEncoder)
QUARVELIN_GPU_HANDLE_TRAITS(WGPUCommandBuffer, CommandBuffer)
QUARVELIN_GPU_HANDLE_TRAITS(WGPURenderPassEncoder, RenderPassEncoder)
QUARVELIN_GPU_HANDLE_TRAITS(WGPUSurface, Surface)
#undef QUARVELIN_GPU_HANDLE_TRAITS

template <class T>
class Handle {
public:
    Handle() = default;
    // Takes over the reference the caller holds (as returned by a create or get function).
    explicit Handle(T object) : object_(object) {}
    ~Handle() { reset(); }

    Handle(Handle&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    T get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

    // A second owner of the same object.
    Handle share() const {
        if (object_ != nullptr) HandleTraits<T>::add_ref(object_);
        return Handle(object_);
    }

    void reset() {
        if (object_ != nullptr) HandleTraits<T>::release(std::exchange(object_, nullptr));
    }

private:
    T object_ = nullptr;
};

using Instance = Handle<WGPUInstance>;
using Adapter = Handle<WGPUAdapter>;
using Device = Handle<WGPUDevice>;
using Queue = Handle<WGPUQueue>;
using Buffer = Handle<WGPUBuffer>;
using Texture = Handle<WGPUTexture>;
using TextureView = Handle<WGPUTextureView>;
using Sampler = Handle<WGPUSampler>;
using BindGroup = Handle<WGPUBindGroup>;
using BindGroupLayout = Handle<WGPUBindGroupLayout>;
using PipelineLayout = Handle<WGPUPipelineLayout>;
using ShaderModule = Handle<WGPUShaderModule>;
using RenderPipeline = Handle<WGPURenderPipeline>;
using CommandEncoder = Handle<WGPUCommandEncoder>;
using CommandBuffer = Handle<WGPUCommandBuffer>;
using RenderPassEncoder = Handle<WGPURenderPassEncoder>;
using Surface = Handle<WGPUSurface>;

// A label or other text handed to the C interface (no terminating zero needed).
inline WGPUStringView string_view(std::string_view text) { return {text.data(), text.size()}; }
// The null text ("no label").
inline WGPUStringView no_text() { return {nullptr, WGPU_STRLEN}; }
// A text handed back by the C interface.
inline std::string_view to_string_view(WGPUStringView text) {
    if (text.data == nullptr) return {};
    if (text.length == WGPU_STRLEN) return std::string_view(text.data);
    return {text.data, text.length};
}

}  // namespace quarvelin::gpu
