/*
 * Tests the logger: the line format, per-module filtering, that a disabled call never evaluates
 * its arguments, colour only when asked, whole lines from many threads, the write that must not
 * wait, and setup from environment variables. configure(filter, style, path) replaces all three
 * settings on each call, and an empty path sends lines to standard error. Fixture tests write to a
 * file of their own, and the cases that read the environment run in child processes.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "quarvelin/support/log.hpp"

namespace quarvelin::log {
namespace {

// Reads the whole file into a string, so a test can search the lines the logger wrote.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A file name of the temporary folder that no other test, in this process or another one
// running beside it, uses: the file is made empty, under a name of its own.
std::string fresh_path(const std::string& stem) {
    // mkstemp needs the six trailing X's, which it replaces in place inside name's buffer; the
    // descriptor is closed at once because the logger opens the file by its name.
    std::string name = ::testing::TempDir() + stem + "_XXXXXX";
    const int fd = mkstemp(name.data());
    EXPECT_GE(fd, 0) << name;
    if (fd >= 0) close(fd);
    return name;
}

class LogTest : public ::testing::Test {
protected:
    std::string path_ = fresh_path("quarvelin_log_test");
    // Sets the logger back to an empty filter, no colour and standard error before the file is
    // removed, so no later test writes into a deleted file.
    void TearDown() override {
        ASSERT_TRUE(configure("", "never", ""));
        std::remove(path_.c_str());
    }
};

TEST_F(LogTest, LineFormat) {
    // 2001-02-03 04:05:06.007 UTC
    const long long millis = 981173106007LL;
    // The level is padded to five characters, so INFO and WARN are followed by two spaces and
    // ERROR and DEBUG by one; the time is UTC, marked with Z, and the last three digits of millis,
    // 007, become the fraction.
    EXPECT_EQ(format_line(Level::Info, "quarvelin_core::view", "Detected format: SVG", millis),
              "[2001-02-03T04:05:06.007Z INFO  quarvelin_core::view] Detected format: SVG");
    // Each newline in the message is followed by four spaces, so continuation lines sit indented
    // under the record.
    EXPECT_EQ(format_line(Level::Error, "quarvelin_windows", "a\nb", millis),
              "[2001-02-03T04:05:06.007Z ERROR quarvelin_windows] a\n    b");
    // Zero millis gives the epoch, and an empty message still keeps the space after the bracket.
    EXPECT_EQ(format_line(Level::Debug, "t", "", 0), "[1970-01-01T00:00:00.000Z DEBUG t] ");
}

TEST_F(LogTest, FilterPerModule) {
    // The filter is a default level followed by module=level pairs; a module rule also covers
    // names nested below it after ::, as svg::raster shows, and off turns off even errors.
    ASSERT_TRUE(configure("info,quarvelin_core::svg=debug,quarvelin_core::renderer=off", "never", path_));
    EXPECT_TRUE(enabled(Level::Info, "quarvelin_windows"));
    EXPECT_FALSE(enabled(Level::Debug, "quarvelin_windows"));
    EXPECT_TRUE(enabled(Level::Debug, "quarvelin_core::svg::raster"));
    EXPECT_FALSE(enabled(Level::Error, "quarvelin_core::renderer::gpu"));
    ASSERT_TRUE(configure("", "never", path_));
    // An empty filter lets only errors through.
    EXPECT_TRUE(enabled(Level::Error, "anything"));
    EXPECT_FALSE(enabled(Level::Warn, "anything"));
}

TEST_F(LogTest, DisabledMessagesAreNeverFormatted) {
    ASSERT_TRUE(configure("error", "never", path_));
    int formatted = 0;
    // touch counts evaluations, so a count still at 0 after the debug call shows that the macro
    // checks the level before any argument is evaluated.
    auto touch = [&] { return ++formatted; };
    QV_DEBUG("quarvelin_core::svg", "value {}", touch());
    EXPECT_EQ(formatted, 0);
    QV_ERROR("quarvelin_core::svg", "value {}", touch());
    EXPECT_EQ(formatted, 1);
    // The error line holds the 1 that the single evaluation returned.
    EXPECT_NE(read_file(path_).find("] value 1\n"), std::string::npos);
}

TEST_F(LogTest, ColoursOnlyWhenAsked) {
    // Style always colours the level even in a file; configuring again with another path moves all
    // output to the second file.
    ASSERT_TRUE(configure("info", "always", path_));
    QV_WARN("x", "careful");
    ASSERT_TRUE(configure("info", "never", path_ + ".2"));
    QV_WARN("x", "careful");
    // Only the level name sits inside the colour codes; its padding follows them.
    EXPECT_NE(read_file(path_).find("\x1b[33mWARN\x1b[0m  x] careful"), std::string::npos);
    EXPECT_EQ(read_file(path_ + ".2").find('\x1b'), std::string::npos);
    std::remove((path_ + ".2").c_str());
}

// Eight threads of 200 lines give 1600; each line must begin with [ and hold a whole record, which
// fails if two threads' writes interleave within a line.
TEST_F(LogTest, ManyThreadsWriteWholeLines) {
    ASSERT_TRUE(configure("info", "never", path_));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) QV_INFO("quarvelin_core::test", "thread {} line {}", t, i);
        });
    for (auto& thread : threads) thread.join();
    std::istringstream lines(read_file(path_));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        EXPECT_EQ(line.rfind("[", 0), 0u);
        EXPECT_NE(line.find("INFO  quarvelin_core::test] thread "), std::string::npos) << line;
    }
    EXPECT_EQ(count, 1600);
}

}  // namespace
}  // namespace quarvelin::log

namespace quarvelin::log {
namespace {

// The environment is read once per process, so each case runs in a child process.
// A line that must not wait: written to a file, and to a pipe with room, but not to a full
// pipe, where it returns at once instead. The child reports through its exit code, since its
// standard error is the pipe.
TEST(LogWithoutWaiting, WritesOnlyWhereTheLineCannotWait) {
    // The pipe's write end becomes standard error, and the empty path sends the log there. The
    // second loop adds single bytes until none fit, and blocking mode is restored before
    // write_if_free, so only the logger's own check keeps it from waiting. Exit codes 10 to 14
    // name the step that failed.
    EXPECT_EXIT(
        {
            alarm(120);  // a hang guard only: a write that waits ends the child by SIGALRM
            int ends[2];
            if (pipe(ends) != 0 || dup2(ends[1], STDERR_FILENO) < 0) std::_Exit(10);
            if (!configure("info", "never", "")) std::_Exit(9);
            // Full: a non-blocking writer fills it to the last byte.
            fcntl(ends[1], F_SETFL, O_NONBLOCK);
            const std::vector<char> block(4096, 'x');
            while (::write(ends[1], block.data(), block.size()) > 0) {
            }
            while (::write(ends[1], block.data(), 1) > 0) {
            }
            fcntl(ends[1], F_SETFL, 0);
            if (write_if_free(Level::Info, "quarvelin_test", "into a full pipe")) std::_Exit(11);
            if (write_if_free(Level::Debug, "quarvelin_test", "below the filter")) std::_Exit(12);
            // Emptied: the line goes in.
            fcntl(ends[0], F_SETFL, O_NONBLOCK);
            std::vector<char> drained(1 << 16);
            while (::read(ends[0], drained.data(), drained.size()) > 0) {
            }
            if (!write_if_free(Level::Info, "quarvelin_test", "into an empty pipe")) std::_Exit(13);
            const ssize_t got = ::read(ends[0], drained.data(), drained.size());
            if (got <= 0 || std::string(drained.data(), static_cast<std::size_t>(got))
                                    .find("INFO  quarvelin_test] into an empty pipe\n") == std::string::npos)
                std::_Exit(14);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(LogTest, ALineThatMustNotWaitGoesToTheFile) {
    ASSERT_TRUE(configure("info", "never", path_));
    // write_if_free returns true when it wrote the line, and false when the level is filtered out,
    // in which case nothing reaches the file.
    EXPECT_TRUE(write_if_free(Level::Info, "quarvelin_test", "into the file"));
    EXPECT_FALSE(write_if_free(Level::Debug, "quarvelin_test", "below the filter"));
    const std::string text = read_file(path_);
    EXPECT_NE(text.find("INFO  quarvelin_test] into the file\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("below the filter"), std::string::npos) << text;
}

// With QUARVELIN_LOG unset only errors pass, and the open failure is reported on standard error,
// which then takes the log; the $ in the pattern shows the info line wrote nothing after the
// error.
TEST(LogFromEnvironment, UnopenableFileKeepsTheLogOnStandardError) {
    EXPECT_EXIT(
        {
            setenv("QUARVELIN_LOG_FILE", "/nonexistent-folder/q.log", 1);
            unsetenv("QUARVELIN_LOG");
            init_from_env();
            QV_ERROR("quarvelin_windows", "still here");
            QV_INFO("quarvelin_windows", "filtered out");
            std::exit(enabled(Level::Info, "quarvelin_windows") ? 1 : 0);
        },
        ::testing::ExitedWithCode(0),
        "Cannot open log file /nonexistent-folder/q.log: No such file or directory\n"
        "\\[[-0-9T:.]+Z ERROR quarvelin_windows\\] still here\n$");
}

TEST(LogFromEnvironment, FilterStyleAndFileComeFromTheVariables) {
    const std::string path = fresh_path("quarvelin_env_test");
    // The name from fresh_path is removed so that the logger has to create the file itself.
    std::remove(path.c_str());  // the logger creates it
    EXPECT_EXIT(
        {
            setenv("QUARVELIN_LOG_FILE", path.c_str(), 1);
            setenv("QUARVELIN_LOG", "warn,quarvelin_core::svg=debug", 1);
            setenv("QUARVELIN_LOG_STYLE", "never", 1);
            init_from_env();
            QV_DEBUG("quarvelin_core::svg::raster", "kept");
            QV_INFO("quarvelin_core::view", "dropped");
            QV_WARN("quarvelin_core::view", "two\nlines");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // Read in the parent after the child has exited: the svg=debug rule covers svg::raster, info
    // falls below the warn default, and the two-line warning keeps its indented second line.
    const std::string text = read_file(path);
    EXPECT_NE(text.find("DEBUG quarvelin_core::svg::raster] kept\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("dropped"), std::string::npos) << text;
    EXPECT_NE(text.find("WARN  quarvelin_core::view] two\n    lines\n"), std::string::npos) << text;
    std::remove(path.c_str());
}

}  // namespace
}  // namespace quarvelin::log
