// Test helper: an Xvfb server of the test's own, on a display number it picks itself.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace quarvelin::testing {

// An Xvfb on a free display number (24-bit screen of the given size), running from the
// moment the constructor returns until this goes. display() is empty when it could not be
// started, and failure() then says why.
class Xvfb {
public:
    explicit Xvfb(std::uint32_t width = 640, std::uint32_t height = 480);
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // ":N", or empty.
    const std::string& display() const { return display_; }
    const std::string& failure() const { return failure_; }

    // Kills the server at once (SIGKILL), as a crash ends it, and waits until it is gone;
    // removes the socket and lock file it leaves behind. False when it was not running.
    bool kill_now();

    // Stops the server (SIGSTOP) as a hung one, which answers nothing, or lets it go on.
    bool freeze(bool frozen);

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string failure_;
};

}  // namespace quarvelin::testing
