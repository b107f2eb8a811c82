// Rasterising a clock face at 1920 x 1080, beside rsvg-convert drawing the same text at the
// same fitted size (which also starts a process and encodes a PNG).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "quarvelin/svg/raster.hpp"

namespace {

const std::string face_path = std::string(QUARVELIN_SOURCE_DIR) + "/core/tests/svg/fixtures/face.svg";

std::string read_face() {
    std::ifstream file(face_path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

void BM_RasterizeFace(benchmark::State& state) {
    const std::string text = read_face();
    for (auto _ : state) {
        auto image = quarvelin::rasterize_svg(text, 1920, 1080);
        if (!image) state.SkipWithError(image.error().c_str());
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_RasterizeFace)->Unit(benchmark::kMillisecond);

void BM_RsvgConvertFace(benchmark::State& state) {
    // The face is square, so it fits into 1920 x 1080 as 1080 x 1080.
    const std::string output = (std::filesystem::temp_directory_path() / "quarvelin_bench_face.png").string();
    const std::string command = "rsvg-convert -w 1080 -h 1080 -o '" + output + "' '" + face_path + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("rsvg-convert failed");
    }
    std::filesystem::remove(output);
}
BENCHMARK(BM_RsvgConvertFace)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
