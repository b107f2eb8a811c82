#include "quarvelin/renderer/gpu/device_thread.hpp"

#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace quarvelin::gpu {
namespace {

struct Task {
    std::function<void()> work;
    std::promise<bool> done;
};

// A closed entry stays behind when its device is let go, so that threads still holding the
// device learn that nobody runs their work any more (instead of running it on their own
// thread, where it would come out empty). A new device at the same address replaces it.
struct DeviceThread {
    std::thread::id owner;
    std::mutex mutex;
    std::deque<std::shared_ptr<Task>> tasks;
    bool closed = false;
};

std::mutex g_registry_mutex;
std::unordered_map<WGPUDevice, std::shared_ptr<DeviceThread>> g_registry;

std::shared_ptr<DeviceThread> find(WGPUDevice device) {
    std::lock_guard lock(g_registry_mutex);
    const auto found = g_registry.find(device);
    return found == g_registry.end() ? nullptr : found->second;
}

}  // namespace

bool run_on_device_thread(WGPUDevice device, const std::function<void()>& work) {
    const auto thread = find(device);
    if (!thread || thread->owner == std::this_thread::get_id()) {
        work();
        return true;
    }
    auto task = std::make_shared<Task>();
    task->work = work;
    std::future<bool> done = task->done.get_future();
    {
        std::lock_guard lock(thread->mutex);
        if (thread->closed) return false;
        thread->tasks.push_back(task);
    }
    return done.get();
}

void post_to_device_thread(WGPUDevice device, std::function<void()> work) {
    const auto thread = find(device);
    if (thread && thread->owner != std::this_thread::get_id()) {
        auto task = std::make_shared<Task>();
        task->work = std::move(work);
        std::lock_guard lock(thread->mutex);
        if (!thread->closed) {
            thread->tasks.push_back(std::move(task));
            return;
        }
        work = std::move(task->work);
    }
    work();
}

std::size_t run_forwarded_gpu_work(WGPUDevice device) {
    const auto thread = find(device);
    if (!thread || thread->owner != std::this_thread::get_id()) return 0;
    std::size_t count = 0;
    for (;;) {
        std::shared_ptr<Task> task;
        {
            std::lock_guard lock(thread->mutex);
            if (thread->tasks.empty()) return count;
            task = std::move(thread->tasks.front());
            thread->tasks.pop_front();
        }
        task->work();
        task->done.set_value(true);
        ++count;
    }
}

bool forwards_gpu_work(WGPUDevice device) {
    const auto thread = find(device);
    if (!thread) return false;
    std::lock_guard lock(thread->mutex);
    return !thread->closed;
}

std::size_t waiting_gpu_work(WGPUDevice device) {
    const auto thread = find(device);
    if (!thread) return 0;
    std::lock_guard lock(thread->mutex);
    return thread->tasks.size();
}

void bind_device_to_this_thread(WGPUDevice device, WGPUBackendType backend) {
    std::lock_guard lock(g_registry_mutex);
    // A device of another backend may sit where a let-go one was: nothing of that stays.
    if (backend != WGPUBackendType_OpenGL && backend != WGPUBackendType_OpenGLES) {
        g_registry.erase(device);
        return;
    }
    auto thread = std::make_shared<DeviceThread>();
    thread->owner = std::this_thread::get_id();
    g_registry[device] = std::move(thread);
}

void release_device_thread(WGPUDevice device) {
    const auto thread = find(device);
    if (!thread) return;
    std::deque<std::shared_ptr<Task>> waiting;
    {
        std::lock_guard lock(thread->mutex);
        thread->closed = true;
        waiting.swap(thread->tasks);
    }
    // Waiting callers learn that their work did not run; posted work is dropped, which lets
    // go of what it holds here, on the calling thread, outside the lock (dropping may post).
    for (auto& task : waiting) task->done.set_value(false);
    waiting.clear();
}

}  // namespace quarvelin::gpu
