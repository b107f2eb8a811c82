/*
 * Derives the looks the preparation tests draw from face text: the clock metadata is parsed with
 * no settings, a style is built from it, and the first update at the test time supplies the face
 * text, layers, elements and scale. The built-in and small looks are made once each and then
 * shared by every test. The pipeline set is created once, on the shared test GPU, and each
 * worker_gpu() hands out a copy of it. TearDown pumps the device's thread until the workers have
 * let go of their copies, waits for the helpers to end, and only then tears down the GPU fixture.
 */
#include "preparation_fixture.hpp"

#include "helpers_testing.hpp"
#include "quarvelin/builtin_face/builtin_face.hpp"
#include "quarvelin/metadata/parser.hpp"

namespace quarvelin::preparation_test {

namespace {

// Both sprites name the glyph set "d", so its frames d_0 and d_1 form one set of glyph jobs shared
// by the two digits. The circles left and right only mark where each digit sits.
constexpr std::string_view kSmallFace =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">
  <rect width="100" height="100" fill="#204060"/>
  <g id="hand"><rect x="48" y="10" width="4" height="40" fill="#ffffff"/></g>
  <g id="d_0"><rect x="10" y="70" width="8" height="12" fill="#ff0000"/></g>
  <g id="d_1"><rect x="10" y="70" width="4" height="12" fill="#00ff00"/></g>
  <circle id="left" cx="30" cy="80" r="1" fill="none"/>
  <circle id="right" cx="60" cy="80" r="1" fill="none"/>
  <rect x="0" y="95" width="100" height="5" fill="#808080"/>
  <metadata><quarvelin>
    <rotate id="hand" value="$second * 6" center-x="50" center-y="50"/>
    <sprite id="tens" value="$second % 2" glyphs="d" at="left"/>
    <sprite id="ones" value="($second + 1) % 2" glyphs="d" at="right"/>
  </quarvelin></metadata>
</svg>)";

}  // namespace

Look look_of(std::string_view face_text) {
    Result<ClockMetadata> metadata = parse_clock_metadata(face_text, SettingsMap{});
    if (!metadata) {
        ADD_FAILURE() << metadata.error();
        // An empty Look is returned after the failure is recorded, so the calling test fails on
        // its own checks instead of reading a missing value.
        return {};
    }
    ClockStyle style{std::string(face_text), std::move(*metadata)};
    StyleChange change = style.update(ClockTime::test_time());
    auto* changed = std::get_if<StyleChanged>(&change);
    if (changed == nullptr) {
        ADD_FAILURE() << "the first style update gave no look";
        return {};
    }
    return Look{std::move(changed->svg), std::move(changed->layers), std::move(changed->elements), changed->size};
}

const Look& builtin_look() {
    // Built on the first call and never freed, so the returned reference stays valid to the end of
    // the program.
    static const Look* look = new Look(look_of(vembo_face_svg()));
    return *look;
}

const Look& small_look() {
    static const Look* look = new Look(look_of(kSmallFace));
    return *look;
}

const std::shared_ptr<const ClockPipelines>& PreparationTest::worker_pipelines() {
    // Kept for the whole program, like the device.
    static const auto* pipelines = new std::shared_ptr<const ClockPipelines>(
        std::make_shared<ClockPipelines>(create_clock_pipelines(*gpu_test::shared_gpu(), gpu_test::kTargetFormat)));
    return *pipelines;
}

PreparationGpu PreparationTest::worker_gpu() const {
    return PreparationGpu(gpu_->device.share(), gpu_->queue.share(), worker_pipelines(), gpu_->device_thread);
}

void PreparationTest::TearDown() {
    if (gpu_ != nullptr) {
        // The static holder keeps one reference and each worker_gpu() copy adds one, so a count of
        // 1 means every worker has let go. Pumping runs the releases that were forwarded to the
        // device's thread.
        gpu_test::pump_until(
            *gpu_->device_thread, [] { return worker_pipelines().use_count() == 1; },
            "the workers letting go of their GPU share");
    }
    // No helper still parses when the test program ends and the libraries it uses go away.
    helpers_testing::no_helper_left();
    // Runs last, so the device still exists while the loop above pumps its thread.
    GpuTest::TearDown();
}

}  // namespace quarvelin::preparation_test
