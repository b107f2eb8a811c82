// XML reader for SVG texts: the elements of a document in document order, with their
// names, namespaces, attributes and the byte ranges they occupy in the source text, so
// that callers can cut or rewrite the text in place.
//
// Document type declarations are allowed and internal entities are expanded; external
// entities are refused, so reading a text never opens a file. Entity expansion is bounded
// by the reader's amplification limit, and a document is refused when it nests elements
// deeper than the SVG renderer reads or holds more of them than a face is drawn from in
// bounded time and memory (max_depth, max_elements), so that every text the reader accepts
// is one the renderer can read too.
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

    friend bool operator==(const Attribute&, const Attribute&) = default;
};

struct Element {
    std::string namespace_uri;  // empty without namespace
    std::string local_name;
    std::size_t parent = no_element;    // index in Document::elements
    std::vector<std::size_t> children;  // child elements, in order
    std::size_t depth = 0;              // 0 for the root
    std::size_t descendants = 0;        // elements inside it (they follow it in the document)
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

    friend bool operator==(const Element&, const Element&) = default;
};

struct Document {
    std::vector<Element> elements;  // document order; elements[0] is the root

    const Element& root() const { return elements.front(); }
    // True when `ancestor` is a proper ancestor of `element`.
    bool is_descendant(std::size_t element, std::size_t ancestor) const;
    // Index one past the last descendant of `element` (descendants are contiguous).
    std::size_t subtree_end(std::size_t element) const { return element + 1 + elements[element].descendants; }

    friend bool operator==(const Document&, const Document&) = default;
};

inline constexpr std::string_view svg_namespace = "http://www.w3.org/2000/svg";
inline constexpr std::string_view xlink_namespace = "http://www.w3.org/1999/xlink";

// The most elements a document may nest inside one element (the root has depth 0, so no
// element may have a depth above this), and the most elements it may hold. The SVG renderer
// needs a few KiB and some microseconds for each element of every document it reads, so a
// face of this many elements still reaches its first frame within seconds and well inside
// 1 GiB; ten times as many would not.
inline constexpr std::size_t max_depth = 256;
inline constexpr std::size_t max_elements = 100'000;

// The encoding a text is written in when it is not UTF-8, and how that shows: from a UTF-16
// or UTF-32 byte order mark ("UTF-16BE (by its byte order mark)"), from the zero bytes of
// such a text without one, or from the encoding its XML declaration names. None for a
// UTF-8 text, with or without its byte order mark.
std::optional<std::string> foreign_encoding(std::string_view text);

// Reads a UTF-8 text; offsets are bytes of `text`. A failure gives the reader's own
// message, such as "syntax error at line 3, column 7". A text in another encoding is
// refused before anything is read: "the text is UTF-16BE (by its byte order mark), but
// it must be UTF-8".
Result<Document> read(std::string_view text);

}  // namespace quarvelin::xml
