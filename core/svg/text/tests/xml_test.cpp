/*
 * Checks the SVG XML reader: read turns a text into a document whose elements are listed in
 * document order, each with its parent index, child indices, depth, namespace and byte ranges into
 * the raw text. foreign_encoding names any encoding other than UTF-8. The tests cover element and
 * attribute ranges, attributes defaulted from a DTD, elements expanded from an internal entity, an
 * external DTD, refused texts with their messages, refused encodings, and the limits on nesting
 * depth and element count.
 */
#include <gtest/gtest.h>

#include <string>

#include "quarvelin/svg/xml.hpp"

namespace quarvelin::xml {
namespace {

// Cuts the bytes a ByteRange covers out of the text, so each range can be compared with the source
// it should mark.
std::string_view slice(std::string_view text, ByteRange range) { return text.substr(range.start, range.size()); }

TEST(XmlReader, ElementsInDocumentOrderWithRangesAndParents) {
    const std::string text =
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"a\"><x/><y></y></g>"
        "<!-- c --><z>text</z ></svg>";
    // The text opens with a UTF-8 byte order mark and an XML declaration, so the root's range must
    // start at "<svg", not at byte zero.
    auto document = read(text);
    ASSERT_TRUE(document) << document.error();
    struct Expected {
        std::string_view name;
        std::size_t parent;
        std::string_view source;
    };
    // Indices follow document order: 0 svg, 1 g, 2 x, 3 y, 4 z. The comment between g and z yields
    // no element, and the space in "</z >" stays inside z's range.
    const Expected expected[] = {
        {"svg", no_element, std::string_view(text).substr(text.find("<svg"))},
        {"g", 0, "<g id=\"a\"><x/><y></y></g>"},
        {"x", 1, "<x/>"},
        {"y", 1, "<y></y>"},
        {"z", 0, "<z>text</z >"},
    };
    ASSERT_EQ(document->elements.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const Element& element = document->elements[i];
        EXPECT_EQ(element.local_name, expected[i].name);
        // Every element, including the unprefixed children, carries the namespace declared on the
        // root.
        EXPECT_EQ(element.namespace_uri, svg_namespace);
        EXPECT_EQ(element.parent, expected[i].parent);
        EXPECT_EQ(slice(text, element.range), expected[i].source);
        EXPECT_FALSE(element.from_entity);
    }
    EXPECT_EQ(document->elements[1].children, (std::vector<std::size_t>{2, 3}));
    EXPECT_EQ(slice(text, *document->elements[1].start_tag), "<g id=\"a\">");
    // subtree_end gives the index just past the last descendant: g at 1 holds 2 and 3, so it ends
    // at 4.
    EXPECT_EQ(document->subtree_end(1), 4u);
    EXPECT_TRUE(document->is_descendant(3, 0));
    // The first argument is the candidate descendant: y (3) sits under svg (0), but z (4) is a
    // sibling of g (1), not inside it.
    EXPECT_FALSE(document->is_descendant(4, 1));
}

TEST(XmlReader, AttributeSpansComeFromTheRawText) {
    const std::string text =
        "<!DOCTYPE svg [<!ATTLIST svg version CDATA \"1.1\">]>"
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xl=\"http://www.w3.org/1999/xlink\"\n"
        "  fill = \"&#35;fff\" xl:href='#a&amp;b' style=\"a:b\"/>";
    auto document = read(text);
    ASSERT_TRUE(document) << document.error();
    const Element& root = document->root();
    // The two xmlns declarations are not counted; the four are fill, xl:href, style and the
    // defaulted version.
    ASSERT_EQ(root.attributes.size(), 4u);

    const Attribute& fill = root.attributes[0];
    // value holds the decoded text, with the character reference turned into '#'. span and
    // value_span keep the raw bytes, including the spaces around '='.
    EXPECT_EQ(fill.value, "#fff");
    EXPECT_EQ(slice(text, *fill.span), "fill = \"&#35;fff\"");
    EXPECT_EQ(slice(text, *fill.value_span), "&#35;fff");

    // Prefixed attributes are looked up by namespace URI and local name, so the xl prefix itself
    // does not take part in the match.
    const Attribute* href = root.attribute(xlink_namespace, "href");
    ASSERT_NE(href, nullptr);
    EXPECT_EQ(href->value, "#a&b");
    EXPECT_EQ(slice(text, *href->span), "xl:href='#a&amp;b'");
    EXPECT_EQ(root.attribute("href"), nullptr) << "a plain lookup never matches a prefixed name";

    const Attribute* version = root.attribute("version");
    ASSERT_NE(version, nullptr) << "defaulted from the DTD";
    EXPECT_EQ(version->value, "1.1");
    // A defaulted attribute has no place in the text, so its span is empty.
    EXPECT_FALSE(version->span);
    EXPECT_EQ(slice(text, root.range), text.substr(text.find("<svg")));
}

TEST(XmlReader, ElementsFromAnInternalEntityReportTheReference) {
    const std::string text =
        "<!DOCTYPE svg [<!ENTITY hand \"<g id='h'><path d='M0 0'/></g>\">]>"
        "<svg><g id=\"before\"/>&hand;<g id=\"after\"/></svg>";
    auto document = read(text);
    ASSERT_TRUE(document) << document.error();
    ASSERT_EQ(document->elements.size(), 5u);
    // Index 0 is svg, 1 the "before" group, 2 and 3 the g and path expanded from &hand;, and 4 the
    // "after" group.
    for (const std::size_t index : {std::size_t{2}, std::size_t{3}}) {
        const Element& element = document->elements[index];
        EXPECT_TRUE(element.from_entity);
        // Expanded elements have no bytes of their own in the text, so their range is the entity
        // reference, and start_tag and the attribute spans are empty.
        EXPECT_EQ(slice(text, element.range), "&hand;");
        EXPECT_FALSE(element.start_tag);
        for (const Attribute& attribute : element.attributes) EXPECT_FALSE(attribute.span);
    }
    EXPECT_EQ(document->elements[2].id(), "h");
    EXPECT_EQ(slice(text, document->elements[4].range), "<g id=\"after\"/>");
}

TEST(XmlReader, AcceptsAnExternalDtdWithoutReadingIt) {
    const std::string text =
        "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
        "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\"><svg width=\"1\"/>";
    auto document = read(text);
    ASSERT_TRUE(document) << document.error();
    EXPECT_EQ(document->root().attribute("width")->value, "1");
}

TEST(XmlReader, RefusesBrokenTextsExternalEntitiesAndExpansionBombs) {
    // a0 holds 16 characters and each later entity holds ten references to the one before, so
    // &a10; would expand to 16 × 10^10 characters.
    std::string bomb = "<!DOCTYPE svg [<!ENTITY a0 \"0123456789abcdef\">";
    for (int i = 1; i <= 10; ++i) {
        bomb += "<!ENTITY a" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) bomb += "&a" + std::to_string(i - 1) + ";";
        bomb += "\">";
    }
    bomb += "]><svg>&a10;</svg>";
    struct Case {
        std::string name;
        std::string text;
        std::string message_part;
    };
    const Case cases[] = {
        {"unclosed", "<svg>\n  <g>\n</svg>", "mismatched tag at line 3, column 3"},
        {"empty", "", "no element found"},
        {"external entity", "<!DOCTYPE svg [<!ENTITY e SYSTEM \"/etc/hostname\">]><svg>&e;</svg>",
         "error in processing external entity reference"},
        {"amplification", bomb, "limit on input amplification factor"},
        {"bad utf-8", "<svg a=\"\xff\"/>", "not well-formed"},
    };
    for (const Case& c : cases) {
        auto document = read(c.text);
        ASSERT_FALSE(document) << c.name;
        // Only a part of each message is checked; on failure the case name and the full message
        // are printed.
        EXPECT_NE(document.error().find(c.message_part), std::string::npos) << c.name << ": " << document.error();
    }
}

// The text as UTF-16 code units (ASCII only), big- or little-endian.
std::string utf16(std::string_view ascii, bool big_endian) {
    // Each ASCII byte becomes two bytes, with a zero byte before it for big-endian or after it for
    // little-endian.
    std::string out;
    for (const char c : ascii) {
        out += big_endian ? std::string{'\0', c} : std::string{c, '\0'};
    }
    return out;
}

TEST(XmlReader, RefusesEveryEncodingButUtf8BeforeReading) {
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>";
    struct Case {
        std::string name;
        std::string text;
        std::string encoding;  // empty: read as UTF-8
    };
    // The UTF-32 texts need only their mark and one character, since the encoding is refused
    // before reading.
    const Case cases[] = {
        {"UTF-16BE mark", "\xFE\xFF" + utf16(svg, true), "UTF-16BE (by its byte order mark)"},
        {"UTF-16LE mark", "\xFF\xFE" + utf16(svg, false), "UTF-16LE (by its byte order mark)"},
        {"UTF-32BE mark", std::string("\0\0\xFE\xFF", 4) + "<\0\0\0", "UTF-32BE (by its byte order mark)"},
        {"UTF-32LE mark", std::string("\xFF\xFE\0\0", 4) + "<\0\0\0", "UTF-32LE (by its byte order mark)"},
        {"UTF-16BE without mark", utf16(svg, true), "UTF-16BE (by the zero bytes around its first character)"},
        {"UTF-16LE without mark", utf16(svg, false), "UTF-16LE (by the zero bytes around its first character)"},
        {"Latin-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + svg,
         "ISO-8859-1 (by its XML declaration)"},
        {"UTF-16 declared in UTF-8 bytes", "\xEF\xBB\xBF<?xml version='1.0' encoding = 'UTF-16' ?>" + svg,
         "UTF-16 (by its XML declaration)"},
        {"UTF-8 declared", "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + svg, ""},
        {"UTF-8 mark", "\xEF\xBB\xBF" + svg, ""},
        {"no declaration", svg, ""},
        {"declaration without encoding", "<?xml version=\"1.0\" standalone=\"yes\"?>" + svg, ""},
    };
    for (const Case& c : cases) {
        // foreign_encoding returns no value for UTF-8 texts, so value_or("") maps them to the
        // empty expectation.
        EXPECT_EQ(foreign_encoding(c.text).value_or(""), c.encoding) << c.name;
        auto document = read(c.text);
        if (c.encoding.empty()) {
            EXPECT_TRUE(document) << c.name << ": " << document.error();
        } else {
            ASSERT_FALSE(document) << c.name;
            // The refusal message holds only the encoding and the way it was detected.
            EXPECT_EQ(document.error(), "the text is " + c.encoding + ", but it must be UTF-8") << c.name;
        }
    }
}

TEST(XmlReader, RefusesWhatTheRendererWouldNotRead) {
    const auto nested = [](std::size_t groups) {
        std::string text = "<svg>";
        for (std::size_t i = 0; i < groups; ++i) text += "<g>";
        for (std::size_t i = 0; i < groups; ++i) text += "</g>";
        return text + "</svg>";
    };
    // The root counts as depth 0, so max_depth nested groups put the innermost one exactly at
    // max_depth.
    auto deepest = read(nested(max_depth));
    ASSERT_TRUE(deepest) << deepest.error();
    EXPECT_EQ(deepest->elements.back().depth, max_depth);
    auto deeper = read(nested(max_depth + 1));
    ASSERT_FALSE(deeper);
    // Column 774 is where the extra <g> starts: "<svg>" takes 5 bytes and the 256 allowed "<g>"
    // tags take 768, so 773 bytes come before it.
    EXPECT_EQ(deeper.error(), "elements are nested more than 256 levels deep at line 1, column 774");

    const auto flat = [](std::size_t elements) {
        std::string text = "<svg>";
        text.reserve(elements * 4 + 16);
        for (std::size_t i = 1; i < elements; ++i) text += "<g/>";
        return text + "</svg>";
    };
    // flat(n) writes the root and n − 1 self-closing groups, so it yields exactly n elements.
    auto most = read(flat(max_elements));
    ASSERT_TRUE(most) << most.error();
    EXPECT_EQ(most->elements.size(), max_elements);
    // The root's subtree runs to the end of the element list.
    EXPECT_EQ(most->subtree_end(0), max_elements);
    auto more = read(flat(max_elements + 1));
    ASSERT_FALSE(more);
    // The 100001st element is the last <g/>. The 5 bytes of "<svg>" plus 99999 groups of 4 bytes
    // put 400001 bytes before it, hence column 400002.
    EXPECT_EQ(more.error(), "the document holds more than 100000 elements at line 1, column 400002");
}

}  // namespace
}  // namespace quarvelin::xml
