/*
 * Runs preparation jobs on worker threads, each reporting through a one-message channel. A full
 * preparation is stepped until it finishes, fails or is cancelled; full-size layers are
 * rasterized; a restyle is prepared in one blocking run. The worker bodies are noexcept: an
 * exception becomes text, sent as a failure or logged as a warning. PreparationHandle holds the
 * receiving end and the cancel flag. Dropping or replacing a handle that still has a receiver sets
 * the flag, so the worker stops at its next step boundary.
 */
#include "quarvelin/renderer/svg/preparation/workers.hpp"

#include <fmt/format.h>

#include <exception>
#include <utility>

#include "quarvelin/support/log.hpp"
#include "quarvelin/support/threads.hpp"

namespace quarvelin {

namespace {

constexpr std::string_view kTarget = "quarvelin_core::renderer::svg::preparation";
constexpr std::string_view kRendererTarget = "quarvelin_core::renderer::svg::renderer";

// A log line that may not throw (worker bodies are noexcept).
template <class... Args>
void warn_quietly(std::string_view target, fmt::format_string<Args...> format, Args&&... args) noexcept {
    // Any exception from logging is swallowed, because the callers must not throw.
    try {
        QV_WARN(target, format, std::forward<Args>(args)...);
    } catch (...) {
    }
}

}  // namespace

std::string current_exception_text() noexcept {
    // Rethrowing the current exception is how it gets classified, so this must be called only
    // inside a catch handler.
    try {
        try {
            throw;
        } catch (const std::exception& failure) {
            return fmt::format("Unexpected failure: {}", failure.what());
        } catch (...) {
            return "Unexpected failure of an unknown kind";
        }
    } catch (...) {
        // Formatting itself failed (out of memory): a text short enough to need no memory.
        return "Out of memory";
    }
}

// ---- PreparationHandle --------------------------------------------------------------------

PreparationHandle::PreparationHandle(OneShotReceiver<PreparationMessage> receiver, CancelFlag flag)
    : receiver_(std::move(receiver)), flag_(std::move(flag)) {}

PreparationHandle& PreparationHandle::operator=(PreparationHandle&& other) noexcept {
    if (this != &other) {
        // The preparation this handle spoke for is cancelled before it takes over the other one. A
        // moved-from handle has no receiver, so it cancels nothing.
        if (receiver_) flag_.set();
        receiver_ = std::move(other.receiver_);
        // The flag is copied, not moved, and the copy shares its cell. The other handle's receiver
        // is now empty, so its destructor will not set it.
        flag_ = other.flag_;
    }
    return *this;
}

PreparationHandle::~PreparationHandle() {
    // A handle that was moved from no longer speaks for the preparation.
    if (receiver_) flag_.set();
}

// ---- Worker bodies ------------------------------------------------------------------------

void run_preparation_steps(const std::function<StepResult<PreparedClock>()>& step,
                           OneShotSender<PreparationMessage>& sender, const CancelFlag& flag) noexcept {
    try {
        for (;;) {
            // The flag is checked only between steps, so a running step always finishes. On cancel
            // nothing is sent, and the sender is dropped, which closes the channel.
            if (flag.is_set()) {
                QV_DEBUG(kTarget, "Preparation cancelled");
                return;
            }
            StepResult<PreparedClock> result = step();
            if (auto* failed = std::get_if<StepFailed>(&result)) {
                sender.send(fail(std::move(failed->error)));
                return;
            }
            if (auto* prepared = std::get_if<PreparedClock>(&result)) {
                sender.send(std::move(*prepared));
                return;
            }
        }
    } catch (...) {
        // A throwing step ends the loop with a failure message instead of leaving the receiver
        // waiting.
        sender.send(fail(current_exception_text()));
    }
}

void preparation_thread(Preparation preparation, OneShotSender<PreparationMessage> sender, CancelFlag flag) noexcept {
    // The preparation lives in this frame, and the lambda borrows it for every step.
    run_preparation_steps([&preparation] { return preparation.step(); }, sender, flag);
}

void full_size_layers_thread(OneShotSender<FullSizeLayers> sender, LayerList layer_texts, PixelSize box_size) noexcept {
    try {
        Result<LayerImages> images = rasterize_layers(layer_texts, box_size.width, box_size.height);
        // Nothing is sent on failure. The sender is dropped, the receiver sees the channel close,
        // and the preview stays in use.
        if (!images) {
            warn_quietly(kRendererTarget, "The full size background is not drawn, the preview stays: {}",
                         images.error());
            return;
        }
        sender.send(FullSizeLayers{std::move(*images)});
    } catch (...) {
        warn_quietly(kRendererTarget, "The full size background is not drawn, the preview stays: {}",
                     current_exception_text());
    }
}

void restyle_thread(OneShotSender<RestyleMessage> sender, RestyleJob job, PreparationGpu gpu) noexcept {
    try {
        // A restyle redoes the whole preparation at full box size on this one thread, with no
        // cancellation.
        const PixelSize box = face_box_size(job.window_width, job.window_height, job.scale);
        const PixelSize fitted = fitted_face_size(job.layer_texts, box.width, box.height);
        Result<LayerImages> layer_images = rasterize_layers(job.layer_texts, box.width, box.height);
        if (!layer_images) {
            sender.send(fail(std::move(layer_images).error()));
            return;
        }
        Result<ElementRendererList> renderers =
            prepare_elements_blocking(gpu, job.svg_text, job.elements, PixelSize{job.window_width, job.window_height},
                                      box, fitted, [] { return false; });
        if (!renderers) {
            sender.send(fail(std::move(renderers).error()));
            return;
        }
        // The job's texts and elements travel back with the result, so the receiver can keep them
        // as the current style.
        sender.send(RestyleResult{std::move(job.svg_text), std::move(job.layer_texts),
                                  PreparedClock{std::move(*layer_images), std::move(*renderers), fitted},
                                  std::move(job.elements), job.fade, job.scale});
    } catch (...) {
        sender.send(fail(current_exception_text()));
    }
}

// ---- Starting workers ---------------------------------------------------------------------

PreparationHandle spawn_preparation(Preparation preparation) {
    // The worker and the returned handle hold copies that share one flag cell.
    const CancelFlag flag;
    auto [sender, receiver] = make_oneshot_channel<PreparationMessage>();
    start_worker(kTarget, [preparation = std::move(preparation), sender = std::move(sender), flag]() mutable noexcept {
        preparation_thread(std::move(preparation), std::move(sender), flag);
    });
    return PreparationHandle(std::move(receiver), flag);
}

OneShotReceiver<FullSizeLayers> spawn_full_size_layers(LayerList layer_texts, PixelSize box_size) {
    auto [sender, receiver] = make_oneshot_channel<FullSizeLayers>();
    start_worker(kRendererTarget,
                 [sender = std::move(sender), layer_texts = std::move(layer_texts), box_size]() mutable noexcept {
                     full_size_layers_thread(std::move(sender), std::move(layer_texts), box_size);
                 });
    // Names bound by a structured binding are not moved implicitly on return, so the explicit move
    // is needed.
    return std::move(receiver);
}

OneShotReceiver<RestyleMessage> spawn_restyle(RestyleJob job, PreparationGpu gpu) {
    auto [sender, receiver] = make_oneshot_channel<RestyleMessage>();
    start_worker(kRendererTarget,
                 [sender = std::move(sender), job = std::move(job), gpu = std::move(gpu)]() mutable noexcept {
                     restyle_thread(std::move(sender), std::move(job), std::move(gpu));
                 });
    return std::move(receiver);
}

}  // namespace quarvelin
