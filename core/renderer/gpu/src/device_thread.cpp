#include "quarvelin/renderer/gpu/device_thread.hpp"

#include <exception>
#include <future>

#include "quarvelin/support/contract.hpp"
#include "quarvelin/support/log.hpp"

namespace quarvelin::gpu {
namespace {

constexpr const char* kTarget = "quarvelin_core::renderer::gpu";

}  // namespace

struct DeviceThread::Task {
    std::function<void()> work;
    std::chrono::steady_clock::time_point handed_over;
    bool waited = false;      // by run(), which takes the outcome from `done`
    std::promise<bool> done;  // true once run (or the work's exception), false when dropped
};

std::shared_ptr<DeviceThread> DeviceThread::create(WGPUBackendType backend) {
    const bool forwards = backend == WGPUBackendType_OpenGL || backend == WGPUBackendType_OpenGLES;
    return std::shared_ptr<DeviceThread>(new DeviceThread(std::this_thread::get_id(), forwards));
}

DeviceThread::DeviceThread(std::thread::id owner, bool forwards) : owner_(owner), forwards_(forwards) {}

// Whatever still waits is dropped with the last holder; nobody can be waiting in run() then.
DeviceThread::~DeviceThread() = default;

bool DeviceThread::hand_over(std::shared_ptr<Task> task) {
    std::shared_ptr<const std::function<void()>> waker;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        task->handed_over = std::chrono::steady_clock::now();
        tasks_.push_back(std::move(task));
        waker = waker_;
    }
    if (waker && *waker) (*waker)();
    return true;
}

bool DeviceThread::run(const std::function<void()>& work) {
    if (!forwards_ || owner_ == std::this_thread::get_id()) {
        work();
        return true;
    }
    auto task = std::make_shared<Task>();
    task->work = work;
    task->waited = true;
    std::future<bool> done = task->done.get_future();
    if (!hand_over(std::move(task))) return false;
    return done.get();
}

void DeviceThread::post(std::function<void()> work) {
    if (forwards_ && owner_ != std::this_thread::get_id()) {
        auto task = std::make_shared<Task>();
        task->work = std::move(work);
        if (hand_over(task)) return;
        work = std::move(task->work);
    }
    work();
}

std::size_t DeviceThread::pump() {
    if (!QV_CHECK(owner_ == std::this_thread::get_id(), kTarget,
                  "Forwarded GPU work pumped from a thread other than the device's: nothing ran")) {
        return 0;
    }
    std::size_t count = 0;
    for (;;) {
        std::shared_ptr<Task> task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) return count;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // An exception of the work goes back to the thread that waits for it (run() rethrows
        // it there); one of posted work has nobody to go to and is logged.
        try {
            task->work();
            task->done.set_value(true);
        } catch (const std::exception& error) {
            if (task->waited) {
                task->done.set_exception(std::current_exception());
            } else {
                QV_ERROR(kTarget, "Forwarded GPU work failed: {}", error.what());
            }
        } catch (...) {
            if (task->waited) {
                task->done.set_exception(std::current_exception());
            } else {
                QV_ERROR(kTarget, "Forwarded GPU work failed with an unknown exception");
            }
        }
        ++count;
    }
}

void DeviceThread::set_waker(std::function<void()> waker) {
    auto shared = waker ? std::make_shared<const std::function<void()>>(std::move(waker)) : nullptr;
    std::lock_guard lock(mutex_);
    waker_ = std::move(shared);
}

bool DeviceThread::forwards() const {
    if (!forwards_) return false;
    std::lock_guard lock(mutex_);
    return !closed_;
}

std::size_t DeviceThread::waiting() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

std::chrono::steady_clock::duration DeviceThread::longest_wait() const {
    std::lock_guard lock(mutex_);
    if (tasks_.empty()) return {};
    return std::chrono::steady_clock::now() - tasks_.front()->handed_over;
}

void DeviceThread::close() {
    std::deque<std::shared_ptr<Task>> waiting;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        waiting.swap(tasks_);
    }
    // Waiting callers learn that their work did not run; posted work is dropped, which lets
    // go of what it holds here, outside the lock (dropping may post).
    for (auto& task : waiting) task->done.set_value(false);
    waiting.clear();
}

}  // namespace quarvelin::gpu
