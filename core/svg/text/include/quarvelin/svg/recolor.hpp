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
Result<std::string> recolor_svg(std::string_view svg_text, const std::vector<Recolor>& orders);

}  // namespace quarvelin
