// The worker bodies without a GPU: the step loop with its flag and its failures, the
// preparation handle, and the full-size and restyle workers where they fail before any GPU
// work.
#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "quarvelin/renderer/svg/preparation/workers.hpp"
#include "quarvelin/testing/log_capture.hpp"

namespace quarvelin {
namespace {

using testing::LogCapture;

// Log targets used to pick captured messages: the step loop logs its cancellation under the
// preparation target, and the full-size worker logs its warning under the renderer target.
constexpr std::string_view kPreparationTarget = "quarvelin_core::renderer::svg::preparation";
constexpr std::string_view kRendererTarget = "quarvelin_core::renderer::svg::renderer";

// A 90 x 90 square that rasterises. In the full-size test it comes back as 60 x 60 in a 120 x 60
// box, so it fits the box's shorter side.
const std::string kSquare =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="90" height="90"><rect width="90" height="90" fill="#ff0000"/></svg>)";
// An unterminated element that rasterize_svg rejects; tests compare against that call's own error
// text, never a hard-coded copy.
const std::string kBroken = "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect";

// Polls a channel until it answers something other than "nothing yet", or fails the test
// after `limit`.
template <class T>
Polled<T> wait_for(OneShotReceiver<T>& receiver, std::chrono::seconds limit = std::chrono::seconds(60)) {
    // The deadline is fixed once on the monotonic clock, so the whole wait is bounded by `limit`,
    // however many polls run.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        Polled<T> polled = receiver.try_receive();
        // Returns as soon as the channel holds a message or reports ChannelClosed.
        if (!std::holds_alternative<NothingYet>(polled)) return polled;
        if (std::chrono::steady_clock::now() > deadline) {
            // ADD_FAILURE does not abort, so the function still returns the NothingYet result, and
            // the caller's index check then fails too.
            ADD_FAILURE() << "the worker sent nothing and did not end within " << limit.count() << " s";
            return polled;
        }
        // A 1 ms sleep keeps the loop from spinning a core while the worker thread runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A step function that needs `steps` steps and counts the calls.
struct CountingSteps {
    // The call on which the step finishes; every earlier call asks for more work.
    int steps = 0;
    int calls = 0;
    StepResult<PreparedClock> operator()() {
        ++calls;
        // With steps = 4, calls 1 to 3 return MoreWork and call 4 returns the clock, so exactly 4
        // calls are expected.
        if (calls < steps) return MoreWork{};
        PreparedClock prepared;
        // A distinctive size, so the receiver can tell this clock from a default one.
        prepared.fitted_size = {7, 5};
        return prepared;
    }
};

TEST(PreparationSteps, RunToTheEndSendsThePreparedClock) {
    auto [sender, receiver] = make_oneshot_channel<PreparationMessage>();
    CountingSteps steps{4};
    // std::ref makes the loop call this object, so the count the next line reads is the one the
    // loop raised.
    run_preparation_steps(std::ref(steps), sender, CancelFlag());
    EXPECT_EQ(steps.calls, 4);
    Polled<PreparationMessage> polled = receiver.try_receive();
    // Alternative 1 of Polled is a received message.
    ASSERT_EQ(polled.index(), 1u);
    // A message that converts to true carries a clock; on failure its error text is printed.
    ASSERT_TRUE(std::get<1>(polled)) << std::get<1>(polled).error();
    EXPECT_EQ(std::get<1>(polled)->fitted_size, (PixelSize{7, 5}));
}

// The flag is read before every step, the first one included: set after k steps, the loop
// makes no further step, logs "Preparation cancelled" and sends nothing.
TEST(PreparationSteps, AFlagSetBeforeEachStepInTurnStopsThere) {
    constexpr int kSteps = 5;
    // cancel_before runs from 0 to 4; the finishing step is the 5th, so every case stops before
    // any clock is made.
    for (int cancel_before = 0; cancel_before < kSteps; ++cancel_before) {
        LogCapture log;
        auto [sender, receiver] = make_oneshot_channel<PreparationMessage>();
        const CancelFlag flag;
        int calls = 0;
        const auto step = [&]() -> StepResult<PreparedClock> {
            ++calls;
            // E.g. cancel_before = 2: step 1 returns MoreWork, step 2 sets the flag and returns
            // MoreWork, and the check before step 3 stops the loop with calls = 2.
            if (calls == cancel_before) flag.set();  // set while this step runs
            if (calls < kSteps) return MoreWork{};
            return PreparedClock{};
        };
        // The counter never equals 0 inside a step, so this case sets the flag before the loop,
        // and no step may run.
        if (cancel_before == 0) flag.set();
        run_preparation_steps(step, sender, flag);
        { auto ended = std::move(sender); }  // the worker's end
        EXPECT_EQ(calls, cancel_before) << "cancelled before step " << cancel_before;
        EXPECT_TRUE(std::holds_alternative<ChannelClosed>(receiver.try_receive())) << cancel_before;
        // A fresh LogCapture each iteration, so exactly one cancellation line is expected per
        // case.
        EXPECT_EQ(log.messages(log::Level::Debug, kPreparationTarget),
                  (std::vector<std::string>{"Preparation cancelled"}));
    }
}

TEST(PreparationSteps, AFailedStepSendsItsTextUnchanged) {
    auto [sender, receiver] = make_oneshot_channel<PreparationMessage>();
    int calls = 0;
    run_preparation_steps(
        [&]() -> StepResult<PreparedClock> {
            // Calls 1 and 2 continue; call 3 fails, so calls must end at 3.
            if (++calls < 3) return MoreWork{};
            return StepFailed{"Element 'hand' not found in SVG"};
        },
        sender, CancelFlag());
    EXPECT_EQ(calls, 3);
    Polled<PreparationMessage> polled = receiver.try_receive();
    ASSERT_EQ(polled.index(), 1u);
    // An error message converts to false.
    ASSERT_FALSE(std::get<1>(polled));
    EXPECT_EQ(std::get<1>(polled).error(), "Element 'hand' not found in SVG");
}

// An exception escaping a step of a detached thread would end the program; it becomes the
// preparation's error text instead.
TEST(PreparationSteps, AnExceptionBecomesTheErrorText) {
    struct Case {
        std::function<void()> thrower;
        std::string expected;
    };
    // A std::exception with its own text, std::bad_alloc, and a thrown int that is no
    // std::exception each map to their own expected text.
    const Case cases[] = {
        {[] { throw std::runtime_error("the cache broke"); }, "Unexpected failure: the cache broke"},
        {[] { throw std::bad_alloc(); }, "Unexpected failure: std::bad_alloc"},
        {[] { throw 42; }, "Unexpected failure of an unknown kind"},
    };
    for (const Case& c : cases) {
        auto [sender, receiver] = make_oneshot_channel<PreparationMessage>();
        run_preparation_steps(
            [&]() -> StepResult<PreparedClock> {
                c.thrower();
                // Never reached, but it gives the lambda its declared return type.
                return MoreWork{};
            },
            sender, CancelFlag());
        Polled<PreparationMessage> polled = receiver.try_receive();
        ASSERT_EQ(polled.index(), 1u) << c.expected;
        ASSERT_FALSE(std::get<1>(polled));
        EXPECT_EQ(std::get<1>(polled).error(), c.expected);
    }
}

TEST(PreparationSteps, AnExceptionOnADetachedThreadDoesNotEndTheProgram) {
    auto [sender, receiver] = make_oneshot_channel<PreparationMessage>();
    // The sender moves into the thread. The lambda is noexcept, so an exception escaping
    // run_preparation_steps would call std::terminate, and reaching the checks shows the loop
    // caught it.
    std::thread([sender = std::move(sender)]() mutable noexcept {
        run_preparation_steps([]() -> StepResult<PreparedClock> { throw std::logic_error("broken invariant"); }, sender,
                              CancelFlag());
    }).detach();
    // The thread runs on its own, so the result is polled with a deadline.
    Polled<PreparationMessage> polled = wait_for(receiver);
    ASSERT_EQ(polled.index(), 1u);
    EXPECT_EQ(std::get<1>(polled).error(), "Unexpected failure: broken invariant");
}

TEST(PreparationHandle, DroppingItSetsTheFlagButAMovedFromOneDoesNot) {
    auto [sender, receiver] = make_oneshot_channel<PreparationMessage>();
    const CancelFlag flag;
    // Held in an optional so the moved-from handle can be destroyed at a chosen point.
    std::optional<PreparationHandle> handle(std::in_place, std::move(receiver), flag);
    PreparationHandle moved = std::move(*handle);
    // Destroying the moved-from shell must leave the shared flag untouched.
    handle.reset();
    EXPECT_FALSE(flag.is_set()) << "a moved-from handle cancelled the preparation";
    // The moved-to handle now owns the receiver: the channel is open with nothing sent yet.
    EXPECT_TRUE(std::holds_alternative<NothingYet>(moved.try_receive()));
    { PreparationHandle dropped = std::move(moved); }
    // Destroying the owning handle both sets the flag and releases the receiver, which the sender
    // observes.
    EXPECT_TRUE(flag.is_set());
    EXPECT_FALSE(sender.receiver_alive());
}

TEST(PreparationHandle, AssigningOverItCancelsTheOldPreparation) {
    auto [old_sender, old_receiver] = make_oneshot_channel<PreparationMessage>();
    auto [new_sender, new_receiver] = make_oneshot_channel<PreparationMessage>();
    const CancelFlag old_flag;
    const CancelFlag new_flag;
    PreparationHandle handle(std::move(old_receiver), old_flag);
    // Move assignment releases the old preparation the way destruction does: old flag set, old
    // receiver gone, new flag clear.
    handle = PreparationHandle(std::move(new_receiver), new_flag);
    EXPECT_TRUE(old_flag.is_set());
    EXPECT_FALSE(new_flag.is_set());
    EXPECT_FALSE(old_sender.receiver_alive());
    // send succeeds because the new receiver is alive, and the handle then delivers that error
    // unchanged.
    EXPECT_TRUE(new_sender.send(fail("late")));
    Polled<PreparationMessage> polled = handle.try_receive();
    ASSERT_EQ(polled.index(), 1u);
    EXPECT_EQ(std::get<1>(polled).error(), "late");
}

TEST(FullSizeLayersWorker, SendsEveryLayerAtTheBoxSize) {
    // A 120 x 60 box with a present layer and an absent one.
    OneShotReceiver<FullSizeLayers> receiver = spawn_full_size_layers({kSquare, std::nullopt}, PixelSize{120, 60});
    Polled<FullSizeLayers> polled = wait_for(receiver);
    ASSERT_EQ(polled.index(), 1u);
    const LayerImages& images = std::get<1>(polled).layer_images;
    ASSERT_EQ(images.size(), 2u);
    ASSERT_TRUE(images[0]);
    EXPECT_EQ(images[0]->width, 60u);
    EXPECT_EQ(images[0]->height, 60u);
    // An absent layer stays absent in the result.
    EXPECT_FALSE(images[1]);
}

// A layer that gives no image: nothing is sent (never an absent image for a present layer),
// so the preview layers stay; the reason is logged.
TEST(FullSizeLayersWorker, ALayerWithoutAnImageSendsNothing) {
    LogCapture log("warn");
    auto [sender, receiver] = make_oneshot_channel<FullSizeLayers>();
    // Run on this thread, so when it returns the sender is gone and the channel is closed with no
    // message.
    full_size_layers_thread(std::move(sender), {kSquare, kBroken}, PixelSize{50, 50});
    EXPECT_TRUE(std::holds_alternative<ChannelClosed>(receiver.try_receive()));
    const Result<RasterImage> direct = rasterize_svg(kBroken, 50, 50);
    ASSERT_FALSE(direct);
    EXPECT_EQ(
        log.messages(log::Level::Warn, kRendererTarget),
        (std::vector<std::string>{"The full size background is not drawn, the preview stays: " + direct.error()}));
}

// A restyle whose layer gives no image sends the rasteriser's text before any element work.
TEST(RestyleWorker, ALayerWithoutAnImageSendsTheRasterisersText) {
    auto [sender, receiver] = make_oneshot_channel<RestyleMessage>();
    RestyleJob job;
    job.svg_text = kSquare;
    job.layer_texts = {kSquare, kBroken};
    job.window_width = 100;
    job.window_height = 100;
    // Scale 0.9 of the 100 x 100 window gives a 90 x 90 layer size, the size the expected error is
    // made with below.
    job.scale = 0.9f;
    // A default PreparationGpu: the rasterising failure comes first, so no GPU work is reached.
    restyle_thread(std::move(sender), std::move(job), PreparationGpu());
    Polled<RestyleMessage> polled = receiver.try_receive();
    ASSERT_EQ(polled.index(), 1u);
    ASSERT_FALSE(std::get<1>(polled));
    EXPECT_EQ(std::get<1>(polled).error(), rasterize_svg(kBroken, 90, 90).error());
}

}  // namespace
}  // namespace quarvelin
