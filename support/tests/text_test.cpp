/*
 * Checks the text helpers: which code points count as white space, trimming UTF-8 text at both
 * ends, strict UTF-8 decoding and encoding, and lowercasing that touches ASCII letters only.
 */
#include <gtest/gtest.h>

#include "quarvelin/support/text.hpp"

namespace quarvelin {
namespace {

TEST(WhiteSpace, ExactlyTheTwentyFiveCodePoints) {
    // Counts across every code point up to U+10FFFF, so any character wrongly added to or left out
    // of the set changes the total from 25.
    int count = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c)
        if (is_white_space(c)) ++count;
    EXPECT_EQ(count, 25);
    for (char32_t c : {U'\t', U'\r', U' ', U'\u0085', U'\u00a0', U'\u1680', U'\u2000', U'\u200a', U'\u2028', U'\u202f',
                       U'\u205f', U'\u3000'})
        EXPECT_TRUE(is_white_space(c)) << static_cast<unsigned>(c);
    // These are close to white space but must stay outside the set.
    for (char32_t c : {U'\u200b', U'\u180e', U'\ufeff', U'x', U'\u0008'})
        EXPECT_FALSE(is_white_space(c)) << static_cast<unsigned>(c);
}

TEST(Trim, RemovesUnicodeWhiteSpaceAtBothEnds) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"  x ", "x"}, {"\u00a0\u3000a b\u2029", "a b"},   {"\t\n", ""},
        {"", ""},      {"\u200bx\u200b", "\u200bx\u200b"}, {"é ", "é"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(trim(in), out) << in;
}

TEST(Trim, LeavesInvalidBytesAlone) {
    // Trimming stops at a byte that is not valid UTF-8 on either side. The leading space goes, but
    // the trailing 0x80 stays, and so does the space before it.
    const std::string text = std::string(" a\xff ") + "\x80";
    EXPECT_EQ(trim(text), std::string("a\xff \x80"));
}

TEST(Utf8, DecodesAndRejectsMalformedInput) {
    EXPECT_EQ(decode_utf8("é", 0)->code_point, U'é');
    EXPECT_EQ(decode_utf8("€", 0)->length, 3u);
    EXPECT_EQ(decode_utf8("\xF0\x9F\x98\x80", 0)->code_point, 0x1F600u);
    // Each kind of malformed input gives no value: overlong forms, an encoded surrogate, a value
    // past U+10FFFF, cut-off sequences, and stray continuation or lead bytes.
    for (std::string_view bad :
         {"\xC0\x80", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xC3", "\x80", "\xFF", "\xE2\x82"})
        EXPECT_FALSE(decode_utf8(bad, 0).has_value());
    // An offset at the end of the input gives no value and reads nothing past it.
    EXPECT_FALSE(decode_utf8("a", 1).has_value());
    EXPECT_TRUE(is_valid_utf8("héllo €"));
    EXPECT_FALSE(is_valid_utf8("h\xE9llo"));
}

TEST(Utf8, AppendRoundTrips) {
    for (char32_t c : {U'a', U'é', U'€', U'\U0001F600'}) {
        std::string out;
        append_utf8(out, c);
        EXPECT_EQ(decode_utf8(out, 0)->code_point, c);
        EXPECT_EQ(decode_utf8(out, 0)->length, out.size());
    }
    // Only ASCII letters are lowered; the non-ASCII capital is left as it is.
    EXPECT_EQ(ascii_lowercase("/S:Ä"), "/s:Ä");
}

}  // namespace
}  // namespace quarvelin
