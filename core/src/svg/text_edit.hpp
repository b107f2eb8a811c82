// Writing a new text from a source text and a list of edits on its byte ranges.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "quarvelin/svg/xml.hpp"

namespace quarvelin::svg_edit {

// Replaces [range.start, range.end) by `text`; an empty range inserts.
struct Edit {
    xml::ByteRange range;
    std::string text;
};

// Applies edits in source order. Edits are sorted by (start, end) first; an edit that
// starts inside one already applied (a range nested in a cut range) is skipped.
std::string apply_edits(std::string_view source, std::vector<Edit> edits);

// The text without the given ranges, which must be sorted by (start, end); a range that
// starts before the end of one already cut is skipped.
std::string remove_ranges(std::string_view source, const std::vector<xml::ByteRange>& ranges);

}  // namespace quarvelin::svg_edit
