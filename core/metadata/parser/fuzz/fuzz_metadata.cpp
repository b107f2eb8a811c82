// Feeds arbitrary faces to the face parser and, when one parses, to the style update: once
// with the tree read at the load handed on, once with the text read again, which must give
// the same looks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "quarvelin/metadata/parser.hpp"
#include "quarvelin/metadata/style.hpp"

// The system font database is built once, on the first face that draws text, and kept for
// the whole process; fontconfig's caches behind it are never freed by design.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

bool same(const quarvelin::StyleChange& a, const quarvelin::StyleChange& b) {
    using quarvelin::StyleChanged;
    if (a.index() != b.index()) return false;
    const auto* one = std::get_if<StyleChanged>(&a);
    const auto* other = std::get_if<StyleChanged>(&b);
    return one == nullptr || (one->svg == other->svg && one->layers == other->layers &&
                              one->elements.size() == other->elements.size() && one->size == other->size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarvelin;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SettingsMap settings;
    settings.insert("backgroundcolor", SettingValue::color(Rgb{1, 2, 3}));
    settings.insert("seconds", SettingValue::boolean(false));
    settings.insert("size", SettingValue::number(70));
    Result<LoadedFace> face = load_face(text, settings);
    if (!face) return 0;
    check(face->metadata.elements.size() <= max_moving_parts);
    ClockStyle read_again{face->svg, face->metadata};
    ClockStyle style{std::move(*face)};
    ClockTime time = ClockTime::test_time();
    check(same(style.update(time), read_again.update(time)));
    time.hour = 13;
    time.minute = 59;
    time.second = 31;
    time.millisecond = 999;
    check(same(style.update(time), read_again.update(time)));
    return 0;
}
