// The element renderers of a face: the factory that makes the renderer of a moving part, the
// discovery of numbered frames, and (through the headers included here) the interface, the
// glyph set cache with its jobs, and the badge. What a preparation needs is all here.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "quarvelin/metadata/clock_metadata.hpp"
#include "quarvelin/renderer/svg/element/badge.hpp"
#include "quarvelin/renderer/svg/element/glyph_cache.hpp"
#include "quarvelin/renderer/svg/element/interface.hpp"
#include "quarvelin/support/result.hpp"

namespace quarvelin {

// The renderer of a moving part: a turning or circling part gets a HandRenderer, a sprite
// with glyphs a GlyphRenderer, any other sprite a SpriteRenderer. A constructor's error
// ("Marker '{}' of element '{}' was not resolved") is returned unchanged.
Result<std::unique_ptr<ElementRenderer>> create_element_renderer(ClockElement element);

// The badge, empty until prepared.
std::unique_ptr<ElementRenderer> create_badge_renderer();

// The number of frames "{prefix}_0", "{prefix}_1", ... that the text's elements (those inside
// `metadata` included) carry as ids, numbered from 0 without gaps. Errors:
// "Failed to parse SVG: {}", "no frames {p}_0, {p}_1 and on in the drawing",
// "frame {p}_{k} is missing: frames are numbered from 0 without gaps".
Result<std::uint32_t> find_frames(std::string_view svg_text, std::string_view prefix);

// The decimal number that ends a frame id: the characters from `digits_at` (just after the
// underscore) to the end, one or more ASCII digits, leading zeros allowed; none when they are
// not all digits or the number does not fit 32 bits.
std::optional<std::uint32_t> parse_frame_index(std::string_view id, std::size_t digits_at);

}  // namespace quarvelin
