// Shared pieces of the preparation tests that use the GPU: the headless device of the test
// program with a pipeline set the workers share, a small face with a hand and two glyph
// sprites of one glyph set, the built-in face's first look, and waiting for a worker while
// pumping the device's thread.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "gpu_fixture.hpp"
#include "quarvelin/metadata/style.hpp"
#include "quarvelin/renderer/svg/preparation/workers.hpp"

namespace quarvelin::preparation_test {

// The face text, layers and elements of a face's first look (at the test time).
struct Look {
    std::string svg_text;
    LayerList layer_texts;
    std::vector<ClockElement> elements;
    float scale = 0.9f;
};

Look look_of(std::string_view face_text);
// The built-in face.
const Look& builtin_look();
// 100 x 100: a background, a turning hand and two digits drawn from the glyph set "d"
// (frames d_0 and d_1), in front a bar.
const Look& small_look();

class PreparationTest : public gpu_test::GpuTest {
protected:
    // Pumps until every worker of the test has let go of its share of the GPU (on the
    // device's thread), so that nothing a worker hands over outlives its test; waits until
    // every helper drawing parts ahead has ended.
    void TearDown() override;

    // The device, queue, pipeline set and device thread as a worker holds them.
    PreparationGpu worker_gpu() const;
    // The pipeline set every worker_gpu() shares.
    static const std::shared_ptr<const ClockPipelines>& worker_pipelines();

    // Pumps the device's thread until the channel answers something other than "nothing
    // yet"; counts the forwarded items that ran meanwhile. Fails the test after the limit.
    // `source` is a OneShotReceiver or a PreparationHandle.
    template <class Source>
    auto wait_for(Source& source, std::size_t* pumped = nullptr) -> decltype(source.try_receive()) {
        decltype(source.try_receive()) polled = NothingYet{};
        std::size_t ran = 0;
        const auto deadline = std::chrono::steady_clock::now() + gpu_test::kPumpLimit;
        for (;;) {
            polled = source.try_receive();
            if (!std::holds_alternative<NothingYet>(polled)) break;
            const std::size_t now = gpu_->device_thread->pump();
            ran += now;
            if (now == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "time-out: the worker neither sent nor ended within " << gpu_test::kPumpLimit.count()
                              << " s of pumping";
                break;
            }
        }
        ran += gpu_->device_thread->pump();  // what the worker let go of on its way out
        if (pumped != nullptr) *pumped = ran;
        return polled;
    }
};

}  // namespace quarvelin::preparation_test
