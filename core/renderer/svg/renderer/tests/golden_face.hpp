// The built-in face drawn offscreen at a dozen instants (and a face of other parts at a few),
// as stored golden pictures: the cases,
// where their PNG files live, and reading and writing them. The pictures are made by
// quarvelin_core_renderer_svg_renderer_golden_writer and compared by golden_face_test.cpp, so
// that a change in how the clock is drawn shows up as a change of pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quarvelin/metadata/formula/clock_time.hpp"
#include "quarvelin/settings/settings_map.hpp"
#include "quarvelin/support/raster_image.hpp"

namespace quarvelin::golden {

// A 16:9 window, so that the face is letterboxed as on a screen.
inline constexpr std::uint32_t kWidth = 480;
inline constexpr std::uint32_t kHeight = 270;

struct GoldenCase {
    std::string name;  // the file is "{name}.png"
    SettingsMap settings;
    ClockTime time;
    std::string face;  // the face text: the built-in face unless given
};

// The dozen instants: the default look and a few settings, whole seconds and moments within
// a second.
std::vector<GoldenCase> golden_cases();

// A face with what the built-in one lacks, at a few instants: a part carried round by
// another, a sprite of three frames, a turning part with a blurred shadow reaching beyond
// its shape.
std::vector<GoldenCase> parts_cases();

// The folder of the stored pictures in the source tree.
std::string golden_folder();

// Writes the picture as an 8-bit RGBA PNG; false when the file cannot be written.
bool write_png(const std::string& path, const RasterImage& image);
// Reads a picture written by write_png; none when the file is missing or unreadable.
std::optional<RasterImage> read_png(const std::string& path);

}  // namespace quarvelin::golden
