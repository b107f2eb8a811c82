// Parsing the built-in face, and one style update that changes its look.
#include <benchmark/benchmark.h>

#include <string>

#include "quarvelin/metadata/parser.hpp"
#include "quarvelin/metadata/style.hpp"
#include "quarvelin/builtin_face/builtin_face.hpp"

namespace {

using namespace quarvelin;

void BM_ParseBuiltinFace(benchmark::State& state) {
    const SettingsMap settings;
    for (auto _ : state) {
        Result<ClockMetadata> metadata = parse_clock_metadata(vembo_face_svg(), settings);
        if (!metadata) state.SkipWithError(metadata.error().c_str());
        benchmark::DoNotOptimize(metadata);
    }
}
BENCHMARK(BM_ParseBuiltinFace)->Unit(benchmark::kMillisecond);

// A style update after which the grooves are hidden and the balls tinted another colour:
// evaluation, recolouring, layer split and the copies of the visible parts.
void BM_StyleUpdateThatChangesTheLook(benchmark::State& state) {
    // The built-in face with rules that follow the time, so that each update evaluates and
    // every second update at an odd second changes the look.
    std::string face(vembo_face_svg());
    const auto replace = [&face](std::string_view from, std::string_view to) {
        face.replace(face.find(from), from.size(), to);
    };
    replace("value=\"$grooves\"", "value=\"$grooves and $second % 2 == 0\"");
    replace("value=\"$ballcolor\"", "value=\"if($second % 2 == 0, $ballcolor, #3050c0)\"");
    Result<ClockMetadata> metadata = parse_clock_metadata(face, SettingsMap{});
    if (!metadata) {
        state.SkipWithError(metadata.error().c_str());
        return;
    }
    ClockStyle style(face, *metadata);
    ClockTime even = ClockTime::test_time();
    ClockTime odd = even;
    odd.second = 1;
    (void)style.update(even);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        StyleChange change = style.update(flip ? odd : even);
        if (!std::holds_alternative<StyleChanged>(change)) state.SkipWithError("no change");
        benchmark::DoNotOptimize(change);
    }
}
BENCHMARK(BM_StyleUpdateThatChangesTheLook)->Unit(benchmark::kMillisecond);

}  // namespace
