// The program ends while workers still run: the event-loop thread drops everything it holds
// (handles, receivers, the device) and ends the process as the program does (end_process);
// detached workers are never joined. The process-wide objects they use (the logger, the
// system font database, the GPU library, libxml2 under the SVG renderer) must stay usable
// until the process is gone, and no sanitizer may report anything.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "preparation_fixture.hpp"
#include "quarvelin/support/log.hpp"
#include "quarvelin/support/process.hpp"

namespace quarvelin::preparation_test {
namespace {

// A text element makes the renderer take the system font database; an empty one shapes no
// text, so the text shaper's own exit-time clean-up (outside this program's reach) stays out
// of the picture.
const std::string kTextFace =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20">)"
    R"(<rect width="40" height="20" fill="#336699"/><text x="2" y="15" font-size="12"></text></svg>)";

[[noreturn]] void exit_while_workers_run() {
    setenv("EGL_PLATFORM", "surfaceless", 1);
    // Every worker writes debug lines up to its end.
    log::configure("debug", "never", "");
    auto gpu = std::make_unique<gpu::Gpu>();
    if (auto made = gpu::create_gpu()) {
        *gpu = std::move(*made);
    } else {
        std::_Exit(3);
    }
    auto pipelines = std::make_shared<const ClockPipelines>(create_clock_pipelines(*gpu, gpu_test::kTargetFormat));
    const auto share = [&] {
        return PreparationGpu(gpu->device.share(), gpu->queue.share(), pipelines, gpu->device_thread);
    };
    const Look& look = builtin_look();

    std::vector<PreparationHandle> preparations;
    std::vector<OneShotReceiver<FullSizeLayers>> full_size;
    std::vector<OneShotReceiver<RestyleMessage>> restyles;
    for (int i = 0; i < 3; ++i) {
        preparations.push_back(spawn_preparation(
            Preparation::create(share(), look.svg_text, look.layer_texts, look.elements, 1920, 1080, look.scale)));
        restyles.push_back(spawn_restyle(
            RestyleJob{look.svg_text, look.layer_texts, look.elements, std::nullopt, 1920, 1080, look.scale}, share()));
    }
    // Many small text layers: the system font database is asked for again and again.
    for (int i = 0; i < 8; ++i) {
        full_size.push_back(spawn_full_size_layers(LayerList(5000, kTextFace), PixelSize{40, 20}));
    }
    // A few frames' worth of forwarded work, so that workers are in the middle of their steps.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
    while (std::chrono::steady_clock::now() < until) {
        if (gpu->device_thread->pump() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The event loop ends: receivers, handles, pipelines and then the device are dropped on
    // this thread, and the process ends without waiting for anyone.
    preparations.clear();
    full_size.clear();
    restyles.clear();
    pipelines.reset();
    gpu.reset();
    end_process(0);
}

TEST(ProgramExit, WhileWorkersStillRunItEndsCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int round = 0; round < 3; ++round) {
        EXPECT_EXIT(exit_while_workers_run(), ::testing::ExitedWithCode(0),
                    ::testing::Not(::testing::HasSubstr("Sanitizer")))
            << "round " << round;
    }
}

}  // namespace
}  // namespace quarvelin::preparation_test
