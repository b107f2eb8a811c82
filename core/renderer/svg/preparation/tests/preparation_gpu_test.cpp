// Preparations on the GPU (Dawn headless): step by step, cancelled before each step in turn,
// and the three workers run to the end on their own threads while the test pumps the
// device's thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <thread>

#include "helpers_testing.hpp"
#include "preparation_fixture.hpp"
#include "quarvelin/renderer/svg/element/hand.hpp"
#include "quarvelin/testing/log_capture.hpp"

namespace quarvelin::preparation_test {
namespace {

using helpers_testing::eventually;
using helpers_testing::Gate;
using helpers_testing::no_helper_left;
using testing::LogCapture;

// The log target of the preparation code, used to pick its lines out of everything the capture
// holds.
constexpr std::string_view kPreparationTarget = "quarvelin_core::renderer::svg::preparation";
// A 90 x 90 face whose single layer is square, so its preview is as wide as it is high.
const std::string kSquare =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="90" height="90"><rect width="90" height="90" fill="#ff0000"/></svg>)";

// At the look's scale, the default 300 x 200 window gives a 270 x 180 box and a 90 x 60 preview,
// the numbers the step tests check.
Preparation small_preparation(PreparationGpu gpu, std::uint32_t width = 300, std::uint32_t height = 200) {
    const Look& look = small_look();
    return Preparation::create(std::move(gpu), look.svg_text, look.layer_texts, look.elements, width, height,
                               look.scale);
}

std::size_t present(const LayerImages& images) {
    return static_cast<std::size_t>(std::count_if(images.begin(), images.end(), [](const auto& i) { return i; }));
}

std::vector<std::string> element_lines(const LogCapture& log) {
    std::vector<std::string> lines;
    for (const std::string& message : log.messages(log::Level::Debug, kPreparationTarget)) {
        // Keeps only the per-element lines and cuts them before " prepared in ", so the timing
        // text drops out and the lines can be compared exactly.
        if (message.starts_with("  Element '")) lines.push_back(message.substr(0, message.find(" prepared in ")));
    }
    return lines;
}

using PreparationStepsTest = PreparationTest;

// The fixed work order: every layer at the preview size, the parse with the glyph-job scan,
// one step per glyph frame (the two digits share one glyph set), one per element in drawing
// order, the badge last.
TEST_F(PreparationStepsTest, OneUnitOfWorkPerStepInTheFixedOrder) {
    const Look& look = small_look();
    ASSERT_EQ(look.elements.size(), 3u);
    LogCapture log;
    Preparation preparation = small_preparation(worker_gpu());
    EXPECT_EQ(log.messages(log::Level::Debug, kPreparationTarget),
              (std::vector<std::string>{"Preparing the clock for 300x200..."}));
    // 300 x 0.9 = 270 and 200 x 0.9 = 180. The preview is a third of that, 90 x 60. The square 100
    // x 100 face fitted into the box is bounded by the 180 height.
    EXPECT_EQ(preparation.box_size(), (PixelSize{270, 180}));
    EXPECT_EQ(preparation.preview_size(), (PixelSize{90, 60}));
    EXPECT_EQ(preparation.fitted_size(), (PixelSize{180, 180}));

    for (std::size_t layer = 0; layer < look.layer_texts.size(); ++layer) {
        // One layer per step. The face text is not parsed until every layer is made.
        ASSERT_TRUE(std::holds_alternative<MoreWork>(preparation.step())) << "layer " << layer;
        EXPECT_EQ(preparation.layers_made(), layer + 1);
        EXPECT_FALSE(preparation.element_preparation().parsed());
    }
    ASSERT_TRUE(std::holds_alternative<MoreWork>(preparation.step()));
    EXPECT_TRUE(preparation.element_preparation().parsed());
    // Two glyph jobs and not four: the two sprites share the glyph set "d", so each frame is drawn
    // once.
    EXPECT_EQ(preparation.element_preparation().waiting_glyph_jobs(), 2u) << "d_0 and d_1, once for both digits";
    for (std::size_t job = 0; job < 2; ++job) {
        ASSERT_TRUE(std::holds_alternative<MoreWork>(preparation.step())) << "glyph job " << job;
        EXPECT_EQ(preparation.element_preparation().glyph_cache().glyph_image_count(), job + 1);
    }
    for (std::size_t element = 0; element < 3; ++element) {
        StepResult<PreparedClock> step = preparation.step();
        if (auto* failed = std::get_if<StepFailed>(&step)) FAIL() << failed->error;
        ASSERT_TRUE(std::holds_alternative<MoreWork>(step)) << "element " << element;
        EXPECT_EQ(preparation.element_preparation().renderers_made(), element + 1);
    }
    StepResult<PreparedClock> last = preparation.step();
    if (auto* failed = std::get_if<StepFailed>(&last)) FAIL() << failed->error;
    auto* prepared = std::get_if<PreparedClock>(&last);
    ASSERT_NE(prepared, nullptr);
    ASSERT_EQ(prepared->layer_images.size(), look.layer_texts.size());
    for (std::size_t layer = 0; layer < look.layer_texts.size(); ++layer) {
        ASSERT_EQ(prepared->layer_images[layer].has_value(), look.layer_texts[layer].has_value()) << layer;
        if (prepared->layer_images[layer]) {
            // The square layers in a 90 x 60 preview are bounded by its height, which gives 60 x
            // 60.
            EXPECT_EQ(prepared->layer_images[layer]->width, 60u);  // fitted into the 90 x 60 preview
            EXPECT_EQ(prepared->layer_images[layer]->height, 60u);
        }
    }
    EXPECT_EQ(prepared->elements.size(), 4u) << "three elements and the badge";
    EXPECT_TRUE(prepared->elements[0]->uses_dynamic_pipeline()) << "the hand comes first";
    EXPECT_EQ(prepared->fitted_size, (PixelSize{180, 180}));
    EXPECT_EQ(element_lines(log),
              (std::vector<std::string>{"  Element 'hand'", "  Element 'tens'", "  Element 'ones'"}));
}

// Cancelled before step k, for every k from the first step to the badge: the worker makes
// exactly k steps, logs "Preparation cancelled" and sends nothing.
TEST_F(PreparationStepsTest, CancelledBeforeEachStepInTurn) {
    const Look& look = small_look();
    // Traced for the small look: one step per layer, the parse, two glyph jobs, three elements and
    // the badge. With L layers that is L + 7 steps.
    const std::size_t total = look.layer_texts.size() + 1 + 2 + look.elements.size() + 1;
    for (std::size_t cancel_before = 0; cancel_before <= total; ++cancel_before) {
        LogCapture log;
        Preparation preparation = small_preparation(worker_gpu());
        // The k + 1 < total bound leaves the badge step to the worker. When cancel_before equals
        // total, the worker makes that last step and sends the clock.
        for (std::size_t k = 0; k < cancel_before && k + 1 < total; ++k) {
            StepResult<PreparedClock> step = preparation.step();
            ASSERT_TRUE(std::holds_alternative<MoreWork>(step)) << "step " << k;
        }
        // Read before the hand-over: the log must end up with exactly this many element lines,
        // none of them made by the worker after the flag.
        const std::size_t renderers = preparation.element_preparation().renderers_made();
        auto [sender, receiver] = make_oneshot_channel<PreparationMessage>();
        const CancelFlag flag;
        // The flag is set before the worker starts, so it sees it before its first step of its
        // own.
        if (cancel_before < total) flag.set();
        // Runs the worker's body on this thread and returns when it ends. The pump then runs what
        // the worker forwarded to the device's thread on its way out.
        preparation_thread(std::move(preparation), std::move(sender), flag);
        gpu_->device_thread->pump();
        Polled<PreparationMessage> polled = receiver.try_receive();
        if (cancel_before < total) {
            EXPECT_TRUE(std::holds_alternative<ChannelClosed>(polled)) << "cancelled before step " << cancel_before;
            const std::vector<std::string> debug = log.messages(log::Level::Debug, kPreparationTarget);
            ASSERT_FALSE(debug.empty());
            EXPECT_EQ(debug.back(), "Preparation cancelled") << cancel_before;
            EXPECT_EQ(element_lines(log).size(), renderers) << "no element after the flag";
        } else {
            // Alternative 1 of the polled value is the message. Here it must be a success carrying
            // the four elements.
            ASSERT_EQ(polled.index(), 1u) << "the last step was never cancelled";
            ASSERT_TRUE(std::get<1>(polled)) << std::get<1>(polled).error();
            EXPECT_EQ(std::get<1>(polled)->elements.size(), 4u);
        }
    }
}

TEST_F(PreparationStepsTest, AFaceWithoutElementsEndsWithTheBadgeAlone) {
    // No elements, so the steps are the one layer, the parse, and the badge, which ends the
    // preparation. A 100 x 100 window at 0.9 gives a 90 x 90 box and a 30 x 30 preview.
    Preparation preparation = Preparation::create(worker_gpu(), kSquare, {kSquare}, {}, 100, 100, 0.9f);
    StepResult<PreparedClock> step = preparation.step();
    ASSERT_TRUE(std::holds_alternative<MoreWork>(step)) << "layer";
    ASSERT_TRUE(std::holds_alternative<MoreWork>(preparation.step())) << "parse";
    step = preparation.step();
    if (auto* failed = std::get_if<StepFailed>(&step)) FAIL() << failed->error;
    auto* prepared = std::get_if<PreparedClock>(&step);
    ASSERT_NE(prepared, nullptr);
    ASSERT_EQ(prepared->layer_images.size(), 1u);
    EXPECT_EQ(prepared->layer_images[0]->width, 30u);
    EXPECT_EQ(prepared->elements.size(), 1u);
    EXPECT_FALSE(prepared->elements[0]->uses_dynamic_pipeline());
}

TEST_F(PreparationStepsTest, AMissingMiddleLayerStaysAbsent) {
    Preparation preparation =
        Preparation::create(worker_gpu(), kSquare, {kSquare, std::nullopt, kSquare}, {}, 90, 90, 1.0f);
    StepResult<PreparedClock> step = MoreWork{};
    // The bound of 10 steps stops the loop if the preparation never ends.
    for (int k = 0; k < 10 && std::holds_alternative<MoreWork>(step); ++k) step = preparation.step();
    auto* prepared = std::get_if<PreparedClock>(&step);
    ASSERT_NE(prepared, nullptr);
    ASSERT_EQ(prepared->layer_images.size(), 3u);
    EXPECT_TRUE(prepared->layer_images[0]);
    EXPECT_FALSE(prepared->layer_images[1]);
    EXPECT_TRUE(prepared->layer_images[2]);
}

// A present layer that gives no image fails the preparation with the rasteriser's own text,
// instead of ending the worker without a message (which reads as a crash).
TEST_F(PreparationStepsTest, ALayerWithoutAnImageFailsWithTheRasterisersText) {
    // The unclosed group makes the rasteriser fail. The first step makes the good layer and the
    // second step reaches this one.
    const std::string broken = "<svg xmlns=\"http://www.w3.org/2000/svg\"><g>";
    Preparation preparation = Preparation::create(worker_gpu(), kSquare, {kSquare, broken}, {}, 90, 90, 1.0f);
    ASSERT_TRUE(std::holds_alternative<MoreWork>(preparation.step()));
    StepResult<PreparedClock> step = preparation.step();
    auto* failed = std::get_if<StepFailed>(&step);
    ASSERT_NE(failed, nullptr);
    // At scale 1.0 the 90 x 90 window gives a 30 x 30 preview, the size at which the expected
    // error is produced.
    EXPECT_EQ(failed->error, rasterize_svg(broken, 30, 30).error());
}

TEST_F(PreparationStepsTest, AnUnreadableFaceTextFailsAtTheParse) {
    const std::string broken = "<svg xmlns=\"http://www.w3.org/2000/svg\"><g>";
    // The cancel query never says yes, so the failure comes from the parse itself, the first step.
    Result<ElementRendererList> renderers = prepare_elements_blocking(
        worker_gpu(), broken, {}, PixelSize{10, 10}, PixelSize{9, 9}, PixelSize{9, 9}, [] { return false; });
    ASSERT_FALSE(renderers);
    EXPECT_TRUE(renderers.error().starts_with("Failed to parse SVG: ")) << renderers.error();
}

TEST_F(PreparationStepsTest, BlockingPreparationAsksTheCancelQueryBeforeEachStep) {
    const Look& look = small_look();
    const PixelSize window{300, 200};
    const PixelSize box{270, 180};
    const PixelSize fitted{180, 180};
    // Steps: parse, two glyph jobs, three elements, badge.
    for (int answer_true_at = 0; answer_true_at < 7; ++answer_true_at) {
        int asked = 0;
        Result<ElementRendererList> renderers = prepare_elements_blocking(
            worker_gpu(), look.svg_text, look.elements, window, box, fitted, [&] { return asked++ == answer_true_at; });
        ASSERT_FALSE(renderers) << answer_true_at;
        EXPECT_EQ(renderers.error(), "Preparation cancelled");
        EXPECT_EQ(asked, answer_true_at + 1);
    }
    int asked = 0;
    Result<ElementRendererList> renderers = prepare_elements_blocking(
        worker_gpu(), look.svg_text, look.elements, window, box, fitted, [&] { return ++asked > 100; });
    ASSERT_TRUE(renderers) << renderers.error();
    EXPECT_EQ(renderers->size(), 4u);
    EXPECT_EQ(asked, 7) << "once before the first step and after each of the six that left work";
}

// ---- Parts drawn ahead ----------------------------------------------------------------------

TEST(HelpersFor, AFewBoundedByTheCoresAndNoneForALargeText) {
    // kSmall lies far below the size limit. The cases show the rule: none for fewer than two parts
    // or for a text over kMaxTextDrawnAhead (a limit that lies below 200000 bytes). Otherwise half
    // the cores, at least 1 and at most 4. A core count of 0 gives 2.
    constexpr std::size_t kSmall = 20000;
    const struct {
        std::size_t parts;
        std::size_t text_bytes;
        unsigned cores;
        std::size_t want;
    } cases[] = {{0, kSmall, 8, 0},  {1, kSmall, 8, 0},
                 {2, kSmall, 8, 2},  {6, kSmall, 8, 4},
                 {6, kSmall, 32, 4}, {6, kSmall, 4, 2},
                 {6, kSmall, 2, 1},  {6, kSmall, 1, 1},
                 {6, kSmall, 0, 2},  {6, kMaxTextDrawnAhead, 8, 4},
                 {6, 200000, 8, 0},  {6, kMaxTextDrawnAhead + 1, 8, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(helpers_for(c.parts, c.text_bytes, c.cores), c.want)
            << c.parts << " parts, " << c.text_bytes << " bytes, " << c.cores << " cores";
    }
}

// 480 x 0.9 = 432 and 270 x 0.9 = 243. The square fitted size fills the box's height.
constexpr PixelSize kWindow{480, 270};
constexpr PixelSize kBox{432, 243};
constexpr PixelSize kFitted{243, 243};

// The built-in face's six parts, drawn ahead side by side: still one element a step, in
// order, each log line in its place, each texture holding what the part drawn alone holds.
TEST_F(PreparationStepsTest, PartsDrawnAheadComeInOrderOnePerStep) {
    const Look& look = builtin_look();
    ASSERT_EQ(look.elements.size(), 6u);
    ASSERT_TRUE(no_helper_left());
    LogCapture log;
    ElementPreparation preparation(look.svg_text, look.elements, kWindow, kBox, kFitted);
    // Starts the helpers before the parse step. The helpers parse the face text themselves, so
    // they can begin drawing while the steps are still running.
    preparation.draw_parts_ahead();
    ASSERT_GE(preparation.helpers(), 1u);
    const PreparationGpu gpu = worker_gpu();
    ASSERT_TRUE(std::holds_alternative<MoreWork>(preparation.step(gpu))) << "parse";
    // Every part drawn by the helpers before the first element step, so that each step takes
    // its part from them.
    ASSERT_TRUE(eventually([&] { return preparation.parts_drawn_ahead() == 6; }, "the helpers to draw every part"));
    for (std::size_t element = 0; element < look.elements.size(); ++element) {
        StepResult<ElementRendererList> step = preparation.step(gpu);
        if (auto* failed = std::get_if<StepFailed>(&step)) FAIL() << failed->error;
        ASSERT_TRUE(std::holds_alternative<MoreWork>(step)) << element;
        EXPECT_EQ(preparation.renderers_made(), element + 1);
        EXPECT_EQ(preparation.waiting_elements(), look.elements.size() - element - 1);
    }
    EXPECT_EQ(preparation.parts_drawn_ahead(), 6u);
    StepResult<ElementRendererList> last = preparation.step(gpu);
    auto* renderers = std::get_if<ElementRendererList>(&last);
    ASSERT_NE(renderers, nullptr);
    // The six elements and the badge.
    ASSERT_EQ(renderers->size(), 7u);

    std::vector<std::string> want_lines;
    const Result<RenderTree> tree = parse_svg_tree(look.svg_text);
    ASSERT_TRUE(tree);
    for (std::size_t k = 0; k < look.elements.size(); ++k) {
        want_lines.push_back("  Element '" + look.elements[k].id + "'");
        const auto* hand = dynamic_cast<const HandRenderer*>((*renderers)[k].get());
        ASSERT_NE(hand, nullptr) << k;
        // The part drawn alone from a fresh parse. An equal texture box shows that the helper's
        // drawing matches the step's own.
        const Result<HandImage> alone = draw_hand(*tree, look.elements[k].id, kBox);
        ASSERT_TRUE(alone);
        EXPECT_EQ(hand->texture_box(), alone->box) << look.elements[k].id;
    }
    EXPECT_EQ(element_lines(log), want_lines);
}

// Dropped at any step while parts are drawn ahead, the preparation stops its helpers: each
// finishes the part in hand and takes no other, and all of them end. The parts the steps
// have not reached hold the helpers at a gate until the preparation is dropped.
TEST_F(PreparationStepsTest, DroppedWhileDrawingAheadEndsTheHelpers) {
    const Look& look = builtin_look();
    const PreparationGpu gpu = worker_gpu();
    const HelperWork real = HelperWork::real();
    // One step is only the parse. Two steps add one element, and four steps add three.
    for (std::size_t steps : {1u, 2u, 4u}) {
        SCOPED_TRACE(steps);
        ASSERT_TRUE(no_helper_left());
        auto gate = std::make_shared<Gate>();
        auto held = std::make_shared<std::atomic<std::size_t>>(0);
        // The elements the steps reach are drawn freely, the others only once the gate opens.
        auto reached = std::make_shared<std::vector<std::string>>();
        // With steps - 1 element steps, only the first steps - 1 parts pass the gate freely.
        for (std::size_t k = 0; k + 1 < steps; ++k) reached->push_back(look.elements[k].id);
        auto preparation = std::make_unique<ElementPreparation>(look.svg_text, look.elements, kWindow, kBox, kFitted);
        preparation->draw_parts_ahead(
            HelperWork{real.parse, [=](const RenderTree& tree, std::string_view id, PixelSize box) {
                           if (std::find(reached->begin(), reached->end(), id) == reached->end()) {
                               held->fetch_add(1);
                               gate->pass();
                           }
                           return real.draw(tree, id, box);
                       }});
        const std::size_t helpers = preparation->helpers();
        ASSERT_GE(helpers, 1u);
        for (std::size_t k = 0; k < steps; ++k) {
            ASSERT_TRUE(std::holds_alternative<MoreWork>(preparation->step(gpu))) << k;
        }
        EXPECT_EQ(preparation->renderers_made(), steps - 1);
        const std::size_t left = look.elements.size() - (steps - 1);
        // Each helper stops at the gate holding one unreached part, so min(helpers, left) of them
        // arrive. For steps = 4 with six parts, left = 3, and four helpers give three arrivals.
        ASSERT_TRUE(gate->wait_for_arrivals(std::min(helpers, left)));
        // Dropped while helpers wait at the gate. Opening the gate afterwards lets each finish the
        // part in hand after it has been told to stop.
        preparation.reset();
        gate->open();
        ASSERT_TRUE(no_helper_left());
        // No more arrivals than were waiting before the drop, so no helper took another part once
        // stopped.
        EXPECT_EQ(held->load(), std::min(helpers, left)) << "parts taken after the preparation was dropped";
    }
}

// A restyle prepares its elements at once and cannot be stopped: it starts no helpers, each
// part is drawn in its step.
TEST_F(PreparationStepsTest, ARestyleDrawsItsPartsInTheirSteps) {
    const Look& look = builtin_look();
    ASSERT_TRUE(no_helper_left());
    std::size_t most_helpers = 0;
    int asked = 0;
    Result<ElementRendererList> renderers =
        prepare_elements_blocking(worker_gpu(), look.svg_text, look.elements, kWindow, kBox, kFitted, [&] {
            ++asked;
            // Sampled at each ask. It stays 0 through the run, so the blocking path never starts a
            // helper.
            most_helpers = std::max(most_helpers, helpers_alive());
            return false;
        });
    ASSERT_TRUE(renderers) << renderers.error();
    EXPECT_EQ(renderers->size(), 7u);
    // 8 asks: before the first step, after the parse, and after each of the six elements. The
    // badge step ends the run with no ask after it.
    EXPECT_EQ(asked, 8) << "before the first step, after the parse and after each element";
    EXPECT_EQ(most_helpers, 0u);
}

// Out of memory inside a helper: that helper ends, the part it was drawing is drawn in its
// step and the others come from the helpers left; the preparation ends as without helpers.
TEST_F(PreparationStepsTest, APartWhoseHelperFailedIsDrawnInItsStep) {
    const Look& look = builtin_look();
    ASSERT_TRUE(no_helper_left());
    LogCapture log("warn");
    const std::string failing = look.elements[2].id;
    const HelperWork real = HelperWork::real();
    ElementPreparation preparation(look.svg_text, look.elements, kWindow, kBox, kFitted);
    preparation.draw_parts_ahead(
        HelperWork{real.parse, [real, failing](const RenderTree& tree, std::string_view id, PixelSize box) {
                       // Only the helper that takes the part at index 2 fails. The other helpers
                       // keep drawing the rest.
                       if (id == failing) throw std::bad_alloc();
                       return real.draw(tree, id, box);
                   }});
    // With a single helper, that helper's failure would leave no helper for the remaining parts,
    // which is the case this test needs.
    if (preparation.helpers() < 2) GTEST_SKIP() << "one helper only on this machine";
    const PreparationGpu gpu = worker_gpu();
    ASSERT_TRUE(std::holds_alternative<MoreWork>(preparation.step(gpu))) << "parse";
    // Every helper has ended by now: the failing one after its throw, the others after drawing
    // what was left. That leaves five of the six parts drawn ahead.
    ASSERT_TRUE(no_helper_left());
    EXPECT_EQ(preparation.parts_drawn_ahead(), 5u);
    StepResult<ElementRendererList> step = MoreWork{};
    for (int k = 0; k < 10 && std::holds_alternative<MoreWork>(step); ++k) step = preparation.step(gpu);
    if (auto* failed = std::get_if<StepFailed>(&step)) FAIL() << failed->error;
    auto* renderers = std::get_if<ElementRendererList>(&step);
    ASSERT_NE(renderers, nullptr);
    ASSERT_EQ(renderers->size(), 7u);
    const Result<RenderTree> tree = parse_svg_tree(look.svg_text);
    ASSERT_TRUE(tree);
    const Result<HandImage> alone = draw_hand(*tree, failing, kBox);
    ASSERT_TRUE(alone);
    const auto* hand = dynamic_cast<const HandRenderer*>((*renderers)[2].get());
    ASSERT_NE(hand, nullptr);
    // The part given back is drawn in its own step and matches the part drawn alone.
    EXPECT_EQ(hand->texture_box(), alone->box);
    EXPECT_EQ(
        log.messages(log::Level::Warn, kPreparationTarget),
        (std::vector<std::string>{"A helper drawing parts ahead failed, the steps draw its parts: std::bad_alloc"}));
}

// A part that cannot be drawn fails its own step with the rasteriser's text; the parts
// before it are made.
TEST_F(PreparationStepsTest, APartAmongSeveralThatCannotBeDrawnFailsItsOwnStep) {
    std::vector<ClockElement> elements = builtin_look().elements;
    // A part with no match in the face: its step must fail while the two parts before it are still
    // made.
    elements[2].id = "nowhere";
    ElementPreparation preparation(builtin_look().svg_text, elements, kWindow, kBox, kFitted);
    const PreparationGpu gpu = worker_gpu();
    ASSERT_TRUE(std::holds_alternative<MoreWork>(preparation.step(gpu))) << "parse";
    ASSERT_TRUE(std::holds_alternative<MoreWork>(preparation.step(gpu)));
    ASSERT_TRUE(std::holds_alternative<MoreWork>(preparation.step(gpu)));
    // The fourth step is the third element, the one that was renamed.
    StepResult<ElementRendererList> step = preparation.step(gpu);
    auto* failed = std::get_if<StepFailed>(&step);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->error, "Element 'nowhere' not found in SVG");
    EXPECT_EQ(preparation.renderers_made(), 2u);
}

using WorkerTest = PreparationTest;

// The first preparation of the built-in face on its own thread, at 1920 x 1080.
TEST_F(WorkerTest, APreparationOfTheBuiltInFaceRunsToTheEnd) {
    const Look& look = builtin_look();
    ASSERT_EQ(look.elements.size(), 6u);
    LogCapture log;
    PreparationHandle handle = spawn_preparation(
        Preparation::create(worker_gpu(), look.svg_text, look.layer_texts, look.elements, 1920, 1080, look.scale));
    std::size_t forwarded = 0;
    Polled<PreparationMessage> polled = wait_for(handle, &forwarded);
    ASSERT_EQ(polled.index(), 1u) << "no message";
    PreparationMessage& message = std::get<1>(polled);
    ASSERT_TRUE(message) << message.error();
    // The box at the look's scale, whose third, 576 x 324, bounds every preview below.
    const PixelSize fitted = fitted_face_size(look.layer_texts, 1728, 972);
    EXPECT_EQ(message->fitted_size, fitted);
    ASSERT_EQ(message->layer_images.size(), 7u);
    EXPECT_GE(present(message->layer_images), 1u);
    for (const auto& image : message->layer_images) {
        if (!image) continue;
        EXPECT_LE(image->width, 576u);
        EXPECT_LE(image->height, 324u);
        // A preview keeps its layer's shape, so it touches the preview box on at least one side.
        EXPECT_TRUE(image->width == 576u || image->height == 324u) << "fitted into the preview box";
    }
    EXPECT_EQ(message->elements.size(), 7u);
    EXPECT_EQ(element_lines(log).size(), 6u);
    // Each of the seven renderers forwards at least one item to the device's thread.
    EXPECT_GE(forwarded, 7u) << "each renderer makes its objects on the device's thread";
    RecordProperty("forwarded_items", static_cast<int>(forwarded));
}

TEST_F(WorkerTest, FullSizeLayersOfTheBuiltInFace) {
    const Look& look = builtin_look();
    // Full-size layers are rasterised into the whole box rather than into a preview.
    const PixelSize box = face_box_size(1920, 1080, look.scale);
    OneShotReceiver<FullSizeLayers> receiver = spawn_full_size_layers(look.layer_texts, box);
    Polled<FullSizeLayers> polled = wait_for(receiver);
    ASSERT_EQ(polled.index(), 1u);
    const LayerImages& images = std::get<1>(polled).layer_images;
    ASSERT_EQ(images.size(), look.layer_texts.size());
    const PixelSize fitted = fitted_face_size(look.layer_texts, box.width, box.height);
    for (std::size_t layer = 0; layer < images.size(); ++layer) {
        ASSERT_EQ(images[layer].has_value(), look.layer_texts[layer].has_value()) << layer;
        if (images[layer]) {
            // Every present layer comes out at the fitted size, the same for every layer.
            EXPECT_EQ((PixelSize{images[layer]->width, images[layer]->height}), fitted) << layer;
        }
    }
}

TEST_F(WorkerTest, ARestyleOfTheBuiltInFaceRunsToTheEnd) {
    const Look& look = builtin_look();
    // The fade is carried through unchanged, so the message can be checked against Fade{400}.
    RestyleJob job{look.svg_text, look.layer_texts, look.elements, Fade{400}, 1920, 1080, look.scale};
    OneShotReceiver<RestyleMessage> receiver = spawn_restyle(std::move(job), worker_gpu());
    Polled<RestyleMessage> polled = wait_for(receiver);
    ASSERT_EQ(polled.index(), 1u);
    RestyleMessage& message = std::get<1>(polled);
    ASSERT_TRUE(message) << message.error();
    EXPECT_EQ(message->svg_text, look.svg_text);
    EXPECT_EQ(message->layer_texts, look.layer_texts);
    EXPECT_EQ(message->elements.size(), 6u);
    EXPECT_EQ(message->fade, Fade{400});
    EXPECT_EQ(message->scale, look.scale);
    const PixelSize fitted = fitted_face_size(look.layer_texts, 1728, 972);
    EXPECT_EQ(message->prepared.fitted_size, fitted);
    EXPECT_EQ(message->prepared.elements.size(), 7u);
    ASSERT_TRUE(message->prepared.layer_images[0]);
    // A restyle draws its layers at the fitted size directly, with no preview stage.
    EXPECT_EQ(message->prepared.layer_images[0]->width, fitted.width) << "full size, no preview";
    EXPECT_EQ(message->prepared.layer_images[0]->height, fitted.height);
}

TEST_F(WorkerTest, ARestyleWhoseElementFailsSendsTheErrorText) {
    const Look& look = builtin_look();
    std::vector<ClockElement> elements = look.elements;
    // The renamed third element makes the worker send the error text instead of a clock.
    elements[2].id = "no_such_ball";
    RestyleJob job{look.svg_text, look.layer_texts, std::move(elements), std::nullopt, 1920, 1080, look.scale};
    OneShotReceiver<RestyleMessage> receiver = spawn_restyle(std::move(job), worker_gpu());
    Polled<RestyleMessage> polled = wait_for(receiver);
    ASSERT_EQ(polled.index(), 1u);
    ASSERT_FALSE(std::get<1>(polled));
    EXPECT_EQ(std::get<1>(polled).error(), "Element 'no_such_ball' not found in SVG");
}

// The flag set while an element is being prepared (the worker waits for the device's thread
// inside the hand's prepare): that element finishes, the next step is not made, nothing is
// sent.
TEST_F(WorkerTest, AFlagSetWhileAnElementIsPreparedLetsItFinish) {
    LogCapture log;
    PreparationHandle handle = spawn_preparation(small_preparation(worker_gpu()));
    gpu::DeviceThread& device_thread = *gpu_->device_thread;
    // Only a device that forwards work to its own thread can hold the worker inside the hand's
    // prepare.
    if (!device_thread.forwards()) GTEST_SKIP() << "the device has no thread of its own to hold the worker at";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // A waiting count above 0 means the worker is blocked on the device's thread inside its first
    // element, the hand, and the flag is set at that point.
    while (device_thread.waiting() == 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the worker never asked for the device's thread";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    handle.cancel();
    Polled<PreparationMessage> polled = wait_for(handle);
    EXPECT_TRUE(std::holds_alternative<ChannelClosed>(polled));
    // Only the hand, the element in progress when the flag was set, reaches the log.
    EXPECT_EQ(element_lines(log), (std::vector<std::string>{"  Element 'hand'"}));
    const std::vector<std::string> debug = log.messages(log::Level::Debug, kPreparationTarget);
    ASSERT_FALSE(debug.empty());
    EXPECT_EQ(debug.back(), "Preparation cancelled");
}

}  // namespace
}  // namespace quarvelin::preparation_test
