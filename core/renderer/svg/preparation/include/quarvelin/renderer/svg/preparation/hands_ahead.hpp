// The turning and circling parts of a preparation, drawn ahead by helper threads while the
// preparation does its other steps.
//
// Each helper parses the text into a render tree of its own (the rasteriser serialises the
// work on one tree), then takes the next part nobody has taken yet, in element order, until
// none is left or it is told to stop. The preparation's element step takes each part's
// picture from the helpers, waiting for it while a helper draws it; a part no helper has
// taken yet is taken by the step itself, which then draws it from its own tree. So a step
// never waits for a helper that is not at work on its part.
//
// Helpers cost a render tree of the whole text each, so the whole process keeps at most
// kHelperBudget of them alive at once, whatever the number of preparations: one that finds
// the budget spent starts fewer helpers, or none, and its steps draw the rest. The helpers
// are detached and never held up for: told to stop (the HandsAhead is dropped), a helper ends
// after its parse or after the part in hand, and lets go of its tree and its share of the
// budget as it ends.
//
// Failures: the helpers are optional. A helper that cannot be started is one debug line; a
// helper whose parse fails takes no part; an exception inside a helper ends that helper alone
// (one warning) and gives the part it was drawing back to its step. A part a helper drew
// with an error result carries that error to its step.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvelin/renderer/svg/element/hand.hpp"
#include "quarvelin/support/result.hpp"
#include "quarvelin/svg/raster.hpp"

namespace quarvelin {

// At most this many helpers are alive in the process at once.
inline constexpr std::size_t kHelperBudget = 4;

// How many helpers are alive in the process now: from the start of each helper until it has
// let go of its tree and of the text.
std::size_t helpers_alive() noexcept;

// What a helper does: parse the text into its own tree, and draw a part from that tree.
// parse_svg_tree and draw_hand unless a test stands in for them.
struct HelperWork {
    std::function<Result<RenderTree>(std::string_view svg_text)> parse;
    std::function<Result<HandImage>(const RenderTree& tree, std::string_view id, PixelSize box_size)> draw;

    static HelperWork real();
};

// One part to draw ahead: the index of its element in the preparation and its group id.
struct PartAhead {
    std::size_t element = 0;
    std::string id;
};

class HandsAhead {
public:
    // Starts `helpers` helpers, or as many as the process-wide budget still allows.
    HandsAhead(std::string svg_text, std::vector<PartAhead> parts, PixelSize box_size, std::size_t helpers,
               HelperWork work = HelperWork::real());
    // Tells the helpers to stop, without waiting for them.
    ~HandsAhead();

    HandsAhead(const HandsAhead&) = delete;
    HandsAhead& operator=(const HandsAhead&) = delete;

    // How many helpers were started.
    std::size_t helpers() const { return helpers_; }

    // The picture of element `element` when a helper drew it, waiting for it while a helper
    // draws it. None when the step is to draw it itself: the element is no part here, no
    // helper has taken it yet (and none will), or the helper drawing it failed.
    std::optional<Result<HandImage>> take(std::size_t element);

    // How many pictures the helpers have finished so far.
    std::size_t drawn() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    std::size_t helpers_ = 0;
};

}  // namespace quarvelin
