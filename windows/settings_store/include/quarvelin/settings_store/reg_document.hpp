// A registry export file (".reg", "Windows Registry Editor Version 5.00") held as its lines,
// so that it can be read and edited like a registry while everything it does not touch
// stays byte for byte: other keys, other values, comments, blank lines, their order, the
// line ends and the file's encoding (UTF-8, with or without a byte order mark, or UTF-16LE
// with one).
//
// Values are written as regedit writes them:
//   "name"="text"             REG_SZ (\\ and \" escaped)
//   "name"=dword:0000005a     REG_DWORD of four bytes
//   "name"=hex:01,02          REG_BINARY
//   "name"=hex(N):...         any other type N (hexadecimal), the exact data bytes
// and "@" names the default value. A REG_SZ whose bytes are not one clean line of text
// (no terminating NUL, inner NULs, control characters) is written in the hex(1) form so
// that its bytes survive. Lines the reader does not understand are kept as they are and are
// invisible to the operations below. Paths and value names compare without regard to ASCII
// case. Plain data; one thread at a time.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvelin/settings_store/registry.hpp"
#include "quarvelin/support/result.hpp"

namespace quarvelin::registry {

struct RegValue {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;

    friend bool operator==(const RegValue&, const RegValue&) = default;
};

class RegDocument {
public:
    // A new file: the header line and a blank line, in UTF-8 with "\n" line ends.
    RegDocument();

    // Reads a file's bytes. Zero bytes read as a new file. Fails, with the reason, when the
    // encoding is not valid or the first line is not the header.
    static Result<RegDocument> parse(std::string_view bytes);

    // The file's bytes, in its encoding.
    std::string serialize() const;

    // True when a section of that full path ("HKEY_CURRENT_USER\Software\...") or of a key
    // below it exists.
    bool has_key(std::string_view path) const;
    // Appends a section for the path when there is none of exactly that path.
    void create_key(std::string_view path);

    // The value in effect: the last readable line of that name in the sections of the path.
    std::optional<RegValue> get(std::string_view path, std::string_view name) const;
    // Replaces the line in effect (kept as written when the value is the same); without one,
    // the last damaged line of that name in the path's sections (a line cut short, whose data
    // cannot be read); without that, adds a line at the end of the last section of the path
    // (made by create_key when missing).
    void set(std::string_view path, std::string_view name, const RegValue& value);
    // Removes every readable line of that name in the sections of the path; false when
    // there was no value in effect.
    bool remove(std::string_view path, std::string_view name);

    // Whether a key path or value name can be written at all (no line breaks, no control
    // characters; a path also no square brackets).
    static bool is_valid_path(std::string_view path);
    static bool is_valid_name(std::string_view name);

    // The line (with its line end) that `set` writes for a value.
    static std::string format_value(std::string_view name, const RegValue& value, std::string_view newline = "\n");

private:
    enum class Encoding : std::uint8_t { Utf8, Utf8Bom, Utf16Le };
    enum class BlockKind : std::uint8_t {
        Other,    // header, blank line, comment, or anything not understood
        Section,  // "[path]"
        Value,    // a readable value line (with its continuation lines)
        Deleted,  // "name"=-
        Damaged,  // a line of a value's name whose data cannot be read ("size"=dw)
    };
    struct Block {
        BlockKind kind = BlockKind::Other;
        std::string raw;   // exact text, line ends included
        std::string key;   // Section: the path
        std::string name;  // Value, Deleted, Damaged
        RegValue value;    // Value
    };

    // Indices of the blocks of those kinds and that name in the path's sections.
    std::vector<std::size_t> find_blocks(std::string_view path, std::string_view name,
                                         std::initializer_list<BlockKind> kinds) const;
    // The Value and Deleted blocks.
    std::vector<std::size_t> find_values(std::string_view path, std::string_view name) const {
        return find_blocks(path, name, {BlockKind::Value, BlockKind::Deleted});
    }
    std::size_t insertion_point(std::string_view path) const;
    void ensure_final_line_end();

    Encoding encoding_ = Encoding::Utf8;
    std::string newline_ = "\n";
    std::vector<Block> blocks_;
};

}  // namespace quarvelin::registry
