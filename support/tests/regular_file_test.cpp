// Whole regular files read with a cap: what is read, what is refused and why, and the
// descriptor that closes itself.
#include "quarvelin/support/regular_file.hpp"
#include "quarvelin/testing/read_without_hanging.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "quarvelin/support/file_descriptor.hpp"

namespace quarvelin {
namespace {

using Kind = FileReadFailure::Kind;

// A folder of its own under the test's temporary folder, removed at the end.
class RegularFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "quarvelin_regular_file_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    std::filesystem::path file_with(const char* name, const std::string& content) const {
        const auto file = dir_ / name;
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }

    // A file of `size` bytes that takes no room on disc.
    std::filesystem::path sparse_file(const char* name, off_t size) const {
        const auto file = dir_ / name;
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
        return file;
    }

    static Result<std::string, FileReadFailure> read_without_hanging(const std::filesystem::path& file,
                                                                     std::size_t max_bytes) {
        return testing::read_without_hanging(file, [=] { return read_regular_file(file, max_bytes); });
    }

    std::filesystem::path dir_;
};

TEST_F(RegularFileTest, ReadsARegularFileWholeUpToTheCap) {
    static constexpr char kBytes[] = "line one\n\0line two\xff";
    const std::string content(kBytes, sizeof kBytes - 1);
    const auto file = file_with("file", content);
    const auto link = dir_ / "link";
    std::filesystem::create_symlink(file, link);
    const struct {
        std::filesystem::path path;
        std::size_t max_bytes;
        std::string expected;
    } cases[] = {
        {file, 1000, content},
        {file, content.size(), content},
        {link, content.size(), content},
        {file_with("empty", ""), 0, ""},
        {sparse_file("sparse", 300000), 300000, std::string(300000, '\0')},
    };
    for (const auto& c : cases) {
        const auto text = read_without_hanging(c.path, c.max_bytes);
        ASSERT_TRUE(text) << c.path;
        EXPECT_EQ(*text, c.expected) << c.path;
    }
}

TEST_F(RegularFileTest, RefusesWhatCannotBeReadWholeWithoutWaiting) {
    const auto fifo = dir_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto folder = dir_ / "folder";
    std::filesystem::create_directory(folder);
    const auto loop = dir_ / "loop";
    std::filesystem::create_symlink(loop, loop);
    struct Case {
        std::filesystem::path path;
        std::size_t max_bytes;
        Kind kind;
        int error;
        std::uintmax_t size;
    };
    std::vector<Case> cases = {
        {fifo, 1000, Kind::NotRegular, 0, 0},
        {folder, 1000, Kind::NotRegular, 0, 0},
        {"/dev/null", 1000, Kind::NotRegular, 0, 0},
        {"/dev/zero", 1000, Kind::NotRegular, 0, 0},
        {sparse_file("large", 1001), 1000, Kind::TooLarge, 0, 1001},
        {file_with("one_over", "x"), 0, Kind::TooLarge, 0, 1},
        {dir_ / "missing", 1000, Kind::Open, ENOENT, 0},
        {loop, 1000, Kind::Open, ELOOP, 0},
        // A regular file whose reads fail: the bytes at address 0 of this process.
        {"/proc/self/mem", 1000, Kind::Read, EIO, 0},
    };
    if (::geteuid() != 0) {  // permissions do not hold back the super-user
        const auto locked = file_with("locked", "secret");
        ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
        cases.push_back({locked, 1000, Kind::Open, EACCES, 0});
    }
    for (const Case& c : cases) {
        const auto text = read_without_hanging(c.path, c.max_bytes);
        ASSERT_FALSE(text) << c.path;
        EXPECT_EQ(text.error().kind, c.kind) << c.path;
        EXPECT_EQ(text.error().error, c.error) << c.path;
        EXPECT_EQ(text.error().size, c.size) << c.path;
    }
}

// The size a file gives when opened is no promise: it may grow before it is read. The files
// of /proc say so every time (their size reads 0, their reads give the text), so they stand
// for a file that grew after it was opened: it is read to its end, and refused as too large
// once it holds more than the cap, never cut at the size it gave.
TEST_F(RegularFileTest, AFileThatGrowsWhileReadIsReadToItsEndAndHeldToTheCap) {
    const std::filesystem::path grown = "/proc/self/status";
    struct stat status {};
    ASSERT_EQ(::stat(grown.c_str(), &status), 0);
    ASSERT_TRUE(S_ISREG(status.st_mode));
    ASSERT_EQ(status.st_size, 0) << "the size when opened says less than the file holds";

    const auto whole = read_without_hanging(grown, 1 << 20);
    ASSERT_TRUE(whole) << static_cast<int>(whole.error().kind);
    EXPECT_TRUE(whole->starts_with("Name:")) << *whole;
    EXPECT_NE(whole->find("\nPid:"), std::string::npos) << *whole;

    for (const std::size_t cap : {std::size_t{0}, std::size_t{16}, whole->size() / 2}) {
        const auto text = read_without_hanging(grown, cap);
        ASSERT_FALSE(text) << cap;
        EXPECT_EQ(text.error().kind, Kind::TooLarge) << cap;
        EXPECT_GT(text.error().size, cap);
    }
}

TEST(FileDescriptorTest, ClosesWhatItHoldsOnceWhenItGoesOrWhenAsked) {
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const auto is_open = [](int fd) { return ::fcntl(fd, F_GETFD) != -1; };
    {
        FileDescriptor reader(pipe_ends[0]);
        FileDescriptor writer(pipe_ends[1]);
        EXPECT_TRUE(reader.is_open());
        EXPECT_EQ(writer.close(), 0);
        EXPECT_FALSE(writer.is_open());
        EXPECT_FALSE(is_open(pipe_ends[1]));
        EXPECT_EQ(writer.close(), 0) << "nothing left to close";

        FileDescriptor moved(std::move(reader));
        EXPECT_FALSE(reader.is_open());
        EXPECT_EQ(moved.get(), pipe_ends[0]);
        EXPECT_TRUE(is_open(pipe_ends[0]));
    }
    EXPECT_FALSE(is_open(pipe_ends[0])) << "closed when its owner went";

    ASSERT_EQ(::pipe(pipe_ends), 0);
    FileDescriptor kept(pipe_ends[0]);
    kept = FileDescriptor(pipe_ends[1]);
    EXPECT_FALSE(is_open(pipe_ends[0])) << "the one replaced is closed";
    EXPECT_EQ(kept.get(), pipe_ends[1]);
    const int released = kept.release();
    EXPECT_FALSE(kept.is_open());
    EXPECT_TRUE(is_open(released));
    ::close(released);
}

}  // namespace
}  // namespace quarvelin
