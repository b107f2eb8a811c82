/*
 * Tests face kind detection, the FaceSource constructors and read_face_file. The FaceKind and
 * FaceSource tests work on names and in-memory values only. FaceFileTest gives each test a folder
 * of its own and passes every read through testing::read_without_hanging together with the path.
 * The file cases cover special files, sparse files at and one byte past the limit, symbolic links,
 * /proc files whose stated size is 0, and bytes that are not UTF-8, each checked against the exact
 * error sentence.
 */
#include "quarvelin/face_source/face_source.hpp"
#include "quarvelin/testing/read_without_hanging.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <variant>

namespace quarvelin {
namespace {

TEST(FaceKind, TakesTheKindFromTheNameInAnyLetterCase) {
    struct Case {
        const char* name;
        FaceKind::Value kind;
    };
    // ".svg" shows that a bare ending is enough; "dir.json/face.svg" shows that only the final
    // ending counts, not one inside a folder name.
    const Case cases[] = {
        {"CLOCK.SVG", FaceKind::Svg}, {"a.Json", FaceKind::Lottie}, {"x.lottie", FaceKind::Lottie},
        {"anim.swf", FaceKind::Swf},  {".svg", FaceKind::Svg},      {"dir.json/face.svg", FaceKind::Svg},
    };
    for (const Case& c : cases) {
        Result<FaceKind> kind = FaceKind::from_file_name(c.name);
        ASSERT_TRUE(kind) << c.name;
        EXPECT_EQ(*kind, c.kind) << c.name;
    }
}

TEST(FaceKind, RefusesOtherNamesShowingThemAsPassed) {
    // "clock.svgz" and "face.svg " fail because the ending must come last, trailing space
    // included; "" and "svg" lack the dot; the error repeats each name exactly as passed, letter
    // case kept.
    for (const char* name : {"abc", "clock.svgz", "", "Clock.PNG", "svg", "face.svg "}) {
        Result<FaceKind> kind = FaceKind::from_file_name(name);
        ASSERT_FALSE(kind) << name;
        EXPECT_EQ(kind.error(), std::string("Unsupported file format: ") + name + ". Supported: .svg, .swf, .json");
    }
}

TEST(FaceKind, DisplayNames) {
    EXPECT_EQ(FaceKind(FaceKind::Svg).display_name(), "SVG Clock (metadata-driven)");
    EXPECT_EQ(FaceKind(FaceKind::Swf).display_name(), "Flash SWF Animation");
    EXPECT_EQ(FaceKind(FaceKind::Lottie).display_name(), "Lottie JSON Animation");
}

// from_path looks only at the name, so a path that does not exist still gives a source, with the
// path kept unchanged.
TEST(FaceSource, AMissingFileIsFoundOutOnlyWhenRead) {
    Result<FaceSource> source = FaceSource::from_path("/no/such/dir/Face.SVG");
    ASSERT_TRUE(source);
    EXPECT_EQ(source->kind(), FaceKind::Svg);
    const auto* file = std::get_if<FaceSource::File>(&source->variant());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->path, "/no/such/dir/Face.SVG");
}

TEST(FaceSource, RefusesAnUnsupportedPath) {
    Result<FaceSource> source = FaceSource::from_path("face.txt");
    ASSERT_FALSE(source);
    EXPECT_EQ(source.error(), "Unsupported file format: face.txt. Supported: .svg, .swf, .json");
}

TEST(FaceSource, HeldContentAndBytesKeepTheirKind) {
    // With no kind given, from_content takes Svg.
    const FaceSource content = FaceSource::from_content("<svg/>");
    EXPECT_EQ(content.kind(), FaceKind::Svg);
    EXPECT_EQ(std::get<FaceSource::Content>(content.variant()).text, "<svg/>");
    const FaceSource bytes = FaceSource::from_bytes({1, 2, 3}, FaceKind::Lottie);
    EXPECT_EQ(bytes.kind(), FaceKind::Lottie);
    EXPECT_EQ(std::get<FaceSource::Bytes>(bytes.variant()).bytes.size(), 3u);
}

// A folder of its own under the test's temporary folder, removed at the end.
class FaceFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep runs and tests apart; remove_all first clears
        // anything left from an earlier run with the same name.
        dir_ = std::filesystem::path(::testing::TempDir()) /
               ("quarvelin_face_file_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string path(const char* name) const { return (dir_ / name).string(); }

    // A file of `size` bytes that takes no room on disc.
    std::string sparse_file(const char* name, off_t size) const {
        const std::string file = path(name);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
        // Extending the empty file makes it read as `size` zero bytes; EXPECT rather than ASSERT
        // because the helper returns a value.
        EXPECT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
        return file;
    }

    static Result<std::string> read_without_hanging(const std::string& file) {
        return testing::read_without_hanging(file, [file] { return read_face_file(file); });
    }

    std::filesystem::path dir_;
};

TEST_F(FaceFileTest, RefusesWhatIsNotARegularFileOfAFaceSizeWithoutWaiting) {
    const std::string fifo = path("fifo.svg");
    // Opening a FIFO for reading would block until a writer appears, and none ever does.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = path("zero.svg");
    // Through the link the target is a character device without end; the kind of the target is
    // what is refused, not the link.
    std::filesystem::create_symlink("/dev/zero", zero);
    const std::string dir = path("dir.svg");
    std::filesystem::create_directory(dir);
    // 32 << 20 is 33554432, so this file holds 33554433 bytes, the number the expected message
    // shows.
    const std::string large = sparse_file("large.svg", static_cast<off_t>(kMaxFaceFileBytes) + 1);
    // Never created, so opening fails with ENOENT and the message comes from system_error.
    const std::string missing = path("missing.svg");
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {fifo, "not a regular file (" + fifo + ")"},
        {zero, "not a regular file (" + zero + ")"},
        {dir, "not a regular file (" + dir + ")"},
        {large, "the file holds 33554433 bytes, more than the 32 MiB a face may have (" + large + ")"},
        {missing, "No such file or directory (" + missing + ")"},
    };
    for (const auto& c : cases) {
        Result<std::string> text = read_without_hanging(c.path);
        ASSERT_FALSE(text) << c.path;
        EXPECT_EQ(text.error(), c.message);
    }
}

TEST_F(FaceFileTest, ReadsARegularFileWholeUpToTheLimit) {
    const std::string face = path("face.svg");
    const std::string content = "<svg xmlns=\"http://www.w3.org/2000/svg\">\u00e9</svg>";
    // The é is two UTF-8 bytes, so valid non-ASCII text must pass the UTF-8 check.
    std::ofstream(face, std::ios::binary) << content;
    const std::string link = path("link.svg");
    // A link to a regular file is followed and read just like the file.
    std::filesystem::create_symlink(face, link);
    for (const std::string& file : {face, link}) {
        Result<std::string> text = read_without_hanging(file);
        ASSERT_TRUE(text) << text.error();
        EXPECT_EQ(*text, content);
    }

    // Exactly 33554432 zero bytes: the limit itself is allowed, and zero bytes are valid UTF-8.
    const std::string at_limit = sparse_file("at_limit.svg", static_cast<off_t>(kMaxFaceFileBytes));
    Result<std::string> text = read_without_hanging(at_limit);
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(text->size(), kMaxFaceFileBytes);

    // A file of no bytes gives empty text, not an error.
    const std::string empty = sparse_file("empty.svg", 0);
    text = read_without_hanging(empty);
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, "");
}

// A file may hold more than the size it gave when opened (it grew meanwhile); the files of
// /proc do so every time (their size reads 0). Such a file is read to its end, not cut.
TEST_F(FaceFileTest, AFileHoldingMoreThanItsSizeWhenOpenedIsReadToItsEnd) {
    const std::string grown = "/proc/self/status";
    struct stat status {};
    ASSERT_EQ(::stat(grown.c_str(), &status), 0);
    // The test stands on this file stating size 0 while holding text.
    ASSERT_EQ(status.st_size, 0);
    Result<std::string> text = read_without_hanging(grown);
    ASSERT_TRUE(text) << text.error();
    // Both the first line and a later one must be present, so the text was not cut at the stated
    // size.
    EXPECT_TRUE(text->starts_with("Name:")) << *text;
    EXPECT_NE(text->find("\nPid:"), std::string::npos) << *text;
}

TEST_F(FaceFileTest, AFileThatCannotBeReadGivesTheSystemsReason) {
    // Reading this file from its start reaches memory that is not mapped, so the read fails with
    // EIO and the message is strerror's text.
    Result<std::string> text = read_without_hanging("/proc/self/mem");
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), "Input/output error (/proc/self/mem)");
}

TEST_F(FaceFileTest, RefusesTextThatIsNotUtf8) {
    const std::string face = path("latin1.svg");
    // The bytes 0xFF and 0xFE never occur in UTF-8.
    std::ofstream(face, std::ios::binary) << "<svg>\xff\xfe</svg>";
    Result<std::string> text = read_without_hanging(face);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), "the file is not valid UTF-8 text");
}

}  // namespace
}  // namespace quarvelin
