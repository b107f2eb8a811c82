// An SVG text read once, with the lookups of its drawing built in one pass: ids are looked
// up outside `metadata`, where a face's own rules name the groups they act on.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quarvelin/support/result.hpp"
#include "quarvelin/svg/xml.hpp"

namespace quarvelin {

// The prefix of a frame id ("hand" of "hand_12"): the text before the last "_" when one or
// more ASCII digits, and nothing else, follow it.
std::optional<std::string_view> frame_prefix(std::string_view id);

// The XML tree of one SVG text and the lookups of its drawing. It never changes once made,
// so one parsed text can be handed on to every step that reads it, on any thread
// (std::shared_ptr<const ParsedSvg>). The lookups refer into the tree, so it stays where
// it was made: it can be neither copied nor moved.
class ParsedSvg {
public:
    explicit ParsedSvg(xml::Document document);
    ParsedSvg(const ParsedSvg&) = delete;
    ParsedSvg& operator=(const ParsedSvg&) = delete;

    const xml::Document& document() const { return document_; }
    // The first element outside `metadata` whose id is `id`.
    std::optional<std::size_t> find(std::string_view id) const;
    // The first element outside `metadata` whose id is `prefix` + "_" + ASCII digits.
    std::optional<std::size_t> find_frame(std::string_view prefix) const;
    // True for a `metadata` element and everything inside one.
    bool in_metadata(std::size_t element) const { return in_metadata_[element]; }

private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    using Lookup = std::unordered_map<std::string_view, std::size_t, TextHash, std::equal_to<>>;
    static std::optional<std::size_t> look_up(const Lookup& lookup, std::string_view key);

    xml::Document document_;
    std::vector<bool> in_metadata_;
    Lookup ids_;     // views into `document_`
    Lookup frames_;  // by prefix
};

using SharedSvg = std::shared_ptr<const ParsedSvg>;

// Reads an SVG text (parse_svg_xml) and indexes it.
Result<SharedSvg> read_svg(std::string_view svg_text);

}  // namespace quarvelin
