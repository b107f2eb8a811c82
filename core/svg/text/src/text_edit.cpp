/*
 * Splices replacement text into a source string by byte ranges. apply_edits sorts the edits by
 * range, keeps each one that starts at or after the end of the last kept edit, and copies the
 * untouched bytes in between. remove_ranges is apply_edits with empty replacements. tag_name_end
 * finds where the element name ends inside a start tag.
 */
#include "quarvelin/svg/text_edit.hpp"

#include <algorithm>

namespace quarvelin::svg_edit {

std::size_t tag_name_end(std::string_view source, xml::ByteRange tag) {
    std::size_t at = tag.start + 1;
    while (at < tag.end && !is_xml_space(source[at]) && source[at] != '/' && source[at] != '>') ++at;
    return at;
}

std::string apply_edits(std::string_view source, std::vector<Edit> edits) {
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.range < b.range; });
    // The exact length first, so that the text holds no unused capacity.
    std::size_t length = source.size();
    std::size_t cursor = 0;
    for (const Edit& edit : edits) {
        // An edit that overlaps the one kept before it is dropped. For example, after {2, 5} an
        // edit at {4, 6} is skipped. stable_sort puts the earlier of two equal ranges first, so
        // that one is kept. Both passes apply the same rule, so the reserved length matches the
        // text they build.
        if (edit.range.start < cursor) continue;
        length = length - edit.range.size() + edit.text.size();
        cursor = edit.range.end;
    }
    std::string out;
    out.reserve(length);
    cursor = 0;
    for (const Edit& edit : edits) {
        if (edit.range.start < cursor) continue;
        out.append(source.substr(cursor, edit.range.start - cursor));
        out.append(edit.text);
        cursor = edit.range.end;
    }
    out.append(source.substr(cursor));
    return out;
}

std::string remove_ranges(std::string_view source, const std::vector<xml::ByteRange>& ranges) {
    std::vector<Edit> cuts;
    cuts.reserve(ranges.size());
    for (const xml::ByteRange& range : ranges) cuts.push_back(Edit{range, {}});
    return apply_edits(source, std::move(cuts));
}

}  // namespace quarvelin::svg_edit
