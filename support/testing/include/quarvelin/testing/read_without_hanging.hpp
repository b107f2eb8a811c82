// Reads a file in a test on another thread, so that a read that blocks (on a FIFO without a
// writer, say) fails the test instead of hanging it. The limit only catches a hang; a FIFO
// left blocking is released by opening it for writing.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <utility>

namespace quarvelin::testing {

// `read()` (which reads `file`) run on another thread; its answer.
template <class Read>
auto read_without_hanging(const std::filesystem::path& file, Read read) {
    auto reading = std::async(std::launch::async, std::move(read));
    if (reading.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
        ADD_FAILURE() << "reading " << file << " blocked";
        const int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    return reading.get();
}

}  // namespace quarvelin::testing
