// Reads arbitrary bytes as XML and checks the ranges the reader reports.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quarvelin/svg/xml.hpp"

namespace {

// A failed condition traps at once, so the fuzzer records the input as a crash instead of a normal
// return.
void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto document = quarvelin::xml::read(text);
    // A refused text has nothing to check; the range rules below only bind documents the reader
    // accepts.
    if (!document) return 0;
    const auto& elements = document->elements;
    check(!elements.empty() && elements.front().parent == quarvelin::xml::no_element);
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const auto& element = elements[i];
        check(element.range.start <= element.range.end && element.range.end <= size);
        // subtree_end(i) is i + 1 + descendants, so bounding it by the element count shows every
        // descendant count stays inside the list.
        check(element.depth <= quarvelin::xml::max_depth && document->subtree_end(i) <= elements.size());
        if (element.parent != quarvelin::xml::no_element) {
            // A parent comes earlier in document order, and its contiguous subtree must reach past
            // the child.
            check(element.parent < i && i < document->subtree_end(element.parent));
            check(elements[element.parent].range.contains(element.range));
        }
        // An element expanded from an entity has only the range of its "&name;" reference and no
        // start tag, so the tag checks below do not apply to it.
        if (element.from_entity) {
            check(!element.start_tag);
            continue;
        }
        check(element.start_tag && text[element.range.start] == '<');
        check(element.range.contains(*element.start_tag));
        for (const auto& attribute : element.attributes) {
            // An attribute defaulted from the DTD has no span in the text, so it has nothing to
            // check.
            if (!attribute.span) continue;
            check(element.start_tag->contains(*attribute.span));
            check(attribute.value_span && attribute.span->contains(*attribute.value_span));
        }
    }
    return 0;
}
