// Finding elements of the drawing: ids are looked up outside `metadata`, where a face's own
// rules name the groups they act on.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "quarvelin/svg/xml.hpp"

namespace quarvelin {

// The first element outside `metadata` that has an id for which `matches(id)` holds.
template <class Matches>
std::optional<std::size_t> find_drawn_element_if(const xml::Document& document, Matches matches) {
    for (std::size_t index = 0; index < document.elements.size(); ++index) {
        const auto id = document.elements[index].id();
        if (id && matches(*id) && !document.is_within(index, "metadata")) return index;
    }
    return std::nullopt;
}

// The first element outside `metadata` whose id is `id`.
inline std::optional<std::size_t> find_drawn_element(const xml::Document& document, std::string_view id) {
    return find_drawn_element_if(document, [id](std::string_view found) { return found == id; });
}

}  // namespace quarvelin
