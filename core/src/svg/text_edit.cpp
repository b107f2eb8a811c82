/*
 * Builds a new text by copying the source between edited or removed byte ranges, moving a single
 * cursor forward. An edit or range that starts before the cursor is skipped.
 */
#include "text_edit.hpp"

#include <algorithm>

namespace quarvelin::svg_edit {

std::string apply_edits(std::string_view source, std::vector<Edit> edits) {
    // The sort is stable, so inserts at the same point keep their given order: two edits at [5,5)
    // are both applied. Two edits with the same non-empty range [5,8) keep only the first, since
    // the cursor is then 8.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) {
        if (a.range.start != b.range.start) return a.range.start < b.range.start;
        return a.range.end < b.range.end;
    });
    std::size_t extra = 0;
    // The reserve counts all inserted text on top of the source, an upper bound because replaced
    // bytes drop out.
    for (const Edit& edit : edits) extra += edit.text.size();
    std::string out;
    out.reserve(source.size() + extra);
    std::size_t cursor = 0;
    for (const Edit& edit : edits) {
        // An edit inside one already applied is dropped: after [2,10), an edit at [4,6) is
        // skipped.
        if (edit.range.start < cursor) continue;
        out.append(source.substr(cursor, edit.range.start - cursor));
        out.append(edit.text);
        cursor = edit.range.end;
    }
    out.append(source.substr(cursor));
    return out;
}

// The ranges are not sorted here; the caller's order is relied on. With [2,8) then [5,12), the
// second is skipped, so bytes 8 to 12 stay.
std::string remove_ranges(std::string_view source, const std::vector<xml::ByteRange>& ranges) {
    std::string out;
    out.reserve(source.size());
    std::size_t cursor = 0;
    for (const xml::ByteRange& range : ranges) {
        if (range.start < cursor) continue;
        out.append(source.substr(cursor, range.start - cursor));
        cursor = range.end;
    }
    out.append(source.substr(cursor));
    return out;
}

}  // namespace quarvelin::svg_edit
