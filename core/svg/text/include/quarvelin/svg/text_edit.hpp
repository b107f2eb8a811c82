// Writing a new text from a source text and a list of edits on its byte ranges, and the
// small scans of start tags that find where to edit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "quarvelin/svg/xml.hpp"

namespace quarvelin::svg_edit {

// The white space XML allows between the parts of a tag.
constexpr bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The position just after the element name of a start tag (where an attribute can be
// inserted).
std::size_t tag_name_end(std::string_view source, xml::ByteRange tag);

// Replaces [range.start, range.end) by `text`; an empty range inserts.
struct Edit {
    xml::ByteRange range;
    std::string text;
};

// Applies edits in source order. Edits are sorted by (start, end) first; an edit that
// starts inside one already applied (a range nested in a cut range) is skipped. The text
// is allocated at its exact length.
std::string apply_edits(std::string_view source, std::vector<Edit> edits);

// The text without the given ranges (apply_edits with empty texts): a range that starts
// inside one already cut is skipped.
std::string remove_ranges(std::string_view source, const std::vector<xml::ByteRange>& ranges);

}  // namespace quarvelin::svg_edit
