// Test helper: counts the heap allocations of the whole program and the bytes they hold, by
// replacing the global operator new and delete (every form but the aligned ones) with ones
// that count and then call malloc and free. Include it in exactly one source file of a test
// program, and only in programs of their own: every allocation of the program is counted.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace quarvelin::testing {

inline std::atomic<long long> g_allocations{0};
inline std::atomic<long long> g_live_bytes{0};
inline std::atomic<long long> g_peak_bytes{0};

// What the program has allocated since the counter was made: how many times, how many bytes
// it still holds of it (negative when it let go of more than it took), and the most it held
// at any moment. One counter at a time measures the peak.
class AllocationCounter {
public:
    AllocationCounter() : allocations_(g_allocations.load()), live_bytes_(g_live_bytes.load()) {
        g_peak_bytes.store(live_bytes_);
    }
    long long allocations() const { return g_allocations.load() - allocations_; }
    long long live_bytes() const { return g_live_bytes.load() - live_bytes_; }
    long long peak_bytes() const { return g_peak_bytes.load() - live_bytes_; }

private:
    long long allocations_;
    long long live_bytes_;
};

inline void* counted_allocation(std::size_t size) noexcept {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr) {
        g_allocations.fetch_add(1, std::memory_order_relaxed);
        const auto size_held = static_cast<long long>(malloc_usable_size(block));
        const long long live = g_live_bytes.fetch_add(size_held, std::memory_order_relaxed) + size_held;
        long long peak = g_peak_bytes.load(std::memory_order_relaxed);
        while (live > peak && !g_peak_bytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
        }
    }
    return block;
}

inline void counted_release(void* block) noexcept {
    if (block == nullptr) return;
    g_live_bytes.fetch_sub(static_cast<long long>(malloc_usable_size(block)), std::memory_order_relaxed);
    std::free(block);
}

}  // namespace quarvelin::testing

void* operator new(std::size_t size) {
    if (void* block = quarvelin::testing::counted_allocation(size)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* block = quarvelin::testing::counted_allocation(size)) return block;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return quarvelin::testing::counted_allocation(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return quarvelin::testing::counted_allocation(size);
}
void operator delete(void* block) noexcept { quarvelin::testing::counted_release(block); }
void operator delete[](void* block) noexcept { quarvelin::testing::counted_release(block); }
void operator delete(void* block, std::size_t) noexcept { quarvelin::testing::counted_release(block); }
void operator delete[](void* block, std::size_t) noexcept { quarvelin::testing::counted_release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { quarvelin::testing::counted_release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { quarvelin::testing::counted_release(block); }
