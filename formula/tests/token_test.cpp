/*
 * Checks tokenize through tokens_text: which texts become which tokens, how numbers, strings,
 * comments and whitespace are read, and which errors come out with which messages. Each row pairs
 * a formula with its expected text, and failures appear as "! " plus the message.
 */
#include <gtest/gtest.h>

#include <pelorin/token.hpp>

#include "helpers.hpp"

namespace pelorin {
namespace {

using test::FormulaCase;
using test::tokens_text;

TEST(Tokenize, TokenLists) {
    const FormulaCase cases[] = {
        {"", ""},
        {"1 + 2*x", "I(1) + I(2) * id(x)"},
        {"+ - * / % ^ == != > < >= <= && || ! ( ) = , ;", "+ - * / % ^ == != > < >= <= && || ! ( ) = , ;"},
        {"a+=1 b-=1 c*=1 d/=1 e%=1 f^=1 g&&=1 h||=1",
         "id(a) += I(1) id(b) -= I(1) id(c) *= I(1) id(d) /= I(1) id(e) %= I(1) id(f) ^= I(1) "
         "id(g) &&= I(1) id(h) ||= I(1)"},
        {"a &&= b", "id(a) &&= id(b)"},
        {"= =", "= ="},
        {"== =", "== ="},
        {"1e-3", "F(0.001)"},
        {"2.5E+4", "F(25000)"},
        {"1e - 3", "id(1e) - I(3)"},
        {"1e+x 5.e-3 2e+", "id(1e) + id(x) F(0.005) id(2e) +"},
        {"0x1p3 1_000 +5 -5", "id(0x1p3) id(1_000) + I(5) - I(5)"},
        {"e-3", "id(e) - I(3)"},
        {"inf-3", "F(inf) - I(3)"},
        {"0x1F 0b101 0o17 007", "I(31) I(5) I(15) I(7)"},
        {"0x 0b2 0X1F", "id(0x) id(0b2) id(0X1F)"},
        {"9223372036854775807", "I(9223372036854775807)"},
        {"9223372036854775808", "F(9223372036854776000)"},
        {"0x7fffffffffffffff 0x8000000000000000", "I(9223372036854775807) id(0x8000000000000000)"},
        {".5 5.", "F(0.5) F(5)"},
        {"1e400 1e-400", "F(inf) F(0)"},
        {"nan NaN Infinity", "F(NaN) F(NaN) F(inf)"},
        {"true false True", "B(true) B(false) id(True)"},
        {"\"a\\\"b\\\\c\"", "\"a\\\"b\\\\c\""},
        {"\"line\nbreak\"", "\"line\\nbreak\""},
        {"\"\"", "\"\""},
        {"a/**/b", "id(ab)"},
        {"a /**/ b", "id(a) id(b)"},
        {"a/*/*/b", "id(ab)"},
        {"a /*/ b */ c", "id(a) id(c)"},
        {"x // note\n+1", "id(x) + I(1)"},
        {"1//2", "I(1)"},
        {"4/2", "I(4) / I(2)"},
        {"1/", "I(1) /"},
        {"math::sin $x #ff0000 π", "id(math::sin) id($x) id(#ff0000) id(π)"},
        {"a\u00A0b\u3000c\td\re\u0085f\u2028g", "id(a) id(b) id(c) id(d) id(e) id(f) id(g)"},
        {"a\u200Bb\uFEFF", "id(a\u200Bb\uFEFF)"},  // not White_Space: ordinary characters
        {"f(a, b); c", "id(f) ( id(a) , id(b) ) ; id(c)"},
        {"1.5.5 [x] {y} 'q'", "id(1.5.5) id([x]) id({y}) id('q')"},
    };
    // The formula is streamed with each failure so a failing row can be found.
    for (const auto& c : cases) EXPECT_EQ(tokens_text(c.formula), c.expected) << c.formula;
}

// & and | are valid only as part of && and || and their assignment forms. The message quotes what
// follows them: one character, or a whole string token as in 'a &"s"'.
TEST(Tokenize, Failures) {
    const FormulaCase cases[] = {
        {"a&b", "! Found a partial token '&' that should not be followed by 'b'."},
        {"a|-", "! Found a partial token '|' that should not be followed by '-'."},
        {"a&", "! Found a partial token '&' that should be followed by another partial token."},
        {"a & & b", "! Found a partial token '&' that should not be followed by ' '."},
        {"a &( b", "! Found a partial token '&' that should not be followed by '('."},
        {"a &\"s\"", "! Found a partial token '&' that should not be followed by '\"s\"'."},
        {"\"abc", "! Found an unmatched double quote '\"'"},
        {"\"", "! Found an unmatched double quote '\"'"},
        {"\"a\\nb\"", "! Illegal escape sequence: \\n"},
        {"\"a\\é\"", "! Illegal escape sequence: \\é"},
        {"\"a\\", "! Illegal escape sequence: \\"},
        {"1 /* open", "! Error: unmatched inline comment"},
        {"/*/", "! Error: unmatched inline comment"},
        // An error of the first stage wins over one of the second, wherever each lies.
        {"a & b \"open", "! Found an unmatched double quote '\"'"},
    };
    for (const auto& c : cases) EXPECT_EQ(tokens_text(c.formula), c.expected) << c.formula;
}

// Bad bytes sit in an identifier, alone, in a string, in a line comment, in a block comment and
// after an operator. Each place must give the same error instead of tokens.
TEST(Tokenize, InvalidUtf8FailsCleanly) {
    const std::string inputs[] = {
        std::string("a\xff"),
        std::string("\xc3"),
        std::string("\"\xe2\x82\""),
        std::string("x // \xc0\xaf\n"),
        std::string("/* \xed\xa0\x80 */"),
        std::string("1 + \x80"),
    };
    for (const auto& input : inputs) EXPECT_EQ(tokens_text(input), "! Error: invalid UTF-8 in formula");
}

// Tokens built directly: floats print in plain decimal even at 1e21, and strings print quoted with
// quote, backslash and tab escaped again.
TEST(Tokenize, DisplayForms) {
    EXPECT_EQ(Token::floating(1e21).display(), "1000000000000000000000");
    EXPECT_EQ(Token::floating(0.25).display(), "0.25");
    EXPECT_EQ(Token::integer(-3).display(), "-3");
    EXPECT_EQ(Token::string("q\"\\\t").display(), "\"q\\\"\\\\\\t\"");
    EXPECT_EQ(Token::identifier("__hour").display(), "__hour");
    EXPECT_EQ(Token::op(TokenKind::OrAssign).display(), "||=");
}

}  // namespace
}  // namespace pelorin
