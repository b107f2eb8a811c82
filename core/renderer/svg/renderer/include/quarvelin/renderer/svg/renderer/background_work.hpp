// How a renderer starts its background work: a preparation for a window size, the still
// layers at full size, and a restyled face. The renderer only keeps what comes back (the
// receiving ends); the real implementation starts worker threads, tests hand in one that
// keeps the sending ends and answers on cue. Called on the event-loop thread.
#pragma once

#include <memory>

#include "quarvelin/renderer/svg/preparation/workers.hpp"

namespace quarvelin {

class BackgroundWork {
public:
    virtual ~BackgroundWork() = default;

    virtual PreparationHandle start_preparation(Preparation preparation) = 0;
    virtual OneShotReceiver<FullSizeLayers> start_full_size_layers(LayerList layer_texts, PixelSize box_size) = 0;
    virtual OneShotReceiver<RestyleMessage> start_restyle(RestyleJob job, PreparationGpu gpu) = 0;
};

// Each job on a detached worker thread of its own (workers.hpp).
std::shared_ptr<BackgroundWork> worker_threads();

}  // namespace quarvelin
