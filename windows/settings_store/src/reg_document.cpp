/*
 * Reads and writes text in the .reg format as a list of blocks, one per source line, except that a
 * hex value and its continuation lines form one block. Each block keeps its raw text, so serialize
 * writes every untouched line back byte for byte. parse sorts each line into a section, a value, a
 * deleted value, a damaged value line or other text, and records the encoding and the header's
 * line end. get, set and remove locate value blocks through the section headers, matching key path
 * and name without regard to ASCII case. set rewrites a found line in place, or it calls
 * create_key and inserts a new line after the section's last value line.
 */
#include "quarvelin/settings_store/reg_document.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "quarvelin/support/text.hpp"
#include "utf16.hpp"

namespace quarvelin::registry {
namespace {

// The first line that every parsed document must carry (trailing blanks allowed), and the first
// line of a new one.
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
// Byte order marks that parse checks to choose the encoding; serialize puts the UTF-8 or UTF-16LE
// one back in front of the text.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";
// A hex list is broken after the comma that takes a line past this many characters.
constexpr std::size_t kHexLineWidth = 76;

// Only spaces and tabs count as blanks; line ends are removed separately by line_content.
bool is_blank_char(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_blanks_left(std::string_view s) {
    while (!s.empty() && is_blank_char(s.front())) s.remove_prefix(1);
    return s;
}
std::string_view trim_blanks_right(std::string_view s) {
    while (!s.empty() && is_blank_char(s.back())) s.remove_suffix(1);
    return s;
}
std::string_view trim_blanks(std::string_view s) { return trim_blanks_right(trim_blanks_left(s)); }

// Case folding covers ASCII only, so bytes of multi-byte UTF-8 sequences must match exactly in
// iequals and istarts_with.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool istarts_with(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && iequals(text.substr(0, prefix.size()), prefix);
}

// A line without its line end.
std::string_view line_content(std::string_view line) {
    // A CRLF or a lone LF is removed, so both "a\r\n" and "a\n" give "a".
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

bool is_blank_line(std::string_view raw) { return trim_blanks(line_content(raw)).empty(); }

// Splits after each line feed and keeps it in the line, so joining the pieces gives the text back
// exactly; a last line with no line feed is kept as it is, and empty text gives no lines.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end + 1 - start));
        start = end + 1;
    }
    return lines;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = ascii_lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A run of 1 to `max_digits` hexadecimal digits and nothing else.
std::optional<std::uint32_t> parse_hex_number(std::string_view text, std::size_t max_digits) {
    // A max_digits of 8 keeps the value within 32 bits, so the loop cannot overflow; 2 limits a
    // byte to 00..ff.
    if (text.empty() || text.size() > max_digits) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        const int digit = hex_digit(c);
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

// A text in double quotes at the start of `text` with \\ and \" escapes; `rest` is what
// follows the closing quote.
std::optional<std::string> parse_quoted(std::string_view text, std::string_view& rest) {
    if (text.empty() || text.front() != '"') return std::nullopt;
    std::string out;
    for (std::size_t pos = 1; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == '\\') {
            if (pos + 1 >= text.size() || (text[pos + 1] != '\\' && text[pos + 1] != '"')) return std::nullopt;
            out += text[++pos];
        } else if (c == '"') {
            rest = text.substr(pos + 1);
            return out;
        } else {
            out += c;
        }
    }
    return std::nullopt;
}

// Inverse of parse_quoted: only backslashes and double quotes get a backslash in front, so a"b is
// written as "a\"b".
std::string quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// "xx,xx, xx" (blanks allowed around the bytes, one comma may end the list).
std::optional<std::vector<std::uint8_t>> parse_hex_bytes(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    text = trim_blanks(text);
    // Empty or all-blank data is a valid, empty byte list.
    if (text.empty()) return bytes;
    // Only one trailing comma is dropped; an empty item elsewhere, as in "01,,02", fails in
    // parse_hex_number.
    if (text.back() == ',') text.remove_suffix(1);
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string_view item =
            trim_blanks(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        // Each item has one or two digits, so "1" gives 0x01 and "100" fails.
        const auto byte = parse_hex_number(item, 2);
        if (!byte) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(*byte));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return bytes;
}

// A continuation line of a hex list: hex digits, commas and blanks, maybe a final "\".
bool is_hex_continuation(std::string_view content) {
    // A trailing backslash is allowed, so a continuation can itself continue; a blank line is
    // never a continuation.
    std::string_view body = trim_blanks(content);
    if (!body.empty() && body.back() == '\\') body.remove_suffix(1);
    return !body.empty() && std::all_of(body.begin(), body.end(),
                                        [](char c) { return hex_digit(c) >= 0 || c == ',' || is_blank_char(c); });
}

// The text of a REG_SZ's bytes when they are exactly one line of text and its terminating
// NUL, so that the quoted form gives the same bytes back.
std::optional<std::string> clean_text(const std::vector<std::uint8_t>& data) {
    // The data must be whole UTF-16 units ending in one NUL unit. For example, 61 00 62 00 00 00
    // passes as "ab", while the same bytes without the last two fall back to the hex form in
    // format_value.
    if (data.size() < 2 || data.size() % 2 != 0 || data[data.size() - 1] != 0 || data[data.size() - 2] != 0) {
        return std::nullopt;
    }
    auto text = utf8_from_utf16le_exact(std::span(data).first(data.size() - 2));
    if (!text) return std::nullopt;
    // Control characters, including embedded NULs and line ends, cannot sit on one quoted line and
    // read back the same, so they also rule out the quoted form.
    if (std::any_of(text->begin(), text->end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
        return std::nullopt;
    }
    return text;
}

bool has_control_char(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// deleted marks a "-" entry, whose value stays empty.
struct ParsedData {
    bool deleted = false;
    RegValue value;
};

// The part after "=" of a value line (continuations joined).
std::optional<ParsedData> parse_data(std::string_view data) {
    data = trim_blanks(data);
    if (data == "-") return ParsedData{true, {}};
    if (!data.empty() && data.front() == '"') {
        std::string_view rest;
        auto text = parse_quoted(data, rest);
        if (!text || !trim_blanks(rest).empty()) return std::nullopt;
        // Quoted text becomes UTF-16LE REG_SZ bytes with a NUL terminator, which is the form
        // clean_text accepts when writing back.
        return ParsedData{false, {kRegSz, utf16le_from_utf8(*text, true)}};
    }
    if (istarts_with(data, "dword:")) {
        const auto number = parse_hex_number(data.substr(6), 8);
        if (!number) return std::nullopt;
        RegValue value{kRegDword, {}};
        // Stored little-endian: dword:0000002a gives 2a 00 00 00.
        for (int shift = 0; shift < 32; shift += 8) value.data.push_back(static_cast<std::uint8_t>(*number >> shift));
        return ParsedData{false, std::move(value)};
    }
    if (istarts_with(data, "hex:")) {
        auto bytes = parse_hex_bytes(data.substr(4));
        if (!bytes) return std::nullopt;
        return ParsedData{false, {kRegBinary, std::move(*bytes)}};
    }
    if (istarts_with(data, "hex(")) {
        // The type sits between "hex(" and the first "):", so hex(2a):01 gives type 0x2a with the
        // single byte 01.
        const std::size_t close = data.find("):");
        if (close == std::string_view::npos) return std::nullopt;
        const auto type = parse_hex_number(data.substr(4, close - 4), 8);
        auto bytes = parse_hex_bytes(data.substr(close + 2));
        if (!type || !bytes) return std::nullopt;
        return ParsedData{false, {*type, std::move(*bytes)}};
    }
    return std::nullopt;
}

}  // namespace

// A new document: the header line and one blank line.
RegDocument::RegDocument() {
    blocks_.push_back({BlockKind::Other, std::string(kHeader) + "\n", {}, {}, {}});
    blocks_.push_back({BlockKind::Other, "\n", {}, {}, {}});
}

Result<RegDocument> RegDocument::parse(std::string_view bytes) {
    if (bytes.empty()) return RegDocument();
    RegDocument doc;
    // The constructor's blocks are dropped because the header is taken from the input itself.
    doc.blocks_.clear();
    std::string text;
    if (bytes.starts_with(kUtf8Bom)) {
        doc.encoding_ = Encoding::Utf8Bom;
        text = bytes.substr(kUtf8Bom.size());
    } else if (bytes.starts_with(kUtf16LeBom)) {
        doc.encoding_ = Encoding::Utf16Le;
        const auto body = bytes.substr(kUtf16LeBom.size());
        auto decoded =
            utf8_from_utf16le_exact(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
        if (!decoded) return fail("its text is not valid UTF-16LE");
        text = std::move(*decoded);
    } else if (bytes.starts_with(kUtf16BeBom)) {
        return fail("its text is UTF-16 big-endian, which is not read");
    } else {
        text = bytes;
    }
    // UTF-16LE input was already decoded strictly, so only the other encodings need this check.
    if (doc.encoding_ != Encoding::Utf16Le && !is_valid_utf8(text)) return fail("its text is not valid UTF-8");

    const std::vector<std::string_view> lines = split_lines(text);
    if (lines.empty() || trim_blanks_right(line_content(lines[0])) != kHeader) {
        return fail(fmt::format("its first line is not \"{}\"", kHeader));
    }
    // The header's line end becomes the one used for every line this object writes; with a plain
    // "\n" header, newline_ keeps its initial value.
    if (lines[0].ends_with("\r\n")) doc.newline_ = "\r\n";
    doc.blocks_.push_back({BlockKind::Other, std::string(lines[0]), {}, {}, {}});

    // True only after a readable section line, so value-like lines before any section, or after a
    // section line that fails, stay Other.
    bool in_section = false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::string_view content = trim_blanks_left(line_content(line));
        Block block{BlockKind::Other, std::string(line), {}, {}, {}};
        if (content.starts_with('[')) {
            const std::size_t close = content.rfind(']');
            // The last ']' closes the key and only blanks may follow it, so "[a]b]" names key a]b
            // while "[a] x" is not a section.
            in_section = close != std::string_view::npos && trim_blanks(content.substr(close + 1)).empty();
            if (in_section) {
                block.kind = BlockKind::Section;
                block.key = content.substr(1, close - 1);
            }
        } else if (in_section && (content.starts_with('"') || content.starts_with('@'))) {
            std::string_view rest;
            std::optional<std::string> name;
            if (content.starts_with('@')) {
                // "@" is the default value, kept under the empty name.
                name = std::string();
                rest = content.substr(1);
            } else {
                name = parse_quoted(content, rest);
            }
            rest = trim_blanks_left(rest);
            // A name with no data or data that cannot be read: the line of that value, damaged.
            if (name && (trim_blanks(rest).empty() || rest.starts_with('='))) {
                block.kind = BlockKind::Damaged;
                block.name = *name;
            }
            if (name && rest.starts_with('=')) {
                std::string data(trim_blanks_left(rest.substr(1)));
                if (istarts_with(data, "hex")) {
                    // A hex list goes on over the following lines while a line ends in "\".
                    while (!trim_blanks_right(data).empty() && trim_blanks_right(data).back() == '\\' &&
                           i + 1 < lines.size() && is_hex_continuation(line_content(lines[i + 1]))) {
                        // Example: "hex:01,02,\" followed by "  03" becomes "hex:01,02,  03",
                        // which reads as 01 02 03. Each joined line's raw text is appended to this
                        // block, so serialize still writes it.
                        data = std::string(trim_blanks_right(data));
                        data.pop_back();
                        ++i;
                        data += line_content(lines[i]);
                        block.raw += lines[i];
                    }
                }
                // When the data cannot be read, the block stays Damaged and keeps its name, so set
                // can overwrite that line later.
                if (auto parsed = parse_data(data)) {
                    block.kind = parsed->deleted ? BlockKind::Deleted : BlockKind::Value;
                    block.name = std::move(*name);
                    block.value = std::move(parsed->value);
                }
            }
        }
        doc.blocks_.push_back(std::move(block));
    }
    return doc;
}

std::string RegDocument::serialize() const {
    std::string text;
    // Untouched blocks are written as read, so a parse and serialize round trip gives the same
    // text.
    for (const Block& block : blocks_) text += block.raw;
    switch (encoding_) {
        case Encoding::Utf8:
            return text;
        case Encoding::Utf8Bom:
            return std::string(kUtf8Bom) + text;
        case Encoding::Utf16Le: {
            // UTF-16LE output gets no terminating NUL unit, only the BOM in front.
            const auto units = utf16le_from_utf8(text, false);
            return std::string(kUtf16LeBom) + std::string(units.begin(), units.end());
        }
    }
    return text;
}

bool RegDocument::has_key(std::string_view path) const {
    return std::any_of(blocks_.begin(), blocks_.end(), [&](const Block& block) {
        if (block.kind != BlockKind::Section) return false;
        const std::string_view key = block.key;
        // True for the path itself or for any key below it, so a section [a\B] makes has_key("A")
        // true.
        return iequals(key, path) ||
               (key.size() > path.size() && key[path.size()] == '\\' && iequals(key.substr(0, path.size()), path));
    });
}

void RegDocument::create_key(std::string_view path) {
    // Only an exact, case-insensitive match counts here, unlike has_key, so a key known only
    // through its subkeys still gets its own section.
    const bool exists = std::any_of(blocks_.begin(), blocks_.end(), [&](const Block& block) {
        return block.kind == BlockKind::Section && iequals(block.key, path);
    });
    if (exists) return;
    // The new section is set off by blank lines: the last line is ended first, a blank line is
    // added unless the last line is already blank, then "[path]" and a blank line follow.
    ensure_final_line_end();
    if (!blocks_.empty() && !is_blank_line(blocks_.back().raw))
        blocks_.push_back({BlockKind::Other, newline_, {}, {}, {}});
    blocks_.push_back({BlockKind::Section, fmt::format("[{}]{}", path, newline_), std::string(path), {}, {}});
    blocks_.push_back({BlockKind::Other, newline_, {}, {}, {}});
}

// Returns the indexes, in document order, of blocks of the given kinds named `name` inside every
// section line equal to `path`, so a key given in several sections has all of them searched.
std::vector<std::size_t> RegDocument::find_blocks(std::string_view path, std::string_view name,
                                                  std::initializer_list<BlockKind> kinds) const {
    std::vector<std::size_t> found;
    bool in_path = false;
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        const Block& block = blocks_[i];
        if (block.kind == BlockKind::Section) {
            in_path = iequals(block.key, path);
        } else if (block.kind == BlockKind::Other) {
            // A section line that was not understood ends the section before it.
            if (trim_blanks_left(line_content(block.raw)).starts_with('[')) in_path = false;
        } else if (in_path && std::find(kinds.begin(), kinds.end(), block.kind) != kinds.end() &&
                   iequals(block.name, name)) {
            found.push_back(i);
        }
    }
    return found;
}

std::optional<RegValue> RegDocument::get(std::string_view path, std::string_view name) const {
    const auto found = find_values(path, name);
    // Only the last match counts, as a later line does when the file is read from the top; if that
    // block is not a Value, no value is returned.
    if (found.empty() || blocks_[found.back()].kind != BlockKind::Value) return std::nullopt;
    return blocks_[found.back()].value;
}

namespace {

// Ends a last line that has no line end, before more is written after it. A line that already
// ends in a carriage return gets only the line feed, so that it reads back as the same line.
void end_line(std::string& raw, std::string_view newline) {
    if (raw.ends_with('\n')) return;
    raw += raw.ends_with('\r') ? std::string_view("\n") : newline;
}

}  // namespace

void RegDocument::set(std::string_view path, std::string_view name, const RegValue& value) {
    auto found = find_values(path, name);
    // With no readable entry, a damaged line of that name is overwritten rather than adding a
    // second line.
    if (found.empty()) found = find_blocks(path, name, {BlockKind::Damaged});
    if (!found.empty()) {
        Block& block = blocks_[found.back()];
        // Setting the value that is already there leaves the text untouched.
        if (block.kind == BlockKind::Value && block.value == value) return;
        // The new line keeps the line end of the line it replaces. A last line with no line end
        // takes the document's, because format_value always ends its text with one.
        const bool crlf = block.raw.ends_with("\r\n") || (!block.raw.ends_with('\n') && newline_ == "\r\n");
        block.kind = BlockKind::Value;
        block.name = name;
        block.value = value;
        block.raw = format_value(name, value, crlf ? "\r\n" : "\n");
        return;
    }
    // create_key makes the section when needed, and insertion_point relies on that section being
    // there; the line before the insertion is ended first so the two lines do not join.
    create_key(path);
    const std::size_t pos = insertion_point(path);
    if (pos > 0) end_line(blocks_[pos - 1].raw, newline_);
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(pos),
                   Block{BlockKind::Value, format_value(name, value, newline_), {}, std::string(name), value});
}

bool RegDocument::remove(std::string_view path, std::string_view name) {
    const auto found = find_values(path, name);
    if (found.empty()) return false;
    const bool had_value = blocks_[found.back()].kind == BlockKind::Value;
    // Every matching block is erased, from the back so the remaining indexes stay valid. The
    // result tells only whether the last match, the one get reads, held a value.
    for (auto it = found.rbegin(); it != found.rend(); ++it)
        blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(*it));
    return had_value;
}

std::size_t RegDocument::insertion_point(std::string_view path) const {
    std::size_t section = blocks_.size();
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        // The last section line for the path is the one used.
        if (blocks_[i].kind == BlockKind::Section && iequals(blocks_[i].key, path)) section = i;
    }
    std::size_t pos = section + 1;
    for (std::size_t i = section + 1; i < blocks_.size(); ++i) {
        const Block& block = blocks_[i];
        const std::string_view content = trim_blanks_left(line_content(block.raw));
        if (block.kind == BlockKind::Section || (block.kind == BlockKind::Other && content.starts_with('['))) break;
        // After the last value line, readable or not.
        if (block.kind != BlockKind::Other || content.starts_with('"') || content.starts_with('@')) pos = i + 1;
    }
    return pos;
}

void RegDocument::ensure_final_line_end() {
    if (!blocks_.empty()) end_line(blocks_.back().raw, newline_);
}

// Brackets and control characters are refused so the path can be written as a single "[path]"
// line.
bool RegDocument::is_valid_path(std::string_view path) {
    return !path.empty() && is_valid_utf8(path) && !has_control_char(path) &&
           path.find_first_of("[]") == std::string_view::npos;
}

// An empty name is allowed; it is the default value, written as @.
bool RegDocument::is_valid_name(std::string_view name) { return is_valid_utf8(name) && !has_control_char(name); }

std::string RegDocument::format_value(std::string_view name, const RegValue& value, std::string_view newline) {
    std::string out = name.empty() ? std::string("@") : quote(name);
    out += '=';
    if (value.type == kRegSz) {
        // Only REG_SZ data that clean_text accepts is written quoted; other REG_SZ data falls
        // through to the hex(...) form, so no byte is lost.
        if (auto text = clean_text(value.data)) {
            out += quote(*text);
            out += newline;
            return out;
        }
    }
    if (value.type == kRegDword && value.data.size() == 4) {
        const std::uint32_t number = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                                     (static_cast<std::uint32_t>(value.data[3]) << 24);
        out += fmt::format("dword:{:08x}", number);
        out += newline;
        return out;
    }
    // REG_BINARY uses "hex:", and every other type uses hex(<type in lowercase hex>):.
    out += value.type == kRegBinary ? std::string("hex:") : fmt::format("hex({:x}):", value.type);
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < value.data.size(); ++i) {
        out += fmt::format("{:02x}", value.data[i]);
        if (i + 1 == value.data.size()) break;
        out += ',';
        // After each comma, a line longer than kHexLineWidth (the first line counts the name too)
        // gets a backslash and a line end, and the next line starts with two blanks; parse joins
        // these back through is_hex_continuation.
        if (out.size() - line_start > kHexLineWidth) {
            out += '\\';
            out += newline;
            line_start = out.size();
            out += "  ";
        }
    }
    out += newline;
    return out;
}

}  // namespace quarvelin::registry
