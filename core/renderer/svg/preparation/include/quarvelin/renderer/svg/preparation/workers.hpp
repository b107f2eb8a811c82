// The three kinds of worker thread and what they send back: the preparation of a face (at
// the preview size, stoppable through its CancelFlag), the still layers at full size, and a
// restyled face at full size. Each worker is a detached thread with a one-message channel of
// its own that the event-loop thread polls without waiting; nothing ever joins a worker.
//
// Failures: every worker body catches everything; a failure it can report (preparation,
// restyle) is sent as its error text, so a closed channel without a message means only that
// the result was dropped or the worker was stopped. The full-size worker sends nothing when a
// layer gives no image: the preview layers stay. A worker whose receiver is gone finishes
// and drops its result.
//
// GPU: the renderers a worker makes create and upload their objects on the device's thread,
// so while a worker runs the device's thread must keep pumping its forwarded work.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quarvelin/metadata/clock_metadata.hpp"
#include "quarvelin/renderer/svg/preparation/cancel_flag.hpp"
#include "quarvelin/renderer/svg/preparation/channel.hpp"
#include "quarvelin/renderer/svg/preparation/layers.hpp"
#include "quarvelin/renderer/svg/preparation/preparation.hpp"
#include "quarvelin/support/result.hpp"

namespace quarvelin {

// ---- Messages -----------------------------------------------------------------------------

using PreparationMessage = Result<PreparedClock>;

// The still layers at the full box size, one per layer text.
struct FullSizeLayers {
    LayerImages layer_images;
};

// A restyle to do: the restyled text and what the style update gave with it.
struct RestyleJob {
    std::string svg_text;
    LayerList layer_texts;
    std::vector<ClockElement> elements;
    std::optional<Fade> fade;  // the longest fade of the changed style rules
    std::uint32_t window_width = 0;
    std::uint32_t window_height = 0;
    float scale = 1.0f;  // the face size fraction
};

struct RestyleResult {
    std::string svg_text;
    LayerList layer_texts;
    PreparedClock prepared;  // layers already at the full box size
    std::vector<ClockElement> elements;
    std::optional<Fade> fade;
    float scale = 1.0f;
};

using RestyleMessage = Result<RestyleResult>;

// ---- Preparation handle -------------------------------------------------------------------

// The receiving end of one preparation and its CancelFlag. Dropping it (or assigning over
// it) sets the flag: the worker stops before its next step and sends nothing.
class PreparationHandle {
public:
    PreparationHandle(OneShotReceiver<PreparationMessage> receiver, CancelFlag flag);
    PreparationHandle(PreparationHandle&&) noexcept = default;
    PreparationHandle& operator=(PreparationHandle&& other) noexcept;
    ~PreparationHandle();

    // Never waits.
    Polled<PreparationMessage> try_receive() { return receiver_.try_receive(); }
    void cancel() const noexcept { flag_.set(); }
    const CancelFlag& cancel_flag() const { return flag_; }

private:
    OneShotReceiver<PreparationMessage> receiver_;
    CancelFlag flag_;
};

// ---- Starting workers (event-loop thread) -------------------------------------------------

// Each of these starts its worker with start_worker (support/threads.hpp): when no thread
// can be started, the program stops with the fatal error "failed to spawn thread".

// Starts a preparation_thread.
PreparationHandle spawn_preparation(Preparation preparation);

// Starts a full_size_layers_thread.
OneShotReceiver<FullSizeLayers> spawn_full_size_layers(LayerList layer_texts, PixelSize box_size);

// Starts a restyle_thread.
OneShotReceiver<RestyleMessage> spawn_restyle(RestyleJob job, PreparationGpu gpu);

// ---- Worker bodies (each runs on its own thread) ------------------------------------------

// Steps the preparation, reading the flag before every step; sends the PreparedClock or the
// error text. A set flag ends it with the debug line "Preparation cancelled" and no message.
void preparation_thread(Preparation preparation, OneShotSender<PreparationMessage> sender, CancelFlag flag) noexcept;

// rasterize_layers at the box size; sends the images, or nothing (with a warning) when a
// layer gives no image.
void full_size_layers_thread(OneShotSender<FullSizeLayers> sender, LayerList layer_texts, PixelSize box_size) noexcept;

// The layers at the full box size, then every element renderer at once (never cancelled);
// sends the RestyleResult or the first error text.
void restyle_thread(OneShotSender<RestyleMessage> sender, RestyleJob job, PreparationGpu gpu) noexcept;

// The loop of preparation_thread over any step function, open for tests: an exception that
// leaves `step` ends the loop with its text sent as the error.
void run_preparation_steps(const std::function<StepResult<PreparedClock>()>& step,
                           OneShotSender<PreparationMessage>& sender, const CancelFlag& flag) noexcept;

// The text an exception leaving a worker's work becomes: "Unexpected failure: {what}".
// Call only inside a catch block.
std::string current_exception_text() noexcept;

}  // namespace quarvelin
