/*
 * Binds BackgroundWork to the spawners of workers.hpp: each start call moves its arguments
 * straight into the matching spawn function and returns its receiving end, and worker_threads
 * makes a new, stateless binding at every call.
 */
#include "quarvelin/renderer/svg/renderer/background_work.hpp"

#include <utility>

namespace quarvelin {
namespace {

class WorkerThreads final : public BackgroundWork {
public:
    PreparationHandle start_preparation(Preparation preparation) override {
        return spawn_preparation(std::move(preparation));
    }
    OneShotReceiver<FullSizeLayers> start_full_size_layers(LayerList layer_texts, PixelSize box_size) override {
        return spawn_full_size_layers(std::move(layer_texts), box_size);
    }
    OneShotReceiver<RestyleMessage> start_restyle(RestyleJob job, PreparationGpu gpu) override {
        return spawn_restyle(std::move(job), std::move(gpu));
    }
};

}  // namespace

std::shared_ptr<BackgroundWork> worker_threads() { return std::make_shared<WorkerThreads>(); }

}  // namespace quarvelin
