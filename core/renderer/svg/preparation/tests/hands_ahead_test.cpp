// The helpers that draw parts ahead, without a GPU: the process-wide budget, stopping, and
// failures inside a helper.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "helpers_testing.hpp"
#include "quarvelin/renderer/svg/preparation/hands_ahead.hpp"
#include "quarvelin/testing/log_capture.hpp"

namespace quarvelin {
namespace {

using helpers_testing::eventually;
using helpers_testing::Gate;
using helpers_testing::no_helper_left;
using testing::LogCapture;

constexpr std::string_view kTarget = "quarvelin_core::renderer::svg::preparation";
constexpr PixelSize kBox{120, 120};

// Six parts, each a group with a bar of its own.
const std::string kFace = [] {
    std::string text = R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">)";
    for (char id = 'a'; id <= 'f'; ++id) {
        const int x = 10 + 12 * (id - 'a');
        text += "<g id=\"" + std::string(1, id) + "\"><rect x=\"" + std::to_string(x) +
                "\" y=\"10\" width=\"6\" height=\"40\" fill=\"#fff\"/></g>";
    }
    return text + "</svg>";
}();

std::vector<PartAhead> parts(std::size_t count) {
    std::vector<PartAhead> list;
    for (std::size_t k = 0; k < count; ++k) list.push_back(PartAhead{k, std::string(1, static_cast<char>('a' + k))});
    return list;
}

enum class HeldAt { Parse, Draw };

// The real work, with the helpers held at the gate in their parse or in each part they draw,
// and the parts drawn counted.
HelperWork held_work(HeldAt where, std::shared_ptr<Gate> gate, std::shared_ptr<std::atomic<int>> draws) {
    const HelperWork real = HelperWork::real();
    return HelperWork{[=](std::string_view text) {
                          if (where == HeldAt::Parse) gate->pass();
                          return real.parse(text);
                      },
                      [=](const RenderTree& tree, std::string_view id, PixelSize box) {
                          draws->fetch_add(1);
                          if (where == HeldAt::Draw) gate->pass();
                          return real.draw(tree, id, box);
                      }};
}

// However many preparations ask for helpers, no more than the budget are alive at once; once
// they have ended, the budget is whole again.
TEST(HandsAhead, TheWholeProcessKeepsToTheBudget) {
    static_assert(kHelperBudget == 4);
    const struct {
        std::vector<std::size_t> asked;
        std::vector<std::size_t> started;
    } cases[] = {{{4, 4, 4}, {4, 0, 0}}, {{3, 3}, {3, 1}}, {{1, 2, 4}, {1, 2, 1}}, {{2}, {2}}};
    for (const auto& c : cases) {
        ASSERT_TRUE(no_helper_left());
        auto gate = std::make_shared<Gate>();
        auto draws = std::make_shared<std::atomic<int>>(0);
        std::vector<std::unique_ptr<HandsAhead>> preparations;
        std::vector<std::size_t> started;
        for (std::size_t asked : c.asked) {
            preparations.push_back(
                std::make_unique<HandsAhead>(kFace, parts(6), kBox, asked, held_work(HeldAt::Parse, gate, draws)));
            started.push_back(preparations.back()->helpers());
        }
        EXPECT_EQ(started, c.started);
        EXPECT_LE(helpers_alive(), kHelperBudget);
        preparations.clear();
        gate->open();
    }
    ASSERT_TRUE(no_helper_left());
    {
        HandsAhead after(kFace, parts(6), kBox, 4);
        EXPECT_EQ(after.helpers(), 4u);
    }
    EXPECT_TRUE(no_helper_left()) << "none left to the end of the test program";
}

// Told to stop, a helper ends after its parse or after the part in hand, takes no other part,
// and lets go of its share of the budget. A part no helper has taken is left to its step at
// once.
TEST(HandsAhead, ToldToStopAHelperEndsAfterItsParseOrThePartInHand) {
    for (HeldAt where : {HeldAt::Parse, HeldAt::Draw}) {
        SCOPED_TRACE(where == HeldAt::Parse ? "dropped while the helpers parse" : "dropped while they draw");
        ASSERT_TRUE(no_helper_left());
        auto gate = std::make_shared<Gate>();
        auto draws = std::make_shared<std::atomic<int>>(0);
        auto hands = std::make_unique<HandsAhead>(kFace, parts(6), kBox, 3, held_work(where, gate, draws));
        ASSERT_EQ(hands->helpers(), 3u);
        ASSERT_TRUE(gate->wait_for_arrivals(3));
        if (where == HeldAt::Parse) {
            EXPECT_FALSE(hands->take(5).has_value()) << "a part nobody has";
        }
        hands.reset();
        gate->open();
        ASSERT_TRUE(no_helper_left());
        EXPECT_EQ(draws->load(), where == HeldAt::Parse ? 0 : 3) << "parts drawn after the stop";
    }
}

// A helper that throws ends alone: the part in hand goes back to its step, which draws it,
// the other helpers go on, and the process lives on.
TEST(HandsAhead, AFailureInsideAHelperGivesItsPartBackToItsStep) {
    const HelperWork real = HelperWork::real();
    const struct {
        const char* name;
        HelperWork work;
        std::vector<bool> drawn_ahead;  // per part a, b, c
        std::size_t warnings;           // one per helper that failed
        std::string reason;
    } cases[] = {
        {"out of memory in the parse",
         {[](std::string_view) -> Result<RenderTree> { throw std::bad_alloc(); }, real.draw},
         {false, false, false},
         2,
         "std::bad_alloc"},
        {"out of memory drawing b",
         {real.parse,
          [real](const RenderTree& tree, std::string_view id, PixelSize box) {
              if (id == "b") throw std::bad_alloc();
              return real.draw(tree, id, box);
          }},
         {true, false, true},
         1,
         "std::bad_alloc"},
        {"a broken invariant drawing a",
         {real.parse,
          [real](const RenderTree& tree, std::string_view id, PixelSize box) {
              if (id == "a") throw std::logic_error("broken invariant");
              return real.draw(tree, id, box);
          }},
         {false, true, true},
         1,
         "broken invariant"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(no_helper_left());
        LogCapture log("warn");
        HandsAhead hands(kFace, parts(3), kBox, 2, c.work);
        ASSERT_EQ(hands.helpers(), 2u);
        ASSERT_TRUE(no_helper_left());
        for (std::size_t k = 0; k < 3; ++k) {
            std::optional<Result<HandImage>> picture = hands.take(k);
            ASSERT_EQ(picture.has_value(), c.drawn_ahead[k]) << "part " << k;
            if (picture) {
                EXPECT_TRUE(*picture) << picture->error();
            }
        }
        EXPECT_EQ(hands.drawn(),
                  static_cast<std::size_t>(std::count(c.drawn_ahead.begin(), c.drawn_ahead.end(), true)));
        const std::vector<std::string> warnings(
            c.warnings, "A helper drawing parts ahead failed, the steps draw its parts: " + c.reason);
        EXPECT_EQ(log.messages(log::Level::Warn, kTarget), warnings);
    }
}

}  // namespace
}  // namespace quarvelin
