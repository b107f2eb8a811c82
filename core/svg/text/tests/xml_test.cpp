#include <gtest/gtest.h>

#include <string>

#include "quarvelin/svg/xml.hpp"

namespace quarvelin::xml {
namespace {

std::string_view slice(std::string_view text, ByteRange range) { return text.substr(range.start, range.size()); }

TEST(XmlReader, ElementsInDocumentOrderWithRangesAndParents) {
    const std::string text =
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"a\"><x/><y></y></g>"
        "<!-- c --><z>text</z ></svg>";
    auto document = read(text);
    ASSERT_TRUE(document) << document.error();
    struct Expected {
        std::string_view name;
        std::size_t parent;
        std::string_view source;
    };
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
        EXPECT_EQ(element.namespace_uri, svg_namespace);
        EXPECT_EQ(element.parent, expected[i].parent);
        EXPECT_EQ(slice(text, element.range), expected[i].source);
        EXPECT_FALSE(element.from_entity);
    }
    EXPECT_EQ(document->elements[1].children, (std::vector<std::size_t>{2, 3}));
    EXPECT_EQ(slice(text, *document->elements[1].start_tag), "<g id=\"a\">");
    EXPECT_EQ(document->subtree_end(1), 4u);
    EXPECT_TRUE(document->is_descendant(3, 0));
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
    ASSERT_EQ(root.attributes.size(), 4u);

    const Attribute& fill = root.attributes[0];
    EXPECT_EQ(fill.value, "#fff");
    EXPECT_EQ(slice(text, *fill.span), "fill = \"&#35;fff\"");
    EXPECT_EQ(slice(text, *fill.value_span), "&#35;fff");

    const Attribute* href = root.attribute(xlink_namespace, "href");
    ASSERT_NE(href, nullptr);
    EXPECT_EQ(href->value, "#a&b");
    EXPECT_EQ(slice(text, *href->span), "xl:href='#a&amp;b'");
    EXPECT_EQ(root.attribute("href"), nullptr) << "a plain lookup never matches a prefixed name";

    const Attribute* version = root.attribute("version");
    ASSERT_NE(version, nullptr) << "defaulted from the DTD";
    EXPECT_EQ(version->value, "1.1");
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
    for (const std::size_t index : {std::size_t{2}, std::size_t{3}}) {
        const Element& element = document->elements[index];
        EXPECT_TRUE(element.from_entity);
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
        EXPECT_NE(document.error().find(c.message_part), std::string::npos) << c.name << ": " << document.error();
    }
}

}  // namespace
}  // namespace quarvelin::xml
