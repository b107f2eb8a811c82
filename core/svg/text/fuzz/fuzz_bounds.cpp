// The bounds crop and the other in-place edits on arbitrary texts: the first line is the
// id of the bounds rectangle, the rest the SVG text. The edits made on a tree read once
// must give what reading the edited text again gives.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quarvelin/svg/bounds.hpp"
#include "quarvelin/svg/layers.hpp"
#include "quarvelin/svg/recolor.hpp"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string_view id = newline == std::string_view::npos ? std::string_view() : input.substr(0, newline);
    const std::string_view text = newline == std::string_view::npos ? input : input.substr(newline + 1);

    const bool readable = quarvelin::parse_svg_xml(text).has_value();
    const auto bounds = quarvelin::find_bounds_rect(text, id);
    if (bounds) check(bounds->width > 0.0f && bounds->height > 0.0f);

    const quarvelin::BoundsRect rect = bounds ? *bounds : quarvelin::BoundsRect{1, 2, 3.5f, 4};
    const auto cropped = quarvelin::apply_bounds(text, rect);
    check(cropped.has_value() == readable);
    if (cropped) {
        const auto again = quarvelin::apply_bounds(*cropped, rect);
        check(again && *again == *cropped);
        auto document = quarvelin::parse_svg_xml(text);
        const auto in_place = quarvelin::apply_bounds(text, *document, rect);
        check(in_place && *in_place == *cropped);
        const auto reread = quarvelin::parse_svg_xml(*cropped);
        check(reread && *reread == *document);
    }

    if (readable) {
        const std::string name(id);
        const std::vector<quarvelin::ElementPlace> places{{name, quarvelin::ElementPlace::Match::Exact}};
        const auto layers = quarvelin::cut_static_slices(text, {name}, {name}, places);
        check(layers && layers->size() == 2 && (*layers)[0].has_value());
        const std::vector<quarvelin::Recolor> orders{
            quarvelin::Recolor{{name}, quarvelin::Recolor::Fill{quarvelin::Rgb{1, 2, 3}}}};
        const auto recolored = quarvelin::recolor_svg(text, orders);
        check(recolored && recolored->size() <= text.size() + text.size() * 4);
        // Recolouring and cutting on one reading equal cutting the recoloured text.
        const auto svg = quarvelin::read_svg(text);
        const auto edits = quarvelin::recolor_edits(text, **svg, orders);
        const auto recolored_layers = quarvelin::cut_static_slices(*recolored, {"x"}, {name}, places);
        check(recolored_layers &&
              *recolored_layers == quarvelin::cut_static_slices(text, **svg, edits, {"x"}, {name}, places));
    }
    return 0;
}
