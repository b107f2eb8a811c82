// Elements for the tests, made the way the face parser makes them.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "quarvelin/metadata/clock_metadata.hpp"

namespace quarvelin::element_test {

// Compiles `text` with an empty settings map; a compile error is reported as a non-fatal gtest
// failure carrying the error before value() is taken.
inline ValueExpression formula(std::string_view text) {
    auto expression = ValueExpression::compile(text, SettingsMap{});
    if (!expression) ADD_FAILURE() << expression.error();
    return std::move(expression).value();
}

// A Rotate with only its angle formula and optional centre set; its last three fields stay empty.
inline ClockElement rotate_element(std::string id, std::string_view angle, std::optional<Point> center = std::nullopt) {
    Rotate rotate{formula(angle), center, std::nullopt, std::nullopt, std::nullopt};
    return ClockElement{std::move(id), std::move(rotate)};
}

inline ClockElement sprite_element(std::string id, std::string_view value, std::string frames) {
    return ClockElement{std::move(id), Sprite{formula(value), std::move(frames), std::nullopt}};
}

// The Sprite's frames name is `prefix`, and its placement pairs that prefix with "marker", the
// position and an optional fade.
inline ClockElement glyph_element(std::string id, std::string_view value, std::string prefix,
                                  std::optional<Point> position, std::optional<Fade> fade = std::nullopt) {
    GlyphPlacement placement{prefix, "marker", position, fade};
    return ClockElement{std::move(id), Sprite{formula(value), prefix, std::move(placement)}};
}

inline ClockTime at(std::int32_t year, std::uint32_t month, std::uint32_t day, std::uint32_t hour, std::uint32_t minute,
                    std::uint32_t second, std::uint32_t millisecond) {
    return ClockTime{CalendarDate{year, month, day}, hour, minute, second, millisecond};
}

}  // namespace quarvelin::element_test
