/*
 * Tests how the program picks its run mode from the command line, how it cuts a mode switch down
 * to its key, and how it reads a preview's window handle. select_run_mode is given the arguments
 * and a predicate that answers whether a path exists, so a fixed set of names stands in for the
 * file system. Each table row is checked on its own, and a failing row reports its first argument.
 */
#include "quarvelin/program/run_mode.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace quarvelin {
namespace {

TEST(RunMode, ChosenByTheFirstArgument) {
    // "clock.SVG" is listed with an upper-case ending, so only its existence can make it a face
    // file; "missing.SVG" shows that without the file the ending alone does not count.
    const std::set<std::string> existing = {"clock.SVG", "face.txt", "some/folder"};
    // Only membership in the set counts as existing, so no real files are read.
    const auto exists = [&](const std::string& path) { return existing.contains(path); };
    struct Case {
        std::vector<std::string> arguments;
        RunMode mode;
    };
    // The cases show that unknown switches such as "/a", "/sx" and "--size" fall back to
    // FullScreen. They also show that both an existing path and a name ending in lower-case ".svg"
    // or ".swf" count as a face file, even when the name is only ".svg".
    const Case cases[] = {
        {{}, RunMode::FullScreen},
        {{"/s"}, RunMode::FullScreen},
        {{"-S"}, RunMode::FullScreen},
        {{"/s:123"}, RunMode::FullScreen},
        {{"/a"}, RunMode::FullScreen},
        {{"/sx"}, RunMode::FullScreen},
        {{"--size", "60"}, RunMode::FullScreen},
        {{"/c"}, RunMode::Settings},
        {{"-C"}, RunMode::Settings},
        {{"/c:4711"}, RunMode::Settings},
        {{"/p", "42"}, RunMode::Preview},
        {{"/P:4711"}, RunMode::Preview},
        {{"-p"}, RunMode::Preview},
        {{"clock.SVG"}, RunMode::FaceFile},      // exists
        {{"missing.SVG"}, RunMode::FullScreen},  // no such file, and the test of the ending is exact
        {{"missing.svg"}, RunMode::FaceFile},
        {{"anim.swf"}, RunMode::FaceFile},
        {{"face.txt"}, RunMode::FaceFile},  // exists: refused later, by its name
        {{"some/folder"}, RunMode::FaceFile},
        {{".svg"}, RunMode::FaceFile},
        {{"svg"}, RunMode::FullScreen},
        {{"/s.svg"}, RunMode::FaceFile},  // not two bytes long
    };
    for (const Case& c : cases) {
        EXPECT_EQ(select_run_mode(c.arguments, exists), c.mode)
            << (c.arguments.empty() ? std::string("(none)") : c.arguments[0]);
    }
}

TEST(RunMode, KeyIsCutAtTheFirstColonAndLowerCased) {
    EXPECT_EQ(mode_key("/S:1:2"), "/s");
    EXPECT_EQ(mode_key("/P"), "/p");
    // When the colon comes first, the key is everything before it, which is nothing.
    EXPECT_EQ(mode_key(":x"), "");
    EXPECT_EQ(mode_key("ABC"), "abc");
}

TEST(WindowHandle, ReadsDecimalNumbersOfAtMost29Bits) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> handle;
    };
    // Accepted input is decimal digits with at most one leading "+" and surrounding whitespace.
    // The largest accepted value is 536870911 (0x1FFFFFFF). Hex, signs other than "+", inner
    // spaces and anything past 29 bits give nothing, including values that wrap when narrowed.
    const Case cases[] = {
        {"42", 42},
        {"00042", 42},
        {"+42", 42},
        {"+000123", 123},
        {" 123 ", 123},
        {"\t7\n", 7},
        {"0", 0},
        {"536870911", 0x1FFFFFFF},
        {"536870912", std::nullopt},             // 0x20000000: no X11 window has such an id
        {"4294967297", std::nullopt},            // would reach window 1 once cut to 32 bits
        {"18446744073709551615", std::nullopt},  // 2^64 - 1
        {"18446744073709551616", std::nullopt},  // 2^64
        {"99999999999999999999999", std::nullopt},
        {"4x", std::nullopt},
        {"-42", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"++1", std::nullopt},
        {"1 2", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(read_window_handle(c.text), c.handle) << '"' << c.text << '"';
}

}  // namespace
}  // namespace quarvelin
