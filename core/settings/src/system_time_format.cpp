/*
 * Finds whether the user's locale shows a 12- or 24-hour clock. The locale's strftime time format
 * (T_FMT) is read through a separate locale object and turned into a Windows-style pattern, from
 * which hour_format_of_pattern reads the hour kind. While converting, plain text is buffered and
 * written by append_literal whenever a field or the end of the format flushes it.
 */
#include "quarvelin/settings/system_time_format.hpp"

#include <langinfo.h>
#include <locale.h>

#include "quarvelin/support/log.hpp"

namespace quarvelin {
namespace {

constexpr const char* kTarget = "quarvelin_core::settings::system";

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Literal text of the format: letters (and anything beyond ASCII) go between single quotes,
// a single quote is doubled; separators such as ":" stay bare.
void append_literal(std::string& pattern, std::string_view text) {
    // Quotes are added only when some character could be read as a pattern letter or a quote. For
    // example, ":" stays ":", "h" becomes "'h'", and "o'c" becomes "'o''c'".
    bool needs_quotes = false;
    for (const char c : text)
        if (is_ascii_letter(c) || c == '\'' || static_cast<unsigned char>(c) >= 0x80) needs_quotes = true;
    if (!needs_quotes) {
        pattern += text;
        return;
    }
    pattern += '\'';
    for (const char c : text) {
        if (c == '\'') pattern += '\'';
        pattern += c;
    }
    pattern += '\'';
}

}  // namespace

std::string windows_time_pattern(std::string_view format) {
    std::string pattern;
    std::string literal;
    bool twelve_hour = false;
    bool has_designator = false;
    // flush runs before each field is written, so buffered text keeps its place between fields.
    const auto flush = [&] {
        append_literal(pattern, literal);
        literal.clear();
    };
    const auto field = [&](std::string_view letters) {
        flush();
        pattern += letters;
    };

    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%') {
            literal += c;
            continue;
        }
        // glibc flags and widths (%-I, %_H, %02M) and the E/O modifiers change only padding
        // or digits, never the clock format.
        std::size_t j = i + 1;
        while (j < format.size() &&
               (format[j] == '-' || format[j] == '_' || format[j] == '0' || format[j] == '^' || format[j] == '#'))
            ++j;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9') ++j;
        if (j < format.size() && (format[j] == 'E' || format[j] == 'O')) ++j;
        // A "%" with no conversion letter after it, such as a trailing "%" or "%-", is kept as
        // plain text.
        if (j >= format.size()) {
            literal.append(format.substr(i));
            break;
        }
        // i moves to the conversion letter, so the loop's ++i resumes right after it.
        i = j;
        switch (format[j]) {
            case 'H':
                field("HH");
                break;
            case 'k':
                field("H");
                break;
            case 'I':
                field("hh");
                twelve_hour = true;
                break;
            case 'l':
                field("h");
                twelve_hour = true;
                break;
            case 'M':
                field("mm");
                break;
            case 'S':
                field("ss");
                break;
            case 'p':
            case 'P':
                field("tt");
                has_designator = true;
                break;
            case 'r':
                field("hh:mm:ss tt");
                twelve_hour = has_designator = true;
                break;
            case 'R':
                field("HH:mm");
                break;
            case 'T':
                field("HH:mm:ss");
                break;
            case '%':
                literal += '%';
                break;
            case 'n':
                literal += '\n';
                break;
            case 't':
                literal += '\t';
                break;
            default:
                break;  // dates, zones and the like have no place in a time pattern
        }
    }
    flush();
    // "%l:%M" yields "h:mm" with no designator, so " tt" is added to give "h:mm tt". "%I:%M %p"
    // already has one and stays "hh:mm tt".
    if (twelve_hour && !has_designator) pattern += " tt";
    return pattern;
}

std::optional<std::string> locale_time_pattern(const char* locale_name) {
    const locale_t locale = newlocale(LC_TIME_MASK, locale_name, static_cast<locale_t>(nullptr));
    // newlocale returns a null locale_t when the name cannot be opened, and that case gives
    // nothing.
    if (locale == static_cast<locale_t>(nullptr)) return std::nullopt;
    const char* format = nl_langinfo_l(T_FMT, locale);
    std::optional<std::string> pattern;
    // The string from nl_langinfo_l belongs to the locale object, so it is converted before
    // freelocale releases that object.
    if (format != nullptr) pattern = windows_time_pattern(format);
    freelocale(locale);
    return pattern;
}

HourFormat hour_format_of_pattern(const std::optional<std::string>& pattern) {
    const HourFormat format =
        pattern && pattern->find('t') != std::string::npos ? HourFormat::Hours12 : HourFormat::Hours24;
    QV_INFO(kTarget, "System time format: {} hours", format == HourFormat::Hours12 ? "12" : "24");
    return format;
}

// The empty name selects the user's own locale, and the answer is logged each time this is called.
HourFormat system_time_format() { return hour_format_of_pattern(locale_time_pattern("")); }

}  // namespace quarvelin
