// Draws the golden pictures of the built-in face (golden_face.hpp) with the renderer as it is
// built and stores them in the source tree, or in the folder given as the only argument.
// Run it only when the drawing is meant to change, and look at the pictures before committing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "drive.hpp"
#include "golden_face.hpp"
#include "quarvelin/builtin_face/builtin_face.hpp"

int main(int argc, char** argv) {
    using namespace quarvelin;
    if (std::getenv("DISPLAY") == nullptr) setenv("EGL_PLATFORM", "surfaceless", 1);
    const std::string folder = argc > 1 ? argv[1] : golden::golden_folder();
    int failures = 0;
    std::vector<golden::GoldenCase> cases = golden::golden_cases();
    for (golden::GoldenCase& c : golden::parts_cases()) cases.push_back(std::move(c));
    for (const golden::GoldenCase& c : cases) {
        const std::string_view face = c.face.empty() ? vembo_face_svg() : std::string_view(c.face);
        const RasterImage image =
            quarvelin::testing::draw_offscreen(face, c.settings, golden::kWidth, golden::kHeight, c.time);
        const std::string path = folder + "/" + c.name + ".png";
        if (image.width != golden::kWidth || image.height != golden::kHeight || !golden::write_png(path, image)) {
            std::fprintf(stderr, "%s: not written\n", path.c_str());
            ++failures;
            continue;
        }
        std::printf("%s\n", path.c_str());
    }
    return failures == 0 ? 0 : 1;
}
