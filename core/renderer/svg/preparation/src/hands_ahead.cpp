#include "quarvelin/renderer/svg/preparation/hands_ahead.hpp"

#include <fmt/format.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>

#include "quarvelin/support/log.hpp"
#include "quarvelin/support/threads.hpp"

namespace quarvelin {

namespace {

constexpr std::string_view kTarget = "quarvelin_core::renderer::svg::preparation";

std::atomic<std::size_t> g_helpers_alive{0};

// One share of the budget, or false when it is spent.
bool take_budget() noexcept {
    std::size_t alive = g_helpers_alive.load();
    while (alive < kHelperBudget) {
        if (g_helpers_alive.compare_exchange_weak(alive, alive + 1)) return true;
    }
    return false;
}

void give_back_budget() noexcept { g_helpers_alive.fetch_sub(1); }

// Where a part stands: nobody has it, a helper draws it, its picture waits, or its step has
// it (taken by the step, or given back by a helper that failed).
enum class PartState { Free, Drawing, Drawn, Step };

std::string failure_text() noexcept {
    try {
        try {
            throw;
        } catch (const std::exception& failure) {
            return failure.what();
        } catch (...) {
            return "unknown failure";
        }
    } catch (...) {
        return "out of memory";
    }
}

}  // namespace

std::size_t helpers_alive() noexcept { return g_helpers_alive.load(); }

HelperWork HelperWork::real() {
    return HelperWork{
        [](std::string_view text) { return parse_svg_tree(text); },
        [](const RenderTree& tree, std::string_view id, PixelSize box) { return draw_hand(tree, id, box); }};
}

struct HandsAhead::Shared {
    Shared(std::string text, std::vector<PartAhead> list, PixelSize box, HelperWork helper_work)
        : svg_text(std::move(text)),
          parts(std::move(list)),
          box_size(box),
          work(std::move(helper_work)),
          state(parts.size(), PartState::Free),
          pictures(parts.size()) {}

    const std::string svg_text;
    const std::vector<PartAhead> parts;
    const PixelSize box_size;
    const HelperWork work;
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> drawn{0};
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<PartState> state;                            // under mutex
    std::vector<std::optional<Result<HandImage>>> pictures;  // under mutex

    // The next free part for a helper, now its own; none when all are taken or when told to
    // stop.
    std::optional<std::size_t> next_part() {
        std::lock_guard lock(mutex);
        if (stop.load()) return std::nullopt;
        for (std::size_t k = 0; k < parts.size(); ++k) {
            if (state[k] == PartState::Free) {
                state[k] = PartState::Drawing;
                return k;
            }
        }
        return std::nullopt;
    }

    void finish(std::size_t k, std::optional<Result<HandImage>> picture) noexcept {
        {
            std::lock_guard lock(mutex);
            if (picture) {
                pictures[k] = std::move(picture);
                state[k] = PartState::Drawn;
                drawn.fetch_add(1);
            } else {
                state[k] = PartState::Step;
            }
        }
        changed.notify_all();
    }

    // One helper's life. Its tree lives inside the try, so that it is gone before a failure
    // gives its part back.
    void help() noexcept {
        std::optional<std::size_t> in_hand;
        try {
            if (stop.load()) return;
            Result<RenderTree> tree = work.parse(svg_text);
            // The preparation's own parse of the same text reports a failure.
            if (!tree || stop.load()) return;
            // One document serves every part this helper may draw, as in the preparation's
            // own tree.
            std::vector<std::string> ids;
            for (const PartAhead& part : parts) ids.push_back(part.id);
            tree->isolate_together(ids);
            while ((in_hand = next_part())) {
                Result<HandImage> picture = work.draw(*tree, parts[*in_hand].id, box_size);
                finish(*std::exchange(in_hand, std::nullopt), std::move(picture));
            }
        } catch (...) {
            const std::string reason = failure_text();
            if (in_hand) finish(*in_hand, std::nullopt);
            try {
                QV_WARN(kTarget, "A helper drawing parts ahead failed, the steps draw its parts: {}", reason);
            } catch (...) {
            }
        }
    }
};

HandsAhead::HandsAhead(std::string svg_text, std::vector<PartAhead> parts, PixelSize box_size, std::size_t helpers,
                       HelperWork work)
    : shared_(std::make_shared<Shared>(std::move(svg_text), std::move(parts), box_size, std::move(work))) {
    for (std::size_t k = 0; k < helpers && take_budget(); ++k) {
        const bool started = try_start_worker(kTarget, [shared = shared_]() mutable noexcept {
            shared->help();
            shared.reset();  // the text, when this helper holds it last
            give_back_budget();
        });
        if (!started) {
            // The parts are drawn by the helpers that did start, or else in their steps.
            give_back_budget();
            break;
        }
        ++helpers_;
    }
}

HandsAhead::~HandsAhead() { shared_->stop.store(true); }

std::optional<Result<HandImage>> HandsAhead::take(std::size_t element) {
    Shared& shared = *shared_;
    std::size_t k = 0;
    while (k < shared.parts.size() && shared.parts[k].element != element) ++k;
    if (k == shared.parts.size()) return std::nullopt;
    std::unique_lock lock(shared.mutex);
    shared.changed.wait(lock, [&] { return shared.state[k] != PartState::Drawing; });
    if (shared.state[k] != PartState::Drawn) {
        shared.state[k] = PartState::Step;
        return std::nullopt;
    }
    shared.state[k] = PartState::Step;
    return std::exchange(shared.pictures[k], std::nullopt);
}

std::size_t HandsAhead::drawn() const { return shared_->drawn.load(); }

}  // namespace quarvelin
