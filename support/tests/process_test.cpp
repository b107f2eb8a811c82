#include "quarvelin/support/process.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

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

}  // namespace
}  // namespace quarvelin
