/*
 * Rewrites face formula syntax into engine syntax in one left-to-right pass. "$name" becomes
 * "__name", the words and, or, not, lt, le, gt and ge become operators, and a seven-character
 * "#rrggbb" colour becomes quoted, formatted colour text. Rewriter keeps a position and an
 * inside-string flag. String literals and comments are copied unchanged, so their contents are
 * never rewritten.
 */
#include "quarvelin/metadata/formula/face_syntax.hpp"

#include <array>
#include <utility>

#include "quarvelin/color/color.hpp"

namespace quarvelin {
namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
// ':' counts as an identifier character, so "$a:b" becomes the single name "__a:b".
bool is_identifier_char(char c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == '_' || c == ':'; }

// Matched case-sensitively against a whole identifier run only, so "AND" and "andx" stay names.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kOperatorWords = {{
    {"and", "&&"},
    {"or", "||"},
    {"not", "!"},
    {"lt", "<"},
    {"le", "<="},
    {"gt", ">"},
    {"ge", ">="},
}};

// The longest run of identifier characters starting at `pos`.
std::string_view read_identifier(std::string_view text, std::size_t pos) {
    std::size_t end = pos;
    while (end < text.size() && is_identifier_char(text[end])) ++end;
    return text.substr(pos, end - pos);
}

class Rewriter {
public:
    // The spare bytes leave room for growth: operator words gain spaces, colours gain quotes, and
    // each "$" becomes two underscores.
    explicit Rewriter(std::string_view text) : text_(text) { out_.reserve(text.size() + 16); }

    std::string run() {
        while (pos_ < text_.size()) {
            if (in_string_) {
                string_char();
            } else {
                code_char();
            }
        }
        return std::move(out_);
    }

private:
    void string_char() {
        const char c = text_[pos_++];
        out_ += c;
        // A backslash also copies the character after it, so an escaped quote does not end the
        // string. A backslash at the very end is copied alone.
        if (c == '\\') {
            if (pos_ < text_.size()) out_ += text_[pos_++];
        } else if (c == '"') {
            in_string_ = false;
        }
    }

    void code_char() {
        const char c = text_[pos_];
        // At the last character, next is '\0', which matches neither '/' nor '*'.
        const char next = pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0';
        if (c == '"') {
            out_ += c;
            ++pos_;
            in_string_ = true;
        } else if (c == '/' && next == '/') {
            line_comment();
        } else if (c == '/' && next == '*') {
            block_comment();
        } else if (c == '$') {
            // A lone "$" reads an empty run and becomes "__", which evaluation later reports as
            // "unknown variable $".
            const std::string_view run = read_identifier(text_, pos_ + 1);
            out_ += "__";
            out_ += run;
            pos_ += 1 + run.size();
        } else if (is_ascii_letter(c)) {
            // The whole run of letters, digits, underscores and colons is read, so "hour12" stays
            // one identifier.
            word();
        } else if (c == '#') {
            colour();
        } else {
            out_ += c;
            ++pos_;
        }
    }

    // Comments are copied as they stand: a quote or a "$" inside one is not code.
    void line_comment() {
        const std::size_t end = text_.find('\n', pos_ + 2);
        const std::size_t stop = end == std::string_view::npos ? text_.size() : end + 1;
        out_ += text_.substr(pos_, stop - pos_);
        pos_ = stop;
    }

    void block_comment() {
        // The star of the opening never closes the comment ("/*/" is still open).
        const std::size_t end = text_.find("*/", pos_ + 2);
        const std::size_t stop = end == std::string_view::npos ? text_.size() : end + 2;
        out_ += text_.substr(pos_, stop - pos_);
        pos_ = stop;
    }

    void word() {
        const std::string_view run = read_identifier(text_, pos_);
        pos_ += run.size();
        for (const auto& [word, op] : kOperatorWords) {
            if (run == word) {
                // The spaces keep the operator apart from its neighbours: "$second ge 30" becomes
                // "__second  >=  30", and "1and 2" becomes "1 &&  2".
                out_ += ' ';
                out_ += op;
                out_ += ' ';
                return;
            }
        }
        out_ += run;
    }

    void colour() {
        std::size_t end = pos_ + 1;
        while (end < text_.size() && (is_ascii_letter(text_[end]) || is_ascii_digit(text_[end]))) ++end;
        const std::string_view run = text_.substr(pos_, end - pos_);  // with its "#"
        pos_ = end;
        // Only "#" followed by exactly six letters or digits that parse_color accepts is
        // converted. "#fff", "#ff8000ff" and "#12345z" are copied as they stand and later fail as
        // unknown names.
        if (run.size() == 7) {
            if (const auto color = parse_color(run)) {
                out_ += '"';
                out_ += format_color(*color);
                out_ += '"';
                return;
            }
        }
        out_ += run;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    bool in_string_ = false;
    std::string out_;
};

}  // namespace

std::string rewrite_face_syntax(std::string_view formula) { return Rewriter(formula).run(); }

}  // namespace quarvelin
