// Feeds arbitrary faces to the face parser and, when one parses, to the style update.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "quarvelin/metadata/parser.hpp"
#include "quarvelin/metadata/style.hpp"

// The system font database is built once, on the first face that draws text, and kept for
// the whole process; fontconfig's caches behind it are never freed by design.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarvelin;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SettingsMap settings;
    settings.insert("backgroundcolor", SettingValue::color(Rgb{1, 2, 3}));
    settings.insert("seconds", SettingValue::boolean(false));
    settings.insert("size", SettingValue::number(70));
    Result<ClockMetadata> metadata = parse_clock_metadata(text, settings);
    if (!metadata) return 0;
    ClockStyle style{std::string(text), std::move(*metadata)};
    ClockTime time = ClockTime::test_time();
    (void)style.update(time);
    time.hour = 13;
    time.minute = 59;
    time.second = 31;
    time.millisecond = 999;
    (void)style.update(time);
    return 0;
}
