// The XML reader over expat.
//
// expat reports every element with the byte position of the event that produced it; for
// an element written in the text that is its tag, for one that comes out of an internal
// entity it is the "&name;" reference. Attribute positions are not reported at all, so
// they are found by scanning the start tag again: expat has already checked that it is
// well-formed, which keeps the scan simple.
#include <expat.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "quarvelin/svg/text_edit.hpp"
#include "quarvelin/svg/xml.hpp"

namespace quarvelin::xml {

const Attribute* Element::attribute(std::string_view name) const {
    for (const Attribute& attribute : attributes) {
        if (attribute.namespace_uri.empty() && attribute.local_name == name) return &attribute;
    }
    return nullptr;
}

const Attribute* Element::attribute(std::string_view uri, std::string_view name) const {
    for (const Attribute& attribute : attributes) {
        if (attribute.namespace_uri == uri && attribute.local_name == name) return &attribute;
    }
    return nullptr;
}

std::optional<std::string_view> Element::id() const {
    const Attribute* found = attribute("id");
    if (found == nullptr) return std::nullopt;
    return std::string_view(found->value);
}

bool Document::is_descendant(std::size_t element, std::size_t ancestor) const {
    for (std::size_t at = elements[element].parent; at != no_element; at = elements[at].parent) {
        if (at == ancestor) return true;
    }
    return false;
}

namespace {

// Separates a namespace URI from the local name in the names expat hands over. A control
// character cannot appear in a well-formed document, so it never clashes with a URI.
constexpr char namespace_separator = '\x01';

using svg_edit::is_xml_space;

void split_name(const char* name, std::string& uri, std::string& local) {
    const char* separator = std::strchr(name, namespace_separator);
    if (separator == nullptr) {
        uri.clear();
        local.assign(name);
    } else {
        uri.assign(name, separator);
        local.assign(separator + 1);
    }
}

struct RawAttribute {
    std::string_view name;
    ByteRange span;
    ByteRange value_span;
};

// Scans a start tag that expat found well-formed: "<name (S attr S? = S? quoted)* S? /?>".
// Namespace declarations are left out, as expat leaves them out of its attribute list.
// False when the tag does not read as expected.
bool scan_start_tag(std::string_view text, ByteRange tag, std::vector<RawAttribute>& found) {
    found.clear();
    std::size_t at = svg_edit::tag_name_end(text, tag);
    const std::size_t end = tag.end;
    for (;;) {
        while (at < end && is_xml_space(text[at])) ++at;
        if (at >= end || text[at] == '/' || text[at] == '>') break;
        const std::size_t name_start = at;
        while (at < end && !is_xml_space(text[at]) && text[at] != '=') ++at;
        const std::string_view name = text.substr(name_start, at - name_start);
        while (at < end && is_xml_space(text[at])) ++at;
        if (at >= end || text[at] != '=') return false;
        ++at;
        while (at < end && is_xml_space(text[at])) ++at;
        if (at >= end || (text[at] != '"' && text[at] != '\'')) return false;
        const char quote = text[at];
        const std::size_t value_start = at + 1;
        const std::size_t close = text.find(quote, value_start);
        if (close == std::string_view::npos || close >= end) return false;
        at = close + 1;
        if (name == "xmlns" || name.starts_with("xmlns:")) continue;
        found.push_back(RawAttribute{name, ByteRange{name_start, at}, ByteRange{value_start, close}});
    }
    return true;
}

std::string_view local_part(std::string_view qualified) {
    const std::size_t colon = qualified.find(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

struct ReadState {
    std::string_view text;
    XML_Parser parser = nullptr;
    Document document;
    std::vector<std::size_t> open;  // indices of the elements not yet closed
    std::string refusal;            // why the reader was stopped
    std::vector<RawAttribute> raw;  // the attributes of the start tag at hand
};

// Stops the reader with a message that names where it stopped.
void refuse(ReadState& state, std::string_view why) {
    state.refusal = fmt::format("{} at line {}, column {}", why, XML_GetCurrentLineNumber(state.parser),
                                XML_GetCurrentColumnNumber(state.parser) + 1);
    XML_StopParser(state.parser, XML_FALSE);
}

void XMLCALL on_start(void* user, const XML_Char* name, const XML_Char** atts) {
    auto& state = *static_cast<ReadState*>(user);
    if (!state.refusal.empty()) return;
    if (state.open.size() > max_depth) {
        return refuse(state, fmt::format("elements are nested more than {} levels deep", max_depth));
    }
    if (state.document.elements.size() >= max_elements) {
        return refuse(state, fmt::format("the document holds more than {} elements", max_elements));
    }
    const auto index = static_cast<std::size_t>(XML_GetCurrentByteIndex(state.parser));
    const auto count = static_cast<std::size_t>(XML_GetCurrentByteCount(state.parser));

    Element element;
    split_name(name, element.namespace_uri, element.local_name);
    element.parent = state.open.empty() ? no_element : state.open.back();
    element.depth = state.open.size();
    element.range = ByteRange{index, index + count};
    // An element written in the text starts at its "<"; one that comes out of an entity
    // reports the reference (or, for later elements of the same replacement text, an
    // event of zero length at the reference).
    const bool written = count > 0 && index + count <= state.text.size() && state.text[index] == '<';
    element.from_entity = !written || (!state.open.empty() && state.document.elements[state.open.back()].from_entity);
    if (!element.from_entity) element.start_tag = element.range;

    const int specified = XML_GetSpecifiedAttributeCount(state.parser);
    std::vector<RawAttribute>& raw = state.raw;
    bool raw_matches = element.start_tag.has_value() && scan_start_tag(state.text, *element.start_tag, raw) &&
                       raw.size() == static_cast<std::size_t>(specified / 2);
    std::size_t names = 0;
    while (atts[names] != nullptr) names += 2;
    element.attributes.reserve(names / 2);
    for (int i = 0; atts[i] != nullptr; i += 2) {
        Attribute attribute;
        split_name(atts[i], attribute.namespace_uri, attribute.local_name);
        attribute.value.assign(atts[i + 1]);
        element.attributes.push_back(std::move(attribute));
    }
    for (std::size_t i = 0; raw_matches && i < raw.size(); ++i) {
        raw_matches = local_part(raw[i].name) == element.attributes[i].local_name;
    }
    if (raw_matches) {
        for (std::size_t i = 0; i < raw.size(); ++i) {
            element.attributes[i].span = raw[i].span;
            element.attributes[i].value_span = raw[i].value_span;
        }
    }

    const std::size_t position = state.document.elements.size();
    if (element.parent != no_element) state.document.elements[element.parent].children.push_back(position);
    state.document.elements.push_back(std::move(element));
    state.open.push_back(position);
}

void XMLCALL on_end(void* user, const XML_Char*) {
    auto& state = *static_cast<ReadState*>(user);
    if (!state.refusal.empty()) return;
    const auto index = static_cast<std::size_t>(XML_GetCurrentByteIndex(state.parser));
    const auto count = static_cast<std::size_t>(XML_GetCurrentByteCount(state.parser));
    const std::size_t position = state.open.back();
    Element& element = state.document.elements[position];
    element.descendants = state.document.elements.size() - position - 1;
    state.open.pop_back();
    if (element.from_entity) {
        // The whole reference, as far as it was reported.
        element.range.end = std::max(element.range.end, index + count);
        return;
    }
    element.range.end = index + count;
    if (count == 0) {
        // "<x/>": the end event sits just after the tag, which the start event already covered.
        element.range.end = std::max(element.range.end, element.start_tag->end);
    }
}

int XMLCALL refuse_external_entity(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
    return XML_STATUS_ERROR;
}

bool starts_with_bytes(std::string_view text, std::initializer_list<unsigned char> bytes) {
    if (text.size() < bytes.size()) return false;
    std::size_t at = 0;
    for (const unsigned char byte : bytes) {
        if (static_cast<unsigned char>(text[at++]) != byte) return false;
    }
    return true;
}

bool is_space(char c) { return svg_edit::is_xml_space(c); }

// The value of `encoding` in an XML declaration at the start of the text, or none.
std::optional<std::string_view> declared_encoding(std::string_view text) {
    if (!text.starts_with("<?xml") || text.size() < 6 || !is_space(text[5])) return std::nullopt;
    const std::size_t close = text.find("?>");
    const std::string_view declaration = text.substr(0, close);
    std::size_t at = declaration.find("encoding");
    if (at == std::string_view::npos) return std::nullopt;
    at += std::string_view("encoding").size();
    while (at < declaration.size() && is_space(declaration[at])) ++at;
    if (at >= declaration.size() || declaration[at] != '=') return std::nullopt;
    ++at;
    while (at < declaration.size() && is_space(declaration[at])) ++at;
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\'')) return std::nullopt;
    const std::size_t end = declaration.find(declaration[at], at + 1);
    if (end == std::string_view::npos) return std::nullopt;
    return declaration.substr(at + 1, end - at - 1);
}

bool is_utf8_name(std::string_view name) {
    constexpr std::string_view utf8 = "utf-8";
    return name.size() == utf8.size() && std::equal(name.begin(), name.end(), utf8.begin(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
           });
}

}  // namespace

std::optional<std::string> foreign_encoding(std::string_view text) {
    // UTF-32 first: its little-endian mark begins like UTF-16's.
    struct Mark {
        std::initializer_list<unsigned char> bytes;
        const char* name;
    };
    const Mark marks[] = {
        {{0x00, 0x00, 0xFE, 0xFF}, "UTF-32BE (by its byte order mark)"},
        {{0xFF, 0xFE, 0x00, 0x00}, "UTF-32LE (by its byte order mark)"},
        {{0xFE, 0xFF}, "UTF-16BE (by its byte order mark)"},
        {{0xFF, 0xFE}, "UTF-16LE (by its byte order mark)"},
        // A document starts with "<" (or white space before it would be an error anyway).
        {{0x00, 0x00, 0x00, '<'}, "UTF-32BE (by the zero bytes around its first character)"},
        {{'<', 0x00, 0x00, 0x00}, "UTF-32LE (by the zero bytes around its first character)"},
        {{0x00, '<'}, "UTF-16BE (by the zero bytes around its first character)"},
        {{'<', 0x00}, "UTF-16LE (by the zero bytes around its first character)"},
    };
    for (const Mark& mark : marks) {
        if (starts_with_bytes(text, mark.bytes)) return std::string(mark.name);
    }
    if (starts_with_bytes(text, {0xEF, 0xBB, 0xBF})) text.remove_prefix(3);
    const std::optional<std::string_view> declared = declared_encoding(text);
    if (!declared || is_utf8_name(*declared)) return std::nullopt;
    return fmt::format("{} (by its XML declaration)", *declared);
}

Result<Document> read(std::string_view text) {
    if (const std::optional<std::string> encoding = foreign_encoding(text)) {
        return fail(fmt::format("the text is {}, but it must be UTF-8", *encoding));
    }
    std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(
        XML_ParserCreateNS("UTF-8", namespace_separator), &XML_ParserFree);
    if (!parser) return fail(std::string("out of memory"));

    ReadState state;
    state.text = text;
    state.parser = parser.get();
    XML_SetUserData(parser.get(), &state);
    XML_SetElementHandler(parser.get(), &on_start, &on_end);
    XML_SetExternalEntityRefHandler(parser.get(), &refuse_external_entity);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

    constexpr std::size_t chunk = std::size_t{1} << 30;
    std::size_t fed = 0;
    do {
        const std::size_t size = std::min(chunk, text.size() - fed);
        const bool last = fed + size == text.size();
        if (XML_Parse(parser.get(), text.data() + fed, static_cast<int>(size), last) != XML_STATUS_OK) {
            if (!state.refusal.empty()) return fail(std::move(state.refusal));
            const XML_Error code = XML_GetErrorCode(parser.get());
            return fail(fmt::format("{} at line {}, column {}", XML_ErrorString(code),
                                    XML_GetCurrentLineNumber(parser.get()),
                                    XML_GetCurrentColumnNumber(parser.get()) + 1));
        }
        fed += size;
    } while (fed < text.size());

    if (state.document.elements.empty()) return fail(std::string("no element found"));
    return std::move(state.document);
}

}  // namespace quarvelin::xml
