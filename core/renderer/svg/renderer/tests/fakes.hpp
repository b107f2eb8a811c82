// Fakes for the clock renderer's tests: background work whose answers the test sends on
// cue, and element renderers that only count what is asked of them.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "quarvelin/renderer/svg/renderer/background_work.hpp"

namespace quarvelin::testing {

// Keeps the sending end of every job the renderer starts.
class FakeWork final : public BackgroundWork {
public:
    // Holds what is needed for one started preparation: the sender through which the test delivers
    // its answer, the cancel flag, and the sizes the renderer asked for.
    struct PreparationJob {
        OneShotSender<PreparationMessage> sender;
        CancelFlag flag;
        PixelSize box_size;
        PixelSize fitted_size;
    };
    struct FullSizeJob {
        OneShotSender<FullSizeLayers> sender;
        LayerList layer_texts;
        PixelSize box_size;
    };
    struct RestyleRequest {
        OneShotSender<RestyleMessage> sender;
        RestyleJob job;
    };

    PreparationHandle start_preparation(Preparation preparation) override {
        // The renderer gets the receiving end, and nothing arrives there until the test sends on
        // the stored sender.
        auto [sender, receiver] = make_oneshot_channel<PreparationMessage>();
        CancelFlag flag;
        // The flag goes into both the record and the returned handle.
        preparations.push_back({std::move(sender), flag, preparation.box_size(), preparation.fitted_size()});
        return PreparationHandle(std::move(receiver), flag);
    }

    OneShotReceiver<FullSizeLayers> start_full_size_layers(LayerList layer_texts, PixelSize box_size) override {
        auto [sender, receiver] = make_oneshot_channel<FullSizeLayers>();
        // The layer texts and box size are kept so a test can check what the renderer asked to lay
        // out at full size.
        full_size.push_back({std::move(sender), std::move(layer_texts), box_size});
        return std::move(receiver);
    }

    // The PreparationGpu argument is ignored; only the job and the sender are recorded.
    OneShotReceiver<RestyleMessage> start_restyle(RestyleJob job, PreparationGpu) override {
        auto [sender, receiver] = make_oneshot_channel<RestyleMessage>();
        restyles.push_back({std::move(sender), std::move(job)});
        return std::move(receiver);
    }

    // Jobs are appended in start order, so a test can address each one by index.
    std::vector<PreparationJob> preparations;
    std::vector<FullSizeJob> full_size;
    std::vector<RestyleRequest> restyles;
};

// What a fake element was asked.
struct ElementCalls {
    // These counts sit behind a shared_ptr, so a test can still read them after the renderer has
    // destroyed the element.
    int updates = 0;
    int renders = 0;
    bool dropped = false;
};

class FakeElement final : public ElementRenderer {
public:
    explicit FakeElement(std::shared_ptr<ElementCalls> calls, bool animating = false)
        : calls_(std::move(calls)), animating_(animating) {}
    // Marks the element as released, which lets a test check when the renderer let it go.
    ~FakeElement() override { calls_->dropped = true; }

    Result<void> prepare(const PrepareContext&) override { return {}; }
    void update(const gpu::Queue&, const ClockTime&) override { ++calls_->updates; }
    void render(WGPURenderPassEncoder, const ClockTime&) override { ++calls_->renders; }
    // Whether the element animates is fixed at construction.
    bool is_animating() const override { return animating_; }
    bool uses_dynamic_pipeline() const override { return false; }

private:
    std::shared_ptr<ElementCalls> calls_;
    bool animating_;
};

}  // namespace quarvelin::testing
