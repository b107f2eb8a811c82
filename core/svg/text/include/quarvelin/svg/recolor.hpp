// Recolouring of SVG text: the literal hexadecimal fill, stroke and gradient stop colours
// of named groups are filled with one colour or tinted in OKLCH, in place; every other
// byte of the text stays as it is. Elements inside `metadata` are never targets.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quarvelin/color/color.hpp"
#include "quarvelin/support/result.hpp"
#include "quarvelin/svg/drawing.hpp"
#include "quarvelin/svg/text_edit.hpp"

namespace quarvelin {

struct Recolor {
    struct Tint {
        Rgb from;  // the colour the groups are drawn in
        Rgb to;
    };
    struct Fill {
        Rgb color;
    };
    std::vector<std::string> ids;
    std::variant<Tint, Fill> kind;
};

// Applies the orders; the first order to reach a colour value decides it. Without any
// effective order the text is returned unread. Fails with "Failed to parse SVG: {}".
//
// Warnings: "Recolor target {} not found in the drawing" and "Gradient {} not found or has
// no stops". Of each kind the first five are written as they come; the rest are counted
// and written once ("{} more recolor targets not found in the drawing", "{} more
// gradients not found or without stops"). Each element is looked at once per call, however
// many orders name it or its groups: what a later order would find there is already decided.
Result<std::string> recolor_svg(std::string_view svg_text, const std::vector<Recolor>& orders);

// True when some order can change a colour: a fill, or a tint to another colour than the
// one it starts from.
bool changes_colors(const std::vector<Recolor>& orders);

// The edits recolor_svg makes, on a text already read (`svg` is the tree of `svg_text`),
// in source order and never overlapping; each lies inside an attribute value.
std::vector<svg_edit::Edit> recolor_edits(std::string_view svg_text, const ParsedSvg& svg,
                                          const std::vector<Recolor>& orders);

}  // namespace quarvelin
