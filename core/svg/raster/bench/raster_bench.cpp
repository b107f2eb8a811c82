// Rasterising a clock face at 1920 x 1080, beside rsvg-convert drawing the same text at the
// same fitted size (which also starts a process and encodes a PNG). Faces: the built-in
// face and the small test face.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "quarvelin/svg/raster.hpp"

namespace {

const std::string faces[] = {
    std::string(QUARVELIN_SOURCE_DIR) + "/core/builtin_face/vembo.svg",
    std::string(QUARVELIN_SOURCE_DIR) + "/core/svg/raster/tests/fixtures/face.svg",
};

std::string read_face(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

void BM_RasterizeFace(benchmark::State& state) {
    const std::string text = read_face(faces[state.range(0)]);
    for (auto _ : state) {
        auto image = quarvelin::rasterize_svg(text, 1920, 1080);
        if (!image) state.SkipWithError(image.error().c_str());
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_RasterizeFace)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RsvgConvertFace(benchmark::State& state) {
    // Both faces are square, so they fit into 1920 x 1080 as 1080 x 1080.
    const std::string output = (std::filesystem::temp_directory_path() / "quarvelin_bench_face.png").string();
    const std::string command = "rsvg-convert -w 1080 -h 1080 -o '" + output + "' '" + faces[state.range(0)] + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("rsvg-convert failed");
    }
    std::filesystem::remove(output);
}
BENCHMARK(BM_RsvgConvertFace)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
