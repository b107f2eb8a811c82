// The request to stop one preparation: a truth value shared by the event-loop thread, which
// sets it, and the preparation's worker, which reads it before each of its steps. Copies
// share the same flag. Setting it never waits for the worker.
#pragma once

#include <atomic>
#include <memory>

namespace quarvelin {

class CancelFlag {
public:
    CancelFlag() : cell_(std::make_shared<std::atomic<bool>>(false)) {}
    // Copied, never emptied: a "moved" flag still shares the same cell.
    CancelFlag(const CancelFlag&) = default;
    CancelFlag& operator=(const CancelFlag&) = default;

    // A plain atomic store: nothing but the flag itself is ordered by it.
    void set() const noexcept { cell_->store(true, std::memory_order_relaxed); }
    bool is_set() const noexcept { return cell_->load(std::memory_order_relaxed); }

private:
    std::shared_ptr<std::atomic<bool>> cell_;
};

}  // namespace quarvelin
