// Where the GPU objects of the element renderers are made: on the device's own thread (Dawn
// over OpenGL ES binds its context to the thread that made the device). A renderer makes
// what it needs in one call there; what it holds lives in gpu::DeviceBound or GpuTexture,
// which let go of it there too, so a renderer may be made on a worker and dropped anywhere.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "quarvelin/renderer/gpu/device_thread.hpp"
#include "quarvelin/renderer/svg/element/interface.hpp"
#include "quarvelin/support/result.hpp"

namespace quarvelin::element_detail {

class DeviceLink {
public:
    explicit DeviceLink(const PrepareContext& context) : thread_(context.device_thread) {}

    // Runs the work on the device's thread and waits for it. Fails when the device is gone.
    Result<void> run(const std::function<void()>& work) const {
        if (!thread_ || !thread_->run(work)) return fail("the GPU device is gone");
        return {};
    }

    const std::shared_ptr<gpu::DeviceThread>& thread() const { return thread_; }

    // Objects made on the device's thread, bound to it for their release.
    template <class Objects>
    gpu::DeviceBound<Objects> bind(Objects objects) const {
        return gpu::DeviceBound<Objects>(thread_, std::move(objects));
    }

private:
    std::shared_ptr<gpu::DeviceThread> thread_;
};

}  // namespace quarvelin::element_detail
