/*
 * Defines the golden cases and the PNG reading and writing behind them. Each case pairs a name
 * with settings built by `with`, a time of day from testing::at, and face text; the name is also
 * the PNG file stem. An empty face string means the built-in face is drawn. Pictures are stored as
 * 8-bit RGBA through libpng's simplified png_image API, with rows packed tightly.
 */
#include "golden_face.hpp"

#include <png.h>

#include "drive.hpp"

namespace quarvelin::golden {
namespace {

// Inserts the pairs in the order given.
SettingsMap with(std::initializer_list<std::pair<const char*, SettingValue>> values) {
    SettingsMap settings;
    for (const auto& [name, value] : values) settings.insert(name, value);
    return settings;
}

}  // namespace

// Each name carries the time as hhmmss with optional milliseconds, so plain_101045_500 is
// 10:10:45.500. The times cover whole seconds and moments within a second.
std::vector<GoldenCase> golden_cases() {
    using testing::at;
    const SettingsMap plain;
    // Only the ball colour differs from the default look.
    const SettingsMap red = with({{"ballcolor", SettingValue::color(Rgb{255, 0, 0})}});
    const SettingsMap bare = with({{"grooves", SettingValue::boolean(false)},
                                   {"seconds", SettingValue::boolean(false)},
                                   {"ballcolor", SettingValue::color(Rgb{40, 120, 255})}});
    // A size of 60 together with a different background colour.
    const SettingsMap small =
        with({{"size", SettingValue::number(60)}, {"backgroundcolor", SettingValue::color(Rgb{30, 60, 30})}});
    return {
        {"plain_000000", plain, at(0, 0, 0), ""},
        {"plain_031500", plain, at(3, 15, 0), ""},
        {"plain_101045_500", plain, at(10, 10, 45, 500), ""},
        {"plain_074122_250", plain, at(7, 41, 22, 250), ""},
        {"plain_235959_999", plain, at(23, 59, 59, 999), ""},
        {"plain_120007_040", plain, at(12, 0, 7, 40), ""},
        {"red_061837", red, at(6, 18, 37), ""},
        {"red_091452_750", red, at(9, 14, 52, 750), ""},
        {"bare_044430", bare, at(4, 44, 30), ""},
        {"bare_165013_125", bare, at(16, 50, 13, 125), ""},
        {"small_010101", small, at(1, 1, 1), ""},
        {"small_195733_600", small, at(19, 57, 33, 600), ""},
    };
}

std::vector<GoldenCase> parts_cases() {
    using testing::at;
    // A face with carried, sprite and blurred parts. The arm turns 6° a second plus 0.006° a
    // millisecond; at 08:14:07.250 that is 42 + 1.5 = 43.5°. The moon turns 0.36° a millisecond
    // about (150, 40), with parent="arm". The digit shows f_(second % 3), which is f_1 at 7 s. The
    // shadowed group turns 6° a minute, which is 84° at minute 14.
    const std::string face =
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="300" height="200" viewBox="0 0 300 200">
  <defs><filter id="blur" x="-50%" y="-50%" width="200%" height="200%"><feGaussianBlur stdDeviation="3"/></filter></defs>
  <rect width="300" height="200" fill="#203040"/>
  <circle cx="150" cy="100" r="70" fill="none" stroke="#8090a0" stroke-width="3"/>
  <g id="arm"><rect x="148" y="40" width="4" height="62" fill="#e0c060"/>
    <circle cx="150" cy="40" r="10" fill="#c04040" stroke="#ffffff" stroke-width="2"/></g>
  <g id="moon"><circle cx="150" cy="18" r="5" fill="#80c0ff"/></g>
  <g id="digit">
    <g id="f_0"><rect x="20" y="150" width="30" height="30" fill="#ff8000"/></g>
    <g id="f_1"><circle cx="35" cy="165" r="15" fill="#00c080"/></g>
    <g id="f_2"><path d="M20 180 L35 150 L50 180 Z" fill="#c000c0"/></g>
  </g>
  <g id="shadowed"><rect x="234" y="144" width="40" height="30" fill="#000000" opacity="0.7" filter="url(#blur)"/>
    <rect x="230" y="140" width="40" height="30" fill="#f0f0f0"/></g>
  <metadata><quarvelin>
    <rotate id="arm" value="$second * 6 + $millisecond * 0.006" center-x="150" center-y="100"/>
    <rotate id="moon" value="$millisecond * 0.36" center-x="150" center-y="40" parent="arm"/>
    <sprite id="digit" value="$second % 3" glyphs="f"/>
    <rotate id="shadowed" value="$minute * 6" center-x="250" center-y="155"/>
  </quarvelin></metadata>
</svg>)svg";
    return {
        {"parts_000000", SettingsMap{}, at(0, 0, 0), face},
        {"parts_081407_250", SettingsMap{}, at(8, 14, 7, 250), face},
        {"parts_174452_875", SettingsMap{}, at(17, 44, 52, 875), face},
    };
}

// QUARVELIN_SOURCE_DIR is a build-time definition, so this path points into the source tree and
// not into the build folder.
std::string golden_folder() { return std::string(QUARVELIN_SOURCE_DIR) + "/core/renderer/svg/renderer/tests/golden"; }

bool write_png(const std::string& path, const RasterImage& image) {
    png_image png{};
    // libpng's simplified API requires the version field to be set before use.
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGBA;
    // A row stride of 0 tells libpng that rows are packed at width × 4 bytes, which matches
    // RasterImage's pixels. A nonzero return means success.
    const bool written = png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return written;
}

std::optional<RasterImage> read_png(const std::string& path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) return std::nullopt;
    // The format is set after the header is read, so libpng converts whatever the file holds to
    // 8-bit RGBA.
    png.format = PNG_FORMAT_RGBA;
    RasterImage image;
    image.width = png.width;
    image.height = png.height;
    // PNG_IMAGE_SIZE works out the buffer size from width, height and the format just set, so it
    // must come after that assignment.
    image.pixels.resize(PNG_IMAGE_SIZE(png));
    // On failure the png_image is freed before returning none.
    if (png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr) == 0) {
        png_image_free(&png);
        return std::nullopt;
    }
    return image;
}

}  // namespace quarvelin::golden
