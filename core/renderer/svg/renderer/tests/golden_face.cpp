#include "golden_face.hpp"

#include <png.h>

#include "drive.hpp"

namespace quarvelin::golden {
namespace {

SettingsMap with(std::initializer_list<std::pair<const char*, SettingValue>> values) {
    SettingsMap settings;
    for (const auto& [name, value] : values) settings.insert(name, value);
    return settings;
}

}  // namespace

std::vector<GoldenCase> golden_cases() {
    using testing::at;
    const SettingsMap plain;
    const SettingsMap red = with({{"ballcolor", SettingValue::color(Rgb{255, 0, 0})}});
    const SettingsMap bare = with({{"grooves", SettingValue::boolean(false)},
                                   {"seconds", SettingValue::boolean(false)},
                                   {"ballcolor", SettingValue::color(Rgb{40, 120, 255})}});
    const SettingsMap small =
        with({{"size", SettingValue::number(60)}, {"backgroundcolor", SettingValue::color(Rgb{30, 60, 30})}});
    return {
        {"plain_000000", plain, at(0, 0, 0)},
        {"plain_031500", plain, at(3, 15, 0)},
        {"plain_101045_500", plain, at(10, 10, 45, 500)},
        {"plain_074122_250", plain, at(7, 41, 22, 250)},
        {"plain_235959_999", plain, at(23, 59, 59, 999)},
        {"plain_120007_040", plain, at(12, 0, 7, 40)},
        {"red_061837", red, at(6, 18, 37)},
        {"red_091452_750", red, at(9, 14, 52, 750)},
        {"bare_044430", bare, at(4, 44, 30)},
        {"bare_165013_125", bare, at(16, 50, 13, 125)},
        {"small_010101", small, at(1, 1, 1)},
        {"small_195733_600", small, at(19, 57, 33, 600)},
    };
}

std::string golden_folder() { return std::string(QUARVELIN_SOURCE_DIR) + "/core/renderer/svg/renderer/tests/golden"; }

bool write_png(const std::string& path, const RasterImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGBA;
    const bool written = png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return written;
}

std::optional<RasterImage> read_png(const std::string& path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) return std::nullopt;
    png.format = PNG_FORMAT_RGBA;
    RasterImage image;
    image.width = png.width;
    image.height = png.height;
    image.pixels.resize(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr) == 0) {
        png_image_free(&png);
        return std::nullopt;
    }
    return image;
}

}  // namespace quarvelin::golden
