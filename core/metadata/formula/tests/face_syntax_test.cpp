#include "quarvelin/metadata/formula/face_syntax.hpp"

#include <gtest/gtest.h>

namespace quarvelin {
namespace {

TEST(FaceSyntax, Rewrites) {
    const std::pair<const char*, const char*> cases[] = {
        {"$hour * 30 + $minute / 2", "__hour * 30 + __minute / 2"},
        {"$second ge 30 and not $flag", "__second  >=  30  &&   !  __flag"},
        {"a or b", "a  ||  b"},
        {"1 lt 2 le 3 gt 4", "1  <  2  <=  3  >  4"},
        {"1and 2", "1 &&  2"},  // a word may follow a digit
        {"2lt3", "2lt3"},       // lt3 is one word
        {"not_x", "not_x"},
        {"math::sin(1)", "math::sin(1)"},
        {"AND", "AND"},
        {"$x:y_1", "__x:y_1"},
        {"$", "__"},
        {"$$a", "____a"},
        {"$hour/2", "__hour/2"},
        {"#FF8000", "\"#ff8000\""},
        {"mix(#ff0000,#0000FF, 0.5)", "mix(\"#ff0000\",\"#0000ff\", 0.5)"},
        {"#fff", "#fff"},
        {"#ff8000ff", "#ff8000ff"},
        {"#gg0000", "#gg0000"},
        {"#", "#"},
        {"\"and $x #ff0000\"", "\"and $x #ff0000\""},         // strings are not rewritten
        {"\"a\\\"and\" and b", "\"a\\\"and\"  &&  b"},        // an escaped quote stays inside
        {"\"a\\\\\" and b", "\"a\\\\\"  &&  b"},              // an escaped backslash does not
        {"\"open and", "\"open and"},                         // the engine reports the quote
        {"\xCF\x80 and \xC3\xA9", "\xCF\x80  &&  \xC3\xA9"},  // other characters are copied
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(rewrite_face_syntax(input), expected) << input;
}

TEST(FaceSyntax, CommentsAreCopiedUnchanged) {
    const std::pair<const char*, const char*> cases[] = {
        // A quote inside a comment neither opens a string nor stops the rewriting after it.
        {"1 // it's \"quoted\n+ $x and $y", "1 // it's \"quoted\n+ __x  &&  __y"},
        {"/* say \" */ $flag and true", "/* say \" */ __flag  &&  true"},
        {"$a /* $b and #ff0000 */ or $c", "__a /* $b and #ff0000 */  ||  __c"},
        // The star of the opening does not close the comment.
        {"/*/ \" */ $x", "/*/ \" */ __x"},
        {"/**/$x", "/**/__x"},
        {"1 // last line $x", "1 // last line $x"},
        {"1 /* open $x", "1 /* open $x"},
        // Comment markers inside a string are part of the string.
        {"\"//\" + $x", "\"//\" + __x"},
        {"\"/*\" + $x /* */", "\"/*\" + __x /* */"},
        // A single slash is division.
        {"$a / $b", "__a / __b"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(rewrite_face_syntax(input), expected) << input;
}

}  // namespace
}  // namespace quarvelin
