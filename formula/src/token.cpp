// Tokenizer: characters to lexemes (comments skipped, strings resolved), then lexemes to
// tokens with a look-ahead of two.
#include <algorithm>
#include <charconv>
#include <cstdint>

#include <quarvelin/support/debug.hpp>
#include <quarvelin/support/numbers.hpp>
#include <quarvelin/support/text.hpp>

#include "pelorin/token.hpp"

namespace pelorin {

using quarvelin::fail;

// Gives the source spelling of operator and punctuation kinds. Identifier and literal kinds get an
// empty view.
std::string_view token_operator_text(TokenKind kind) {
    switch (kind) {
        case TokenKind::Plus:
            return "+";
        case TokenKind::Minus:
            return "-";
        case TokenKind::Star:
            return "*";
        case TokenKind::Slash:
            return "/";
        case TokenKind::Percent:
            return "%";
        case TokenKind::Hat:
            return "^";
        case TokenKind::Eq:
            return "==";
        case TokenKind::Neq:
            return "!=";
        case TokenKind::Gt:
            return ">";
        case TokenKind::Lt:
            return "<";
        case TokenKind::Geq:
            return ">=";
        case TokenKind::Leq:
            return "<=";
        case TokenKind::And:
            return "&&";
        case TokenKind::Or:
            return "||";
        case TokenKind::Not:
            return "!";
        case TokenKind::LeftParen:
            return "(";
        case TokenKind::RightParen:
            return ")";
        case TokenKind::Assign:
            return "=";
        case TokenKind::PlusAssign:
            return "+=";
        case TokenKind::MinusAssign:
            return "-=";
        case TokenKind::StarAssign:
            return "*=";
        case TokenKind::SlashAssign:
            return "/=";
        case TokenKind::PercentAssign:
            return "%=";
        case TokenKind::HatAssign:
            return "^=";
        case TokenKind::AndAssign:
            return "&&=";
        case TokenKind::OrAssign:
            return "||=";
        case TokenKind::Comma:
            return ",";
        case TokenKind::Semicolon:
            return ";";
        default:
            return {};
    }
}

bool Token::is_literal() const {
    return kind == TokenKind::Float || kind == TokenKind::Int || kind == TokenKind::Boolean ||
           kind == TokenKind::String;
}

// Identifiers show as written and strings are quoted through debug_text, so a string and an
// identifier with the same text display differently.
std::string Token::display() const {
    switch (kind) {
        case TokenKind::Identifier:
            return text;
        case TokenKind::Float:
            return quarvelin::display_f64(float_value);
        case TokenKind::Int:
            return std::to_string(int_value);
        case TokenKind::Boolean:
            return bool_value ? "true" : "false";
        case TokenKind::String:
            return quarvelin::debug_text(text);
        default:
            return std::string(token_operator_text(kind));
    }
}

namespace {

// A lexeme is small: texts of literals and string literals live in a side list.
struct Lexeme {
    // Whitespace is a lexeme of its own so that it separates literals and keeps operator
    // characters apart: + = stays Plus then Assign rather than PlusAssign.
    enum class Kind : std::uint8_t { Punctuation, StringLiteral, Literal, Char, Whitespace };
    Kind kind;
    char ch = 0;             // Char
    TokenKind token{};       // Punctuation
    // 32 bits suffice because to_lexemes rejects formulas of UINT32_MAX bytes or more, and each
    // text uses up at least one byte of the formula.
    std::uint32_t text = 0;  // StringLiteral and Literal: index into the texts

    static Lexeme whitespace() { return Lexeme{Kind::Whitespace, 0, {}, 0}; }
    static Lexeme single(char c) { return Lexeme{Kind::Char, c, {}, 0}; }
    static Lexeme punctuation(TokenKind kind) { return Lexeme{Kind::Punctuation, 0, kind, 0}; }

    bool is_char(char c) const { return kind == Kind::Char && ch == c; }
};

struct Lexemes {
    std::vector<Lexeme> list;
    std::vector<std::string> texts;

    // The index is taken before the push so that it names the text being added.
    void add_text(Lexeme::Kind kind, std::string text) {
        list.push_back(Lexeme{kind, 0, {}, static_cast<std::uint32_t>(texts.size())});
        texts.push_back(std::move(text));
    }

    // The text form used in messages and by the three-lexeme float rule.
    std::string text_form(const Lexeme& lexeme) const {
        switch (lexeme.kind) {
            case Lexeme::Kind::Punctuation:
                return std::string(token_operator_text(lexeme.token));
            case Lexeme::Kind::StringLiteral:
                return quarvelin::debug_text(texts[lexeme.text]);
            case Lexeme::Kind::Literal:
                return texts[lexeme.text];
            case Lexeme::Kind::Char:
                return std::string(1, lexeme.ch);
            case Lexeme::Kind::Whitespace:
                return " ";
        }
        return {};
    }
};

ExpressionError invalid_utf8() { return ExpressionError::custom("invalid UTF-8 in formula"); }

// Only ASCII characters qualify, which makes the narrowing to char in to_lexemes lossless. The
// slash is left out because it may start a comment, and the dot because it sits inside literals
// such as 1.5.
bool is_operator_char(char32_t c) {
    switch (c) {
        case '+':
        case '-':
        case '*':
        case '%':
        case '^':
        case '=':
        case '!':
        case '>':
        case '<':
        case '&':
        case '|':
            return true;
        default:
            return false;
    }
}

Result<Lexemes, ExpressionError> to_lexemes(std::string_view text) {
    if (text.size() >= UINT32_MAX) return fail(ExpressionError::custom("formula too long"));
    Lexemes lexemes;
    std::size_t pos = 0;
    auto decode = [&](std::size_t at) { return quarvelin::decode_utf8(text, at); };
    while (pos < text.size()) {
        auto decoded = decode(pos);
        if (!decoded) return fail(invalid_utf8());
        const char32_t c = decoded->code_point;
        const std::size_t start = pos;
        // pos moves past the code point before the branches run; start keeps its first byte for
        // the literal case.
        pos += decoded->length;

        if (quarvelin::is_white_space(c)) {
            lexemes.list.push_back(Lexeme::whitespace());
        } else if (c == '(' || c == ')' || c == ',' || c == ';') {
            const TokenKind kind = c == '('   ? TokenKind::LeftParen
                                   : c == ')' ? TokenKind::RightParen
                                   : c == ',' ? TokenKind::Comma
                                              : TokenKind::Semicolon;
            lexemes.list.push_back(Lexeme::punctuation(kind));
        } else if (is_operator_char(c)) {
            lexemes.list.push_back(Lexeme::single(static_cast<char>(c)));
        } else if (c == '"') {
            // The content is rebuilt from the source bytes. A backslash followed by a quote or by
            // another backslash keeps just the second character.
            std::string content;
            bool closed = false;
            while (pos < text.size()) {
                auto inner = decode(pos);
                if (!inner) return fail(invalid_utf8());
                const std::string_view bytes = text.substr(pos, inner->length);
                pos += inner->length;
                if (inner->code_point == '"') {
                    closed = true;
                    break;
                }
                if (inner->code_point != '\\') {
                    content += bytes;
                    continue;
                }
                // A backslash as the last byte fails with BadEscape carrying the backslash alone.
                // Any other escaped character, such as n, fails with the backslash and that
                // character.
                if (pos >= text.size()) return fail(ExpressionError::with_text(ErrorKind::BadEscape, "\\"));
                auto escaped = decode(pos);
                if (!escaped) return fail(invalid_utf8());
                const std::string_view escaped_bytes = text.substr(pos, escaped->length);
                pos += escaped->length;
                if (escaped->code_point != '"' && escaped->code_point != '\\')
                    return fail(ExpressionError::with_text(ErrorKind::BadEscape, "\\" + std::string(escaped_bytes)));
                content += escaped_bytes;
            }
            if (!closed) return fail(ExpressionError::simple(ErrorKind::UnclosedQuote));
            // Stored as StringLiteral, so a literal run that follows starts anew instead of
            // joining it.
            lexemes.add_text(Lexeme::Kind::StringLiteral, std::move(content));
        } else if (c == '/') {
            if (pos < text.size() && text[pos] == '*') {
                // The star of the opening does not count towards the closing "*/".
                const std::size_t close = text.find("*/", pos + 1);
                if (close == std::string_view::npos) return fail(ExpressionError::custom("unmatched inline comment"));
                if (!quarvelin::is_valid_utf8(text.substr(pos, close - pos))) return fail(invalid_utf8());
                pos = close + 2;
            } else if (pos < text.size() && text[pos] == '/') {
                const std::size_t line_end = text.find('\n', pos + 1);
                // A line comment ends after its newline, which is consumed with it and so adds no
                // Whitespace lexeme. Without a newline the comment runs to the end of the formula.
                const std::size_t end = line_end == std::string_view::npos ? text.size() : line_end + 1;
                if (!quarvelin::is_valid_utf8(text.substr(pos, end - pos))) return fail(invalid_utf8());
                pos = end;
            } else {
                lexemes.list.push_back(Lexeme::single('/'));
            }
        } else {
            const std::string_view bytes = text.substr(start, decoded->length);
            // Joins the previous Literal only when it is the very last lexeme. Any whitespace,
            // punctuation, operator or string in between starts a new run.
            if (!lexemes.list.empty() && lexemes.list.back().kind == Lexeme::Kind::Literal)
                lexemes.texts[lexemes.list.back().text] += bytes;
            else
                lexemes.add_text(Lexeme::Kind::Literal, std::string(bytes));
        }
    }
    return lexemes;
}

// Reads digits of one base with no sign; nothing when empty, invalid or beyond Int.
std::optional<Int> read_integer(std::string_view digits, int base) {
    std::uint64_t value = 0;
    const char* end = digits.data() + digits.size();
    // from_chars into an unsigned type accepts neither a sign nor a 0x prefix. It reports an error
    // when there are no digits or when the value overflows 64 bits.
    const auto [stop, error] = std::from_chars(digits.data(), end, value, base);
    // The whole view must be consumed, so 12ab in base 10 is refused. Values above INT64_MAX are
    // refused before the cast.
    if (error != std::errc() || stop != end || value > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<Int>(value);
}

// Only lowercase prefixes after a leading 0 are recognised: 0x1f is 31, 0b101 is 5 and 0o17 is 15.
// Anything else is decimal, so 010 is 10. A prefix with no digits, such as 0x alone, yields
// nothing.
std::optional<Int> read_int_literal(std::string_view text) {
    if (text.size() >= 2 && text[0] == '0') {
        if (text[1] == 'x') return read_integer(text.substr(2), 16);
        if (text[1] == 'b') return read_integer(text.substr(2), 2);
        if (text[1] == 'o') return read_integer(text.substr(2), 8);
    }
    return read_integer(text, 10);
}

// Called for the single operator characters except & and |, plus the slash. The default is left
// for <.
TokenKind alone(char c) {
    switch (c) {
        case '+':
            return TokenKind::Plus;
        case '-':
            return TokenKind::Minus;
        case '*':
            return TokenKind::Star;
        case '/':
            return TokenKind::Slash;
        case '%':
            return TokenKind::Percent;
        case '^':
            return TokenKind::Hat;
        case '=':
            return TokenKind::Assign;
        case '!':
            return TokenKind::Not;
        case '>':
            return TokenKind::Gt;
        default:
            return TokenKind::Lt;
    }
}

// The token of an operator character followed by "=".
TokenKind with_equals(char c) {
    switch (c) {
        case '=':
            return TokenKind::Eq;
        case '!':
            return TokenKind::Neq;
        case '>':
            return TokenKind::Geq;
        case '<':
            return TokenKind::Leq;
        case '+':
            return TokenKind::PlusAssign;
        case '-':
            return TokenKind::MinusAssign;
        case '*':
            return TokenKind::StarAssign;
        case '/':
            return TokenKind::SlashAssign;
        case '%':
            return TokenKind::PercentAssign;
        // The default serves ^. & and | never arrive here because tokenize handles them first.
        default:
            return TokenKind::HatAssign;
    }
}

}  // namespace

Result<std::vector<Token>, ExpressionError> tokenize(std::string_view text, std::size_t max_tokens) {
    auto lexed = to_lexemes(text);
    QV_TRY(lexed);
    const std::vector<Lexeme>& lexemes = lexed->list;
    // Not const: string and identifier texts are moved into the tokens. Each lexeme is consumed
    // once, and a text is moved only at its lexeme's last use, so no text is read after being
    // moved.
    std::vector<std::string>& texts = lexed->texts;

    std::vector<Token> tokens;
    tokens.reserve(std::min(lexemes.size(), max_tokens));
    const std::size_t n = lexemes.size();
    std::size_t i = 0;
    while (i < n) {
        // Every non-whitespace lexeme group yields exactly one token, so the limit fails only when
        // the result would exceed max_tokens. Whitespace after exactly max_tokens tokens is
        // accepted, and with max_tokens 0 any token fails.
        if (tokens.size() == max_tokens && lexemes[i].kind != Lexeme::Kind::Whitespace)
            return fail(ExpressionError::custom("formula too long: more than " + std::to_string(max_tokens) +
                                                " names, numbers, texts and operators"));
        const Lexeme& current = lexemes[i];
        const Lexeme* next = i + 1 < n ? &lexemes[i + 1] : nullptr;
        switch (current.kind) {
            case Lexeme::Kind::Punctuation:
                tokens.push_back(Token::op(current.token));
                i += 1;
                break;
            case Lexeme::Kind::StringLiteral:
                tokens.push_back(Token::string(std::move(texts[current.text])));
                i += 1;
                break;
            case Lexeme::Kind::Whitespace:
                i += 1;
                break;
            case Lexeme::Kind::Char: {
                const char c = current.ch;
                // & and | exist only doubled: && gives And and &&= gives AndAssign. A lone & fails
                // with the next lexeme's text, or with none at the end. In &&& the third & is left
                // alone and fails.
                if (c == '&' || c == '|') {
                    if (next == nullptr)
                        return fail(ExpressionError::incomplete_operator(std::string(1, c), std::nullopt));
                    if (!next->is_char(c))
                        return fail(ExpressionError::incomplete_operator(std::string(1, c), lexed->text_form(*next)));
                    const bool assign = i + 2 < n && lexemes[i + 2].is_char('=');
                    if (c == '&')
                        tokens.push_back(Token::op(assign ? TokenKind::AndAssign : TokenKind::And));
                    else
                        tokens.push_back(Token::op(assign ? TokenKind::OrAssign : TokenKind::Or));
                    i += assign ? 3 : 2;
                } else if (next != nullptr && next->is_char('=')) {
                    tokens.push_back(Token::op(with_equals(c)));
                    i += 2;
                } else {
                    tokens.push_back(Token::op(alone(c)));
                    i += 1;
                }
                break;
            }
            case Lexeme::Kind::Literal: {
                std::string& literal = texts[current.text];
                // The order of attempts decides the kind: 10 becomes Int before parse_f64 sees it,
                // 1.5 becomes Float, and only after those are true and false tried.
                if (auto integer = read_int_literal(literal)) {
                    tokens.push_back(Token::integer(*integer));
                    i += 1;
                } else if (auto number = quarvelin::parse_f64(literal)) {
                    tokens.push_back(Token::floating(*number));
                    i += 1;
                } else if (literal == "true" || literal == "false") {
                    tokens.push_back(Token::boolean(literal == "true"));
                    i += 1;
                } else {
                    // A sign splits a literal, so 1e-5 lexes as 1e, -, 5. If 1e reads as nothing
                    // else, the three texts are joined and tried as one float, consuming three
                    // lexemes. Otherwise the literal becomes an identifier and the sign is
                    // tokenized on its own.
                    std::optional<double> joined;
                    if (i + 2 < n && (next->is_char('+') || next->is_char('-')))
                        joined =
                            quarvelin::parse_f64(literal + lexed->text_form(*next) + lexed->text_form(lexemes[i + 2]));
                    if (joined) {
                        tokens.push_back(Token::floating(*joined));
                        i += 3;
                    } else {
                        tokens.push_back(Token::identifier(std::move(literal)));
                        i += 1;
                    }
                }
                break;
            }
        }
    }
    return tokens;
}

}  // namespace pelorin
