/*
 * Counts the frames of a prefix by scanning every element id of the parsed drawing for
 * "{prefix}_{n}". The numbers found must run from 0 upward without gaps, and the count is
 * returned.
 */
#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "quarvelin/renderer/svg/element/element_renderer.hpp"
#include "quarvelin/svg/xml.hpp"

namespace quarvelin {

// Every character from digits_at to the end must be a digit. An empty tail gives none, leading
// zeros are accepted ("07" gives 7), and "12a" gives none. The value is built in 64 bits and
// checked after each digit, so it is rejected just past 0xFFFFFFFF before any multiply can
// overflow.
std::optional<std::uint32_t> parse_frame_index(std::string_view id, std::size_t digits_at) {
    if (digits_at >= id.size()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : id.substr(digits_at)) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > 0xFFFF'FFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

Result<std::uint32_t> find_frames(std::string_view svg_text, std::string_view prefix) {
    auto document = xml::read(svg_text);
    if (!document) return fail(fmt::format("Failed to parse SVG: {}", document.error()));

    std::vector<std::uint32_t> numbers;
    for (const xml::Element& element : document->elements) {
        const auto id = element.id();
        // An id is kept only if it is longer than "{prefix}_" and has '_' right after the prefix.
        if (!id || id->size() <= prefix.size() + 1 || !id->starts_with(prefix) || (*id)[prefix.size()] != '_') {
            continue;
        }
        if (const auto number = parse_frame_index(*id, prefix.size() + 1)) numbers.push_back(*number);
    }
    // Sorting and then unique make ids such as "d_1" and "d_01" count once.
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());

    if (numbers.empty()) return fail(fmt::format("no frames {}_0, {}_1 and on in the drawing", prefix, prefix));
    // After deduplication, numbers[k] == k for every k exactly when the set is 0..n-1. For {0, 1,
    // 3} the loop stops at k = 2 and reports frame {prefix}_2.
    for (std::size_t k = 0; k < numbers.size(); ++k) {
        if (numbers[k] != k) {
            return fail(fmt::format("frame {}_{} is missing: frames are numbered from 0 without gaps", prefix, k));
        }
    }
    return static_cast<std::uint32_t>(numbers.size());
}

}  // namespace quarvelin
