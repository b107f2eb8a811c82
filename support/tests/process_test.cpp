#include "quarvelin/support/process.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quarvelin {
namespace {

FILE* g_out = nullptr;

std::string temp_path() {
    std::string name = ::testing::TempDir() + "end_process_XXXXXX";
    const int fd = mkstemp(name.data());
    EXPECT_GE(fd, 0) << name;
    if (fd >= 0) close(fd);
    return name;
}

// Text still in a stream's buffer reaches its file; no exit-time handler runs (the one here
// would add a line to that file); the code is the process's exit code.
TEST(EndProcess, FlushesTheStreamsAndEndsWithTheCodeWithoutExitTimeHandlers) {
    const std::string path = temp_path();
    EXPECT_EXIT(
        {
            g_out = std::fopen(path.c_str(), "w");
            if (g_out == nullptr) std::_Exit(99);
            std::setvbuf(g_out, nullptr, _IOFBF, 1 << 16);
            std::atexit([] { std::fputs("an exit-time handler ran\n", g_out); });
            std::fputs("buffered line\n", g_out);
            end_process(7);
        },
        ::testing::ExitedWithCode(7), "");
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "buffered line\n");
    std::remove(path.c_str());
}

// An end that cannot wait: another thread holds standard error (as one stuck in a write to a
// pipe that nobody reads would), and the process still ends at once with the code, in a
// sanitizer's build too. The wait only catches a process that never ends.
TEST(EndProcess, NowEndsWhileAnotherThreadHoldsTheStandardStreams) {
    EXPECT_EXIT(
        {
            std::thread([] {
                flockfile(stderr);
                for (;;) pause();
            }).detach();
            // Until the other thread holds it.
            while (ftrylockfile(stderr) == 0) {
                funlockfile(stderr);
                std::this_thread::yield();
            }
            end_process_now(5);
        },
        ::testing::ExitedWithCode(5), "");
}

using Identity = std::pair<dev_t, ino_t>;

// The device and inode a descriptor refers to; none when it is closed.
std::optional<Identity> identity(int descriptor) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0) return std::nullopt;
    return Identity{status.st_dev, status.st_ino};
}

// Closes the descriptors, opens the missing ones and ends with 0 when each closed one is on
// /dev/null and the others are what they were, else with a code that says which is not.
[[noreturn]] void close_and_reopen(const std::vector<int>& closed) {
    const auto dev_null = identity(open("/dev/null", O_RDONLY));
    std::optional<Identity> before[3];
    for (int descriptor = 0; descriptor <= 2; ++descriptor) before[descriptor] = identity(descriptor);
    for (int descriptor : closed) close(descriptor);
    if (!open_missing_standard_streams()) std::_Exit(10);
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        const bool was_closed = std::find(closed.begin(), closed.end(), descriptor) != closed.end();
        const auto now = identity(descriptor);
        if (!now) std::_Exit(20 + descriptor);
        if (*now != (was_closed ? *dev_null : *before[descriptor])) std::_Exit(30 + descriptor);
    }
    std::_Exit(0);
}

// Each closed standard descriptor comes back open on /dev/null; the open ones are left as they
// were. The child reports through its exit code: its standard error may be closed.
TEST(StandardStreams, TheClosedOnesAreOpenedOnDevNullAndTheOthersAreLeftAlone) {
    const std::vector<std::vector<int>> cases = {{0}, {1}, {2}, {1, 2}, {0, 2}, {0, 1, 2}};
    for (const std::vector<int>& closed : cases) {
        std::string label;
        for (int descriptor : closed) label += std::to_string(descriptor) + " ";
        EXPECT_EXIT(close_and_reopen(closed), ::testing::ExitedWithCode(0), "") << "closed: " << label;
    }
}

}  // namespace
}  // namespace quarvelin
