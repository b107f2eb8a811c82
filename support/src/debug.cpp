/*
 * Builds the debug texts. escape_debug walks the text one UTF-8 character at a time through
 * decode_utf8, escaping quotes, backslashes, control characters and any byte that does not decode.
 * The record, variant, option, list and pair helpers only join texts that callers have already
 * formatted, using fixed punctuation. They escape nothing themselves, so a field holding a quote
 * must come from debug_text.
 */
#include "quarvelin/support/debug.hpp"

#include <fmt/format.h>

#include "quarvelin/support/text.hpp"

namespace quarvelin {

std::string escape_debug(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        // A sequence that does not decode fails at its first byte, so only that byte is shown and
        // the walk resumes at the next one: bytes C3 28 give \xc3 and then a plain '('.
        const auto decoded = decode_utf8(text, pos);
        if (!decoded) {
            // Not UTF-8: show the byte instead of passing it on.
            out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[pos]));
            ++pos;
            continue;
        }
        const char32_t c = decoded->code_point;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case 0:
                out += "\\0";
                break;
            default:
                if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
                    out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
                else
                    out.append(text.substr(pos, decoded->length));
        }
        pos += decoded->length;
    }
    return out;
}

std::string debug_text(std::string_view text) { return "\"" + escape_debug(text) + "\""; }

std::string debug_record(std::string_view name,
                         std::initializer_list<std::pair<std::string_view, std::string>> fields) {
    std::string out(name);
    // Without this return, an empty field list would give "Name {  }".
    if (fields.size() == 0) return out;
    out += " { ";
    bool first = true;
    for (const auto& [field, value] : fields) {
        if (!first) out += ", ";
        first = false;
        out += field;
        out += ": ";
        out += value;
    }
    out += " }";
    return out;
}

std::string debug_variant(std::string_view name, std::string_view content) {
    return fmt::format("{}({})", name, content);
}

std::string debug_option(const std::optional<std::string>& content) {
    return content ? "Some(" + *content + ")" : std::string("None");
}

std::string debug_list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ", ";
        out += items[i];
    }
    out += "]";
    return out;
}

std::string debug_pair(std::string_view first, std::string_view second) {
    return fmt::format("({}, {})", first, second);
}

}  // namespace quarvelin
