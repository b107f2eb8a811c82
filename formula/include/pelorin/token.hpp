// The tokenizer: formula text to a list of tokens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pelorin/error.hpp"
#include "pelorin/value.hpp"

namespace pelorin {

enum class TokenKind : std::uint8_t {
    Plus,           // +
    Minus,          // -
    Star,           // *
    Slash,          // /
    Percent,        // %
    Hat,            // ^
    Eq,             // ==
    Neq,            // !=
    Gt,             // >
    Lt,             // <
    Geq,            // >=
    Leq,            // <=
    And,            // &&
    Or,             // ||
    Not,            // !
    LeftParen,      // (
    RightParen,     // )
    Assign,         // =
    PlusAssign,     // +=
    MinusAssign,    // -=
    StarAssign,     // *=
    SlashAssign,    // /=
    PercentAssign,  // %=
    HatAssign,      // ^=
    AndAssign,      // &&=
    OrAssign,       // ||=
    Comma,          // ,
    Semicolon,      // ;
    Identifier,
    Float,
    Int,
    Boolean,
    String,
};

struct Token {
    TokenKind kind = TokenKind::Plus;
    std::string text;         // Identifier and String
    double float_value = 0;   // Float
    Int int_value = 0;        // Int
    bool bool_value = false;  // Boolean

    static Token op(TokenKind kind) { return Token{kind, {}, 0, 0, false}; }
    static Token identifier(std::string text) { return Token{TokenKind::Identifier, std::move(text), 0, 0, false}; }
    static Token floating(double v) { return Token{TokenKind::Float, {}, v, 0, false}; }
    static Token integer(Int v) { return Token{TokenKind::Int, {}, 0, v, false}; }
    static Token boolean(bool v) { return Token{TokenKind::Boolean, {}, 0, 0, v}; }
    static Token string(std::string text) { return Token{TokenKind::String, std::move(text), 0, 0, false}; }

    bool is_literal() const;  // Float, Int, Boolean, String
    // "+", "&&=", an identifier's text, a float's Display form, "true", "\"a\\\"b\"".
    std::string display() const;
};

// The text of an operator or punctuation token ("+", "&&=", ","); empty for the others.
std::string_view token_operator_text(TokenKind kind);

constexpr std::size_t kNoTokenLimit = static_cast<std::size_t>(-1);

// The tokens of a formula in text order, or the first error. Invalid UTF-8 fails with a
// Custom error. A formula of more than `max_tokens` tokens fails with the Custom error
// "formula too long: more than {max_tokens} names, numbers, texts and operators", once the
// whole text has been read into lexemes and before the first token beyond the limit is
// made; callers that take untrusted formulas set the limit (the engine itself has none).
Result<std::vector<Token>, ExpressionError> tokenize(std::string_view text, std::size_t max_tokens = kNoTokenLimit);

}  // namespace pelorin
