// XML reader for SVG texts: the elements of a document in document order, with their
// names, namespaces, attributes and the byte ranges they occupy in the source text, so
// that callers can cut or rewrite the text in place.
//
// Document type declarations are allowed and internal entities are expanded; external
// entities are refused, so reading a text never opens a file. Entity expansion is bounded
// by the reader's amplification limit.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvelin/support/result.hpp"

namespace quarvelin::xml {

// Byte positions in the source text: [start, end).
struct ByteRange {
    std::size_t start = 0;
    std::size_t end = 0;

    std::size_t size() const { return end - start; }
    bool contains(const ByteRange& other) const { return other.start >= start && other.end <= end; }
    // Ordered by start, then end.
    friend auto operator<=>(const ByteRange&, const ByteRange&) = default;
};

constexpr std::size_t no_element = static_cast<std::size_t>(-1);

struct Attribute {
    std::string namespace_uri;  // empty for an attribute without namespace prefix
    std::string local_name;
    std::string value;  // character and entity references resolved
    // From the first byte of the name to just after the closing quote. None for an
    // attribute defaulted from the DTD and for every attribute of an element that
    // comes out of an entity.
    std::optional<ByteRange> span;
    // The raw value between the quotes (references not resolved); present with `span`.
    std::optional<ByteRange> value_span;
};

struct Element {
    std::string namespace_uri;  // empty without namespace
    std::string local_name;
    std::size_t parent = no_element;    // index in Document::elements
    std::vector<std::size_t> children;  // child elements, in order
    std::size_t depth = 0;              // 0 for the root
    // From the "<" of the start tag to just after the end tag (or after "/>"). For an
    // element that comes out of an internal entity: the "&name;" reference that
    // produced it; such an element must never be edited in place.
    ByteRange range;
    // The start tag, from "<" to just after its ">" (or "/>"); None for entity elements.
    std::optional<ByteRange> start_tag;
    bool from_entity = false;
    std::vector<Attribute> attributes;  // as written, then those defaulted from the DTD

    // The first attribute with this local name and no namespace.
    const Attribute* attribute(std::string_view local_name) const;
    // The first attribute with this namespace and local name.
    const Attribute* attribute(std::string_view namespace_uri, std::string_view local_name) const;
    // The plain `id` attribute's value, or none.
    std::optional<std::string_view> id() const;
};

struct Document {
    std::vector<Element> elements;  // document order; elements[0] is the root

    const Element& root() const { return elements.front(); }
    // True when `ancestor` is a proper ancestor of `element`.
    bool is_descendant(std::size_t element, std::size_t ancestor) const;
    // True when the element or one of its ancestors has this local name.
    bool is_within(std::size_t element, std::string_view local_name) const;
    // Index one past the last descendant of `element` (descendants are contiguous).
    std::size_t subtree_end(std::size_t element) const;
};

inline constexpr std::string_view svg_namespace = "http://www.w3.org/2000/svg";
inline constexpr std::string_view xlink_namespace = "http://www.w3.org/1999/xlink";

// Reads a UTF-8 text (any declared encoding is ignored; offsets are bytes of `text`).
// A failure gives the reader's own message, such as
// "syntax error at line 3, column 7".
Result<Document> read(std::string_view text);

}  // namespace quarvelin::xml
