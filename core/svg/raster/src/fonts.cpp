// The system font database: fontconfig's configuration, built once for the process, with
// the generic families preferring the fonts faces are usually drawn with. librsvg draws
// text through pango, which takes fontconfig's current configuration.
#include <fontconfig/fontconfig.h>

#include <mutex>

#include "quarvelin/support/log.hpp"
#include "quarvelin/svg/raster.hpp"

namespace quarvelin {

namespace {

constexpr std::string_view kTarget = "quarvelin_core::svg::raster";

// Loaded before the system configuration so that these preferences come first.
constexpr const char* generic_families = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias><family>serif</family><prefer><family>Times New Roman</family></prefer></alias>
  <alias><family>sans-serif</family><prefer><family>Arial</family></prefer></alias>
  <alias><family>cursive</family><prefer><family>Comic Sans MS</family></prefer></alias>
  <alias><family>fantasy</family><prefer><family>Impact</family></prefer></alias>
  <alias><family>monospace</family><prefer><family>Courier New</family></prefer></alias>
</fontconfig>
)";

class FontconfigDatabase final : public FontDatabase {
public:
    explicit FontconfigDatabase(std::size_t faces) : faces_(faces) {}
    std::size_t face_count() const override { return faces_; }

private:
    std::size_t faces_;
};

std::shared_ptr<const FontDatabase> build_database() {
    FcConfig* config = FcConfigCreate();
    std::size_t faces = 0;
    if (config != nullptr) {
        FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(generic_families), FcTrue);
        FcConfigParseAndLoad(config, nullptr, FcTrue);
        FcConfigBuildFonts(config);
        if (FcFontSet* set = FcConfigGetFonts(config, FcSetSystem)) {
            faces = static_cast<std::size_t>(set->nfont);
        }
        // Kept for the whole process as the current configuration.
        FcConfigSetCurrent(config);
    }
    QV_DEBUG(kTarget, "Loaded system fonts: {} faces", faces);
    return std::make_shared<FontconfigDatabase>(faces);
}

}  // namespace

std::shared_ptr<const FontDatabase> system_font_database() {
    // Never destroyed: detached workers may still ask for it while the process exits.
    static const auto* const database = new std::shared_ptr<const FontDatabase>(build_database());
    return *database;
}

}  // namespace quarvelin
