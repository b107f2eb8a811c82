// The frame of the clock renderer through fakes: background work answered on cue, fake
// elements, an offscreen target that refuses textures on cue, and clocks that move only
// when the test moves them. The GPU is the headless test device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "drive.hpp"
#include "fakes.hpp"
#include "gpu_fixture.hpp"
#include "manual_clocks.hpp"
#include "quarvelin/metadata/parser.hpp"
#include "quarvelin/renderer/gpu/library.hpp"
#include "quarvelin/renderer/gpu/offscreen.hpp"
#include "quarvelin/renderer/svg/gpu_frame.hpp"
#include "quarvelin/renderer/svg/renderer/svg_clock_renderer.hpp"
#include "quarvelin/testing/log_capture.hpp"
#include "quarvelin/timing/duration.hpp"

namespace quarvelin {
namespace {

using namespace std::chrono_literals;
using gpu_test::pixel_at;
using gpu_test::Rgba;
using testing::at;
using testing::ElementCalls;
using testing::FakeElement;
using testing::FakeWork;
using testing::LogCapture;

// Log target of the renderer's own messages; each log.messages(level, kTarget) below compares only
// what was logged at that level under this target.
constexpr const char* kTarget = "quarvelin_core::renderer::svg::renderer";

// A 100 x 100 face with two groups and the given `quarvelin` items.
std::string face(std::string_view items) {
    // A 100 x 100 face in its own units: group a fills it red, group b covers its top-left quarter
    // in blue, and the given items go inside metadata/quarvelin, where parse_clock_metadata reads
    // them.
    std::string text =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\" viewBox=\"0 0 100 100\">"
        "<g id=\"a\"><rect fill=\"#ff0000\" width=\"100\" height=\"100\"/></g>"
        "<g id=\"b\"><rect fill=\"#0000ff\" width=\"50\" height=\"50\"/></g>"
        "<metadata><quarvelin>";
    // The items are appended as they stand, so each caller passes well-formed XML.
    text += items;
    text += "</quarvelin></metadata></svg>";
    return text;
}

// Group b shows on even seconds; the change fades over 400 ms.
const std::string kFlippingFace = face("<show id=\"b\" value=\"$second % 2 == 0\" fade=\"400\"/>");

// Every pixel gets the same colour; the lambda ignores its coordinates.
RasterImage solid(std::uint32_t width, std::uint32_t height, Rgba rgba) {
    return gpu_test::make_image(width, height, [&](std::uint32_t, std::uint32_t) { return rgba; });
}

// Fully opaque colours, so they compare exactly with pixels read back from the opaque target.
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kGreen{0, 255, 0, 255};

// Each test drives a real SvgClockRenderer through the fields below: work_ records every job it
// starts, clocks_ moves only on advance(), and target_ is the offscreen surface it draws into and
// that the test reads back.
class ClockRendererTest : public gpu_test::GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        if (HasFatalFailure()) return;
        // The aliasing constructor with an empty owner makes gpu_shared_ point at gpu_ without
        // owning it, so the renderer can hold a shared_ptr while the base fixture keeps ownership;
        // gpu_ must outlive every renderer made here.
        gpu_shared_ = std::shared_ptr<const gpu::Gpu>(std::shared_ptr<void>(), gpu_);
        // Built once per test for the target format and shared by every renderer the test makes,
        // including the crossfade and resize paths.
        pipelines_ = std::make_shared<const ClockPipelines>(create_clock_pipelines(*gpu_, gpu_test::kTargetFormat));
        configuration_.format = gpu_test::kTargetFormat;
        // The window is 64 x 48; the tests lean on it: 90 % gives the full-size box 58 x 43, and a
        // 48 x 48 face sits at x 8..56.
        configuration_.width = 64;
        configuration_.height = 48;
        configuration_.alpha_mode = WGPUCompositeAlphaMode_Opaque;
        // The target is configured before any renderer exists, so a configure_count() read after
        // make_renderer counts only what the renderer itself configures later.
        target_->configure(gpu_->device, configuration_);
    }

    // The renderer shares ownership of the target, the work and the clocks, so a test can still
    // inspect them after it has released the renderer.
    RendererContext context() { return {gpu_shared_, target_, pipelines_, clocks_.clocks(), work_}; }

    // A clock of `text` whose first style was evaluated at `first`: its layers are the
    // given images (one red layer by default), its elements one fake each (the last one
    // standing for the badge).
    std::unique_ptr<SvgClockRenderer> make_renderer(const std::string& text, const ClockTime& first,
                                                    std::vector<std::optional<RasterImage>> images = {},
                                                    std::size_t element_count = 1, bool animating = false,
                                                    ElementRendererList elements = {}) {
        // Settings are empty, so only the face text decides the style; the first update must yield
        // StyleChanged, whose svg, layers, elements and size become the starting look.
        auto metadata = parse_clock_metadata(text, SettingsMap{});
        EXPECT_TRUE(metadata) << metadata.error();
        ClockStyle style(text, std::move(*metadata));
        // The style is evaluated once here, at `first`; a later render at a time whose style
        // differs (an odd second for kFlippingFace) is what starts a restyle job, while a render
        // at the same time finds nothing changed.
        StyleChange change = style.update(first);
        auto* changed = std::get_if<StyleChanged>(&change);
        EXPECT_NE(changed, nullptr);

        ClockLook look;
        look.face_text = changed->svg;
        look.layer_texts = changed->layers;
        look.clock_elements = changed->elements;
        look.scale = changed->size;
        // The fitted size is always kFitted, so a restyle answering with kFitted counts as the
        // same size and crossfades, while any other size replaces the look at once.
        look.fitted_size = kFitted;
        // The default layer is a 2 x 2 preview, which is why layers()[0].width() stays 2 until
        // full-size layers arrive.
        if (images.empty()) images.push_back(solid(2, 2, kRed));
        for (const auto& image : images) {
            // A nullopt image keeps its slot as an empty GpuTexture, so later layers keep their
            // places in the order layer, element, layer, element.
            look.layers.push_back(image ? upload_texture(*gpu_, *image, "Layer") : GpuTexture{});
        }
        // Given elements win; otherwise element_count fakes are made, their calls appended to
        // calls_, so calls_[0] belongs to the first element of the first renderer made in the
        // test.
        look.elements = elements.empty() ? fake_elements(element_count, animating) : std::move(elements);
        return std::make_unique<SvgClockRenderer>(context(), configuration_, WGPUColor{0, 0, 0, 1}, std::move(style),
                                                  std::move(look));
    }

    // Each fake shares its ElementCalls with calls_, so update and render counts and the dropped
    // flag stay readable after the renderer has let go of the element.
    ElementRendererList fake_elements(std::size_t count, bool animating = false) {
        ElementRendererList elements;
        for (std::size_t i = 0; i < count; ++i) {
            calls_.push_back(std::make_shared<ElementCalls>());
            elements.push_back(std::make_unique<FakeElement>(calls_.back(), animating));
        }
        return elements;
    }

    // What a finished resize preparation sends: one 2 x 2 layer of `colour`, fresh fakes appended
    // to calls_ (so calls_.back() is the newest), and the fitted size that is then compared with
    // the current one.
    PreparedClock prepared(PixelSize fitted, Rgba colour = kGreen, std::size_t element_count = 1) {
        PreparedClock clock;
        clock.layer_images.push_back(solid(2, 2, colour));
        clock.elements = fake_elements(element_count);
        clock.fitted_size = fitted;
        return clock;
    }

    // Texts, elements, fade and scale are echoed from the job unchanged, so the result always
    // matches the job it answers; only the prepared clock's colour and fitted size vary.
    RestyleResult restyle_result(const RestyleJob& job, PixelSize fitted, Rgba colour) {
        RestyleResult result;
        result.svg_text = job.svg_text;
        result.layer_texts = job.layer_texts;
        result.prepared = prepared(fitted, colour);
        result.elements = job.elements;
        result.fade = job.fade;
        result.scale = job.scale;
        return result;
    }

    // Reads the target's current texture back from the GPU; a failed read is reported and yields
    // an empty image.
    RasterImage frame() {
        auto image = gpu::read_texture(gpu_->instance, gpu_->device, gpu_->queue, target_->texture().get());
        EXPECT_TRUE(image) << image.error();
        return image ? std::move(*image) : RasterImage{};
    }

    // A 48 x 48 face centred in the 64 x 48 target covers x 8..56 and y 0..48, so pixel (32, 24)
    // always lies inside it.
    static constexpr PixelSize kFitted{48, 48};

    // Time moves only through advance(), so the logged durations (25ms, 30ms, 1100ms) and
    // deadlines such as now() + 16ms are exact.
    testing::ManualClocks clocks_;
    // Every preparation, restyle and full-size job the renderer starts lands here with its sender
    // and, for preparations, its stop flag; a test answers it, fails it, or drops the sender to
    // stand for a worker that ends without a word.
    std::shared_ptr<FakeWork> work_ = std::make_shared<FakeWork>();
    std::shared_ptr<OffscreenTarget> target_ = std::make_shared<OffscreenTarget>();
    std::shared_ptr<const gpu::Gpu> gpu_shared_;
    std::shared_ptr<const ClockPipelines> pipelines_;
    SurfaceConfiguration configuration_;
    // One entry per fake element in creation order, across make_renderer, prepared and
    // restyle_result.
    std::vector<std::shared_ptr<ElementCalls>> calls_;
};

// ---- Resize -------------------------------------------------------------------------------

TEST_F(ClockRendererTest, TwoQuickResizesOnlyTheSecondPreparationIsTakenIn) {
    // Each resize reconfigures the target to its size at once and starts a preparation; the second
    // one sets the first's stop flag, and only the second's answer is taken in.
    auto renderer = make_renderer(kFlippingFace, at(0, 0, 0));
    const auto old_calls = calls_[0];
    LogCapture log("info");
    renderer->resize(80, 60);
    renderer->resize(100, 50);
    ASSERT_EQ(work_->preparations.size(), 2u);
    EXPECT_TRUE(work_->preparations[0].flag.is_set()) << "the first preparation is told to stop";
    EXPECT_FALSE(work_->preparations[1].flag.is_set());
    EXPECT_EQ(target_->configuration().width, 100u);
    EXPECT_EQ(target_->configuration().height, 50u);
    EXPECT_TRUE(renderer->state().resize_preparing);

    EXPECT_FALSE(work_->preparations[0].sender.send(prepared({10, 10}, kBlue)))
        << "nobody listens to the first preparation any more";
    // The clock moves 25ms between the resizes and the render that takes the answer in, which is
    // the 25ms logged as the preparation time.
    clocks_.advance(25ms);
    ASSERT_TRUE(work_->preparations[1].sender.send(prepared({45, 45}, kGreen)));
    renderer->render(at(0, 0, 0));

    const SvgClockRendererState state = renderer->state();
    EXPECT_FALSE(state.resize_preparing);
    EXPECT_EQ(state.fitted_size, (PixelSize{45, 45}));
    EXPECT_TRUE(old_calls->dropped) << "the old elements are released";
    EXPECT_EQ(calls_.back()->renders, 1) << "the prepared elements draw";
    EXPECT_TRUE(state.full_size_job) << "full-size layers are asked for the new size";
    ASSERT_EQ(work_->full_size.size(), 1u);
    // The new full-size box is 90 % of the 100 x 50 window: 0.9 x 100 = 90 and 0.9 x 50 = 45.
    EXPECT_EQ(work_->full_size[0].box_size, (PixelSize{90, 45}));
    EXPECT_EQ(
        log.messages(log::Level::Info, kTarget),
        (std::vector<std::string>{"Resize to 80x60, preparing the clock again",
                                  "Resize to 100x50, preparing the clock again", "Clock prepared for 100x50 in 25ms"}));
    const RasterImage image = frame();
    ASSERT_EQ(image.width, 100u);
    // (50, 25) is the middle of the 100 x 50 target, inside the new 45 x 45 face, which is green.
    EXPECT_EQ(pixel_at(image, 50, 25), kGreen);
}

TEST_F(ClockRendererTest, AResizeToZeroIsIgnoredAndToTheSameSizeOnlyLogged) {
    // A zero width or height starts nothing and is not logged; only the resize to the current size
    // leaves a debug message.
    auto renderer = make_renderer(kFlippingFace, at(0, 0, 0));
    LogCapture log("debug");
    const std::size_t configured = target_->configure_count();
    renderer->resize(0, 100);
    renderer->resize(100, 0);
    // 64 x 48 is the size the fixture already configured.
    renderer->resize(64, 48);
    EXPECT_TRUE(work_->preparations.empty());
    EXPECT_EQ(target_->configure_count(), configured);
    EXPECT_EQ(log.messages(log::Level::Debug, kTarget),
              (std::vector<std::string>{"Resize to unchanged size 64x48 - skipped"}));
}

TEST_F(ClockRendererTest, APreparationThatFailsOrEndsSilentlyLeavesTheClockStretched) {
    auto renderer = make_renderer(kFlippingFace, at(0, 0, 0));
    const auto old_calls = calls_[0];
    LogCapture log("warn");

    renderer->resize(80, 60);
    { auto gone = std::move(work_->preparations[0].sender); }  // the worker ends without a message
    renderer->render(at(0, 0, 0));
    // A second resize after the first one has ended starts a fresh preparation, answered here with
    // an error instead.
    renderer->resize(90, 60);
    ASSERT_TRUE(work_->preparations[1].sender.send(fail("Failed to parse SVG: broken")));
    renderer->render(at(0, 0, 0));

    EXPECT_EQ(log.messages(log::Level::Warn, kTarget),
              (std::vector<std::string>{"The clock stays stretched to the new size: Renderer preparation panicked",
                                        "The clock stays stretched to the new size: Failed to parse SVG: broken"}));
    EXPECT_FALSE(renderer->state().resize_preparing);
    EXPECT_FALSE(old_calls->dropped);
    // Each of the two renders drew the old element, stretched to the new window, since neither
    // preparation brought a replacement.
    EXPECT_EQ(old_calls->renders, 2) << "the old look is drawn, stretched";
    EXPECT_EQ(renderer->state().fitted_size, kFitted);
    // (45, 30) is the middle of the 90 x 60 window, where the old red layer still shows.
    EXPECT_EQ(pixel_at(frame(), 45, 30), kRed);
}

// ---- Restyle ------------------------------------------------------------------------------

TEST_F(ClockRendererTest, ARestyleWithTheSameFittedSizeCrossfadesFromTheOldLook) {
    auto renderer = make_renderer(kFlippingFace, at(0, 0, 0));
    const auto old_calls = calls_[0];
    LogCapture log("debug");

    // At second 1 group b hides, so the style differs from its evaluation at second 0 and one
    // restyle starts, carrying the 400 ms fade of the show item and the current 64 x 48 window.
    renderer->render(at(0, 0, 1));
    ASSERT_EQ(work_->restyles.size(), 1u);
    const RestyleJob& job = work_->restyles[0].job;
    ASSERT_TRUE(job.fade);
    EXPECT_EQ(job.fade->milliseconds, 400u);
    EXPECT_EQ(job.window_width, 64u);
    EXPECT_EQ(job.window_height, 48u);
    EXPECT_TRUE(renderer->state().restyling);

    // The 30ms between the job's start and its answer is logged as "New style drawn in 30ms".
    clocks_.advance(30ms);
    ASSERT_TRUE(work_->restyles[0].sender.send(restyle_result(job, kFitted, kBlue)));
    renderer->render(at(0, 0, 1));
    SvgClockRendererState state = renderer->state();
    EXPECT_TRUE(state.crossfading);
    EXPECT_TRUE(state.has_crossfade_pipeline);
    EXPECT_FALSE(state.restyling);
    EXPECT_FALSE(state.full_size_pending) << "the restyled layers are at full size already";
    EXPECT_FALSE(state.full_size_job);
    EXPECT_FALSE(old_calls->dropped) << "the old look is kept while it fades";
    // The old element was updated in both renders, before and after the answer came in.
    EXPECT_EQ(old_calls->updates, 2) << "and keeps moving";
    // The frame it was taken in draws the old look over the new one, still opaque.
    EXPECT_EQ(pixel_at(frame(), 32, 24), kRed);
    // While crossfading the renderer asks for a frame every 16ms, though the face itself does not
    // animate.
    EXPECT_EQ(renderer->next_deadline(), clocks_.now() + 16ms);

    // 200 of the 400 ms fade have passed, so red and blue mix at about half each: 255 x 0.5 rounds
    // to 128.
    clocks_.advance(200ms);
    renderer->render(at(0, 0, 1, 200));
    const Rgba half = pixel_at(frame(), 32, 24);
    EXPECT_NEAR(half[0], 128, 2);
    EXPECT_NEAR(half[2], 128, 2);

    // At 400 ms the fade is over: the old look is dropped and, with nothing animating, no deadline
    // is asked for.
    clocks_.advance(200ms);
    renderer->render(at(0, 0, 1, 400));
    EXPECT_FALSE(renderer->state().crossfading);
    EXPECT_TRUE(old_calls->dropped);
    EXPECT_EQ(pixel_at(frame(), 32, 24), kBlue);
    EXPECT_EQ(renderer->next_deadline(), std::nullopt);

    const auto info = log.messages(log::Level::Info, kTarget);
    EXPECT_EQ(info, (std::vector<std::string>{"The style of the clock changed, drawing it again",
                                              "New style drawn in 30ms"}));
    const auto debug = log.messages(log::Level::Debug, kTarget);
    EXPECT_NE(std::find(debug.begin(), debug.end(), "The old style fades out in 400ms"), debug.end());
}

TEST_F(ClockRendererTest, ARestyleWithAnotherFittedSizeReplacesTheLookAtOnce) {
    auto renderer = make_renderer(kFlippingFace, at(0, 0, 0));
    const auto old_calls = calls_[0];
    renderer->render(at(0, 0, 1));
    ASSERT_EQ(work_->restyles.size(), 1u);
    ASSERT_TRUE(work_->restyles[0].job.fade);
    // A fitted size of 30 x 30 differs from kFitted, so the old look cannot be crossfaded and is
    // replaced in the same frame.
    ASSERT_TRUE(work_->restyles[0].sender.send(restyle_result(work_->restyles[0].job, {30, 30}, kBlue)));
    renderer->render(at(0, 0, 1));
    EXPECT_FALSE(renderer->state().crossfading);
    EXPECT_FALSE(renderer->state().has_crossfade_pipeline);
    EXPECT_TRUE(old_calls->dropped);
    EXPECT_EQ(renderer->state().fitted_size, (PixelSize{30, 30}));
    const RasterImage image = frame();
    EXPECT_EQ(pixel_at(image, 32, 24), kBlue) << "inside the new face quad";
    // The 30 x 30 face is centred at x 17..47 ((64 - 30) / 2 = 17), so x 10 shows the black clear
    // colour the renderer was made with.
    EXPECT_EQ(pixel_at(image, 10, 24), (Rgba{0, 0, 0, 255})) << "outside it";
}

TEST_F(ClockRendererTest, AFailedOrSilentRestyleKeepsTheLook) {
    auto renderer = make_renderer(kFlippingFace, at(0, 0, 0));
    LogCapture log("warn");
    renderer->render(at(0, 0, 1));
    // A failed restyle leaves the old look in place and logs one warning with the error.
    ASSERT_TRUE(work_->restyles[0].sender.send(fail("Element 'x' not found in SVG")));
    renderer->render(at(0, 0, 1));
    // At second 2 the style differs again from its last evaluation at second 1, so a second
    // restyle starts.
    renderer->render(at(0, 0, 2));
    ASSERT_EQ(work_->restyles.size(), 2u);
    { auto gone = std::move(work_->restyles[1].sender); }
    renderer->render(at(0, 0, 2));
    EXPECT_FALSE(renderer->state().restyling);
    EXPECT_FALSE(calls_[0]->dropped);
    EXPECT_EQ(log.messages(log::Level::Warn, kTarget),
              (std::vector<std::string>{"The clock keeps its look: Element 'x' not found in SVG"}));
}

TEST_F(ClockRendererTest, TheStyleIsNotCheckedWhileAResizeOrACrossfadeIsPending) {
    auto renderer = make_renderer(kFlippingFace, at(0, 0, 0));
    renderer->resize(80, 60);
    // While a resize preparation runs, a style change at second 1 starts no restyle.
    renderer->render(at(0, 0, 1));
    EXPECT_TRUE(work_->restyles.empty()) << "no style check while the resize preparation runs";

    // The preparation answers with the same fitted size, and the next render both takes it in and
    // checks the style.
    ASSERT_TRUE(work_->preparations[0].sender.send(prepared(kFitted)));
    renderer->render(at(0, 0, 1));
    ASSERT_EQ(work_->restyles.size(), 1u) << "checked once the preparation is in";
    renderer->render(at(0, 0, 2));
    EXPECT_EQ(work_->restyles.size(), 1u) << "no style check while the restyle runs";

    ASSERT_TRUE(work_->restyles[0].sender.send(restyle_result(work_->restyles[0].job, kFitted, kBlue)));
    renderer->render(at(0, 0, 2));
    ASSERT_TRUE(renderer->state().crossfading);
    renderer->render(at(0, 0, 2));
    EXPECT_EQ(work_->restyles.size(), 1u) << "no style check during the crossfade";
    // The full 400 ms fade has passed, so the next render ends the crossfade and checks the style
    // again, finding second 2 differs from second 1.
    clocks_.advance(400ms);
    renderer->render(at(0, 0, 2));
    EXPECT_FALSE(renderer->state().crossfading);
    EXPECT_EQ(work_->restyles.size(), 2u) << "checked again once it ended";
}

// A resize abandons a running restyle; the style forgets what it last evaluated, so the
// look is built again for the new size even though the style did not change again.
TEST_F(ClockRendererTest, AResizeAbandonsARestyleAndTheStyleIsBuiltAgain) {
    auto renderer = make_renderer(kFlippingFace, at(0, 0, 0));
    renderer->render(at(0, 0, 1));
    ASSERT_EQ(work_->restyles.size(), 1u);
    renderer->resize(80, 60);
    // The resize lets go of the restyle's receiver, so that worker's answer would be sent to
    // nobody.
    EXPECT_FALSE(work_->restyles[0].sender.receiver_alive());
    EXPECT_FALSE(renderer->state().restyling);
    ASSERT_TRUE(work_->preparations[0].sender.send(prepared(kFitted)));
    renderer->render(at(0, 0, 1));
    ASSERT_EQ(work_->restyles.size(), 2u);
    // The new job is built for the resized 80-wide window.
    EXPECT_EQ(work_->restyles[1].job.window_width, 80u);
    EXPECT_FALSE(work_->restyles[1].job.fade) << "a look built from scratch has no fade";
}

TEST_F(ClockRendererTest, AResizeEndsARunningCrossfade) {
    auto renderer = make_renderer(kFlippingFace, at(0, 0, 0));
    renderer->render(at(0, 0, 1));
    ASSERT_TRUE(work_->restyles[0].sender.send(restyle_result(work_->restyles[0].job, kFitted, kBlue)));
    renderer->render(at(0, 0, 1));
    ASSERT_TRUE(renderer->state().crossfading);
    // The resize ends the crossfade at once; the preparation it started has not answered yet.
    renderer->resize(80, 60);
    EXPECT_FALSE(renderer->state().crossfading);
    renderer->render(at(0, 0, 1));
    // (40, 30) is the middle of the 80 x 60 window; only the new blue look shows there, stretched,
    // with no red from the old one.
    EXPECT_EQ(pixel_at(frame(), 40, 30), kBlue) << "the new look shows alone";
}

// The face's square shows on even seconds (a 400 ms fade), driven the way the view drives it:
// a frame at every whole second and at every deadline the renderer asks for, the restyle
// worker answering 150 ms after it was started. Sampled every 50 ms, once the worker and the
// fade are over, the look on screen is the current second's (square: blue, none: green).
TEST_F(ClockRendererTest, AStyleThatChangesEverySecondIsShownWithinItsSecond) {
    auto renderer = make_renderer(kFlippingFace, at(0, 0, 0));
    // Each restyle job is answered exactly 150 ms after the frame that started it.
    constexpr auto kWorker = 150ms;
    const auto look_of = [](std::uint32_t second) { return second % 2 == 0 ? kBlue : kGreen; };
    struct Job {
        Instant started;
        std::uint32_t second = 0;
    };
    std::vector<Job> jobs;
    Rgba screen{};
    Instant next_tick = clocks_.now();
    int samples = 0;
    // Simulated in 1 ms steps over five seconds: due answers are sent first, then a frame is drawn
    // if a whole-second tick or the renderer's own deadline has come.
    for (std::uint32_t ms = 0; ms < 5000; ++ms, clocks_.advance(1ms)) {
        const Instant now = clocks_.now();
        const std::uint32_t second = ms / 1000;
        for (std::size_t j = 0; j < jobs.size(); ++j) {
            auto& sender = work_->restyles[j].sender;
            // Exact equality makes each job answered once only, at its 150 ms mark.
            if (now - jobs[j].started == kWorker) {
                sender.send(restyle_result(work_->restyles[j].job, kFitted, look_of(jobs[j].second)));
            }
        }
        const auto deadline = renderer->next_deadline();
        if (now >= next_tick || (deadline && now >= *deadline)) {
            renderer->render(at(0, 0, second, ms % 1000));
            screen = pixel_at(frame(), 32, 24);
            // Ticks fall at 0, 1000, 2000 ms and so on, only moving when a tick, not a deadline,
            // caused the frame.
            if (now >= next_tick) next_tick += 1s;
            while (jobs.size() < work_->restyles.size()) jobs.push_back({now, second});
        }
        const std::uint32_t within = ms % 1000;
        // From 600 ms into each second from 1 on: 150 ms for the worker and 400 ms of fade end by
        // 550 ms, so the current second's look must show by then.
        if (second >= 1 && within % 50 == 0 && within >= 600) {
            ++samples;
            EXPECT_EQ(screen, look_of(second)) << "at " << ms << " ms";
        }
    }
    // Seconds 1 to 4, each sampled at 600, 650, ..., 950 ms: 4 x 8 = 32 samples.
    EXPECT_EQ(samples, 4 * 8);
    // Second 0 matches the style's first evaluation, so only seconds 1 to 4 start a job.
    EXPECT_EQ(jobs.size(), 4u) << "one restyle a second";
}

// The full-size job and a restyle started after it each count from their own start.
TEST_F(ClockRendererTest, FullSizeLayersAndARestyleEachCountFromTheirOwnStart) {
    auto renderer = make_renderer(kFlippingFace, at(0, 0, 0));
    LogCapture log("info");
    // The first frame asks for the full-size layers at time 0, when the renderer was also made;
    // the restyle then starts at 1000 ms.
    renderer->render(at(0, 0, 0));
    ASSERT_EQ(work_->full_size.size(), 1u);
    clocks_.advance(1000ms);
    renderer->render(at(0, 0, 1));
    ASSERT_EQ(work_->restyles.size(), 1u);

    clocks_.advance(100ms);
    FullSizeLayers layers;
    layers.layer_images.push_back(solid(43, 43, kGreen));
    // Answered at 1100 ms, 1100 ms after time 0, while the restyle started at 1000 ms is still
    // running.
    ASSERT_TRUE(work_->full_size[0].sender.send(std::move(layers)));
    renderer->render(at(0, 0, 1, 100));
    clocks_.advance(50ms);
    // The restyle is answered at 1150 ms, 150 ms after its own start, not 1150 after time 0.
    ASSERT_TRUE(work_->restyles[0].sender.send(restyle_result(work_->restyles[0].job, kFitted, kBlue)));
    renderer->render(at(0, 0, 1, 150));

    // The 1100 ms figure goes through format_duration, so the expected text follows its formatting
    // of spans over a second.
    EXPECT_EQ(log.messages(log::Level::Info, kTarget),
              (std::vector<std::string>{
                  "The style of the clock changed, drawing it again",
                  "Full size background ready " + format_duration(Duration::from_chrono(1100ms)) + " after the preview",
                  "New style drawn in 150ms"}));
}

// ---- Draws held to their regions ----------------------------------------------------------

// The face quad of a 48 x 48 face in a 64 x 48 target lies at x 8..56; regions of it map to
// pixels with one to spare on each side, within the target.
TEST(FacePlacement, RegionsOfTheFaceToPixels) {
    // A 48-wide face in a 64-wide target sits at (64 - 48) / 2 = 8 to 56; the 48-high face fills
    // the 48-high target.
    const FacePlacement placement = FacePlacement::of_quad(centred_quad(48, 48, 64, 48), 64, 48);
    EXPECT_FLOAT_EQ(placement.left, 8.0f);
    EXPECT_FLOAT_EQ(placement.right, 56.0f);
    EXPECT_FLOAT_EQ(placement.top, 0.0f);
    EXPECT_FLOAT_EQ(placement.bottom, 48.0f);
    using Rect = std::array<std::uint32_t, 4>;
    // Region edges are fractions of the face quad; each maps to pixels rounded outward plus one:
    // 0.1 gives 8 + 4.8 = 12.8, down to 12, minus 1 is 11, and 0.2 gives 17.6, up to 18, plus 1 is
    // 19, so the width is 8. Results are clamped to the target, and a zero-width region gives an
    // all-zero rect.
    const struct {
        FaceRegion region;
        Rect want;
    } cases[] = {
        {FaceRegion::whole(), Rect{7, 0, 50, 48}},
        {FaceRegion{0.25f, 0.5f, 0.5f, 0.75f}, Rect{19, 23, 14, 14}},
        {FaceRegion{0.1f, 0.1f, 0.2f, 0.2f}, Rect{11, 3, 8, 8}},  // 12.8..17.6 and 4.8..9.6
        {FaceRegion{-3.0f, -3.0f, 9.0f, 9.0f}, Rect{0, 0, 64, 48}},
        {FaceRegion{0.5f, 0.5f, 0.5f, 0.9f}, Rect{0, 0, 0, 0}},  // empty
    };
    // Each rect is {x, y, width, height}; the failure message prints the region's edges.
    for (const auto& c : cases) {
        EXPECT_EQ(placement.scissor(c.region), c.want)
            << c.region.left << " " << c.region.top << " " << c.region.right << " " << c.region.bottom;
    }
}

// An element that paints the whole face quad green but tells a region of it.
class RegionElement final : public ElementRenderer {
public:
    // Draws the whole face quad with its texture whatever its region is; the region only reports
    // where it says it draws.
    RegionElement(GpuTexture texture, std::optional<FaceRegion> region)
        : texture_(std::move(texture)), region_(region) {}
    Result<void> prepare(const PrepareContext&) override { return {}; }
    void update(const gpu::Queue&, const ClockTime&) override {}
    // Six indices draw the two triangles of the face quad, with the texture's bind group in slot
    // 0.
    void render(WGPURenderPassEncoder pass, const ClockTime&) override {
        gpu::wgpu().wgpuRenderPassEncoderSetBindGroup(pass, 0, texture_.bind_group.get(), 0, nullptr);
        gpu::wgpu().wgpuRenderPassEncoderDrawIndexed(pass, 6, 1, 0, 0, 0);
    }
    bool is_animating() const override { return false; }
    bool uses_dynamic_pipeline() const override { return false; }
    std::optional<FaceRegion> draw_region() const override { return region_; }

private:
    GpuTexture texture_;
    std::optional<FaceRegion> region_;
};

// The frame holds each draw to its region: an element that paints the whole face changes
// only the region it told (and a pixel round it), one that tells none draws anywhere, one
// whose region is empty draws nothing. The textures are as large as the face quad (48 x 48
// at x 8..56 of the 64 x 48 target), so each texel is one pixel.
TEST_F(ClockRendererTest, EachDrawIsHeldToItsRegion) {
    const auto image = [](Rgba inside, const std::function<bool(std::uint32_t, std::uint32_t)>& where) {
        return gpu_test::make_image(48, 48, [&](std::uint32_t x, std::uint32_t y) {
            return where(x, y) ? inside : Rgba{0, 0, 0, 0};
        });
    };
    const auto everywhere = [](std::uint32_t, std::uint32_t) { return true; };
    // Red on the left half of the face quad, transparent on the right.
    const RasterImage red_left = image(kRed, [](std::uint32_t x, std::uint32_t) { return x < 24; });
    const auto element = [&](const RasterImage& picture, std::optional<FaceRegion> region) {
        return std::make_unique<RegionElement>(upload_texture(*gpu_, *pipelines_, picture, "Part"), region);
    };
    ElementRendererList elements;
    // The region x 0.5..0.75, y 0..0.25 covers pixels x 32..44 and y 0..12 of the face at x 8..56,
    // though the texture is green everywhere.
    elements.push_back(element(image(kGreen, everywhere), FaceRegion{0.5f, 0.0f, 0.75f, 0.25f}));
    // No region: green on the lower half of the face quad.
    elements.push_back(element(image(kGreen, [](std::uint32_t, std::uint32_t y) { return y >= 24; }), std::nullopt));
    // x from 0.5 to 0.5 is empty, so this white element must draw nothing.
    elements.push_back(element(image(Rgba{255, 255, 255, 255}, everywhere), FaceRegion{0.5f, 0.5f, 0.5f, 0.5f}));
    // Order is blue layer, first element, absent layer, second element, red_left layer, third
    // element; the count is 0 because the elements are given.
    auto renderer = make_renderer(kFlippingFace, at(0, 0, 0), {solid(48, 48, kBlue), std::nullopt, red_left}, 0, false,
                                  std::move(elements));
    renderer->render(at(0, 0, 0));
    const RasterImage frame_image = frame();
    const struct {
        std::uint32_t x, y;
        Rgba want;
        const char* what;
    } cases[] = {
        {38, 6, kGreen, "inside the first element's region (x 32..44, y 0..12)"},
        {44, 6, kGreen, "the pixel to spare on the right"},
        {45, 6, kBlue, "right of it"},
        {38, 12, kGreen, "the pixel to spare below"},
        {38, 13, kBlue, "below it"},
        {20, 6, kRed, "the layer over the elements before it"},
        {50, 6, kBlue, "the empty region draws nothing"},
        {50, 30, kGreen, "the element without a region"},
        {20, 30, kRed, "the layer over it"},
        {4, 30, Rgba{0, 0, 0, 255}, "outside the face quad"},
    };
    for (const auto& c : cases) EXPECT_EQ(pixel_at(frame_image, c.x, c.y), c.want) << c.what;
}

// ---- Full-size layers ---------------------------------------------------------------------

TEST_F(ClockRendererTest, FullSizeLayersAreAskedForAtTheFirstFrameAndSwappedIn) {
    auto renderer = make_renderer(kFlippingFace, at(0, 0, 0));
    LogCapture log("debug");
    EXPECT_TRUE(renderer->state().full_size_pending);
    renderer->render(at(0, 0, 0));
    ASSERT_EQ(work_->full_size.size(), 1u);
    // 0.9 x 64 = 57.6 and 0.9 x 48 = 43.2 round to 58 x 43.
    EXPECT_EQ(work_->full_size[0].box_size, (PixelSize{58, 43})) << "64 x 48 at 90 %";
    EXPECT_EQ(work_->full_size[0].layer_texts.size(), 1u);
    // Pending is cleared once the job has started; full_size_job stays set until its answer is in.
    EXPECT_FALSE(renderer->state().full_size_pending);
    EXPECT_EQ(renderer->layers()[0].width(), 2u) << "the preview stays until the full size is in";

    FullSizeLayers layers;
    // A 43 x 43 square is the size a square face takes in the 58 x 43 box.
    layers.layer_images.push_back(solid(43, 43, kGreen));
    clocks_.advance(120ms);
    ASSERT_TRUE(work_->full_size[0].sender.send(std::move(layers)));
    renderer->render(at(0, 0, 0));
    EXPECT_FALSE(renderer->state().full_size_job);
    ASSERT_EQ(renderer->layers().size(), 1u);
    EXPECT_EQ(renderer->layers()[0].width(), 43u);
    EXPECT_EQ(pixel_at(frame(), 32, 24), kGreen);
    EXPECT_EQ(work_->full_size.size(), 1u) << "asked once";
    const auto debug = log.messages(log::Level::Debug, kTarget);
    EXPECT_NE(std::find(debug.begin(), debug.end(), "Rendering full size background 58x43..."), debug.end());
    const auto info = log.messages(log::Level::Info, kTarget);
    EXPECT_EQ(info, (std::vector<std::string>{"Full size background ready 120ms after the preview"}));
}

TEST_F(ClockRendererTest, AFullSizeWorkerThatEndsSilentlyLeavesThePreview) {
    auto renderer = make_renderer(kFlippingFace, at(0, 0, 0));
    renderer->render(at(0, 0, 0));
    { auto gone = std::move(work_->full_size[0].sender); }
    renderer->render(at(0, 0, 0));
    EXPECT_FALSE(renderer->state().full_size_job);
    EXPECT_EQ(renderer->layers()[0].width(), 2u);
    EXPECT_EQ(pixel_at(frame(), 32, 24), kRed);
}

// ---- The frame ----------------------------------------------------------------------------

// Layer 0, element 0, layer 1 (absent), element 1, layer 2, element 2: the green layer 2
// (transparent on its left half) lies over the red layer 0.
TEST_F(ClockRendererTest, LayersAreDrawnBetweenTheElementsInOrder) {
    // Columns 0 and 1 are transparent and 2 and 3 green, so the left half of the face shows the
    // layer beneath.
    RasterImage green_right = gpu_test::make_image(4, 4, [](std::uint32_t x, std::uint32_t) {
        return x < 2 ? Rgba{0, 0, 0, 0} : kGreen;
    });
    // Three layers, the middle one absent, and three fake elements to go between them.
    auto renderer = make_renderer(kFlippingFace, at(0, 0, 0), {solid(4, 4, kRed), std::nullopt, green_right}, 3);
    renderer->render(at(0, 0, 0));
    const RasterImage image = frame();
    // x 20 is in the left half of the face (8..56), so red shows through; x 44 is in the right
    // half, where green covers it.
    EXPECT_EQ(pixel_at(image, 20, 24), kRed);
    EXPECT_EQ(pixel_at(image, 44, 24), kGreen);
    for (const auto& calls : calls_) {
        EXPECT_EQ(calls->updates, 1);
        EXPECT_EQ(calls->renders, 1);
    }
}

// A lost surface is configured again and the frame skipped; the last frame instant still
// moves, so that the 16 ms deadline of an animating face keeps running.
TEST_F(ClockRendererTest, ALostSurfaceIsConfiguredAgainAndTheLastFrameStillMoves) {
    auto renderer = make_renderer(kFlippingFace, at(0, 0, 0), {}, 1, true);
    const std::size_t configured = target_->configure_count();
    clocks_.advance(40ms);
    // A lost surface is configured again and no frame is presented or drawn by the element.
    target_->fail_next(FrameFailure::Lost);
    renderer->render(at(0, 0, 0));
    EXPECT_EQ(target_->configure_count(), configured + 1);
    EXPECT_EQ(target_->present_count(), 0u);
    EXPECT_EQ(calls_[0]->renders, 0);
    // The last frame instant still moves to now, so the 16 ms deadline counts from this skipped
    // frame.
    EXPECT_EQ(renderer->state().last_frame, clocks_.now());
    EXPECT_EQ(renderer->next_deadline(), clocks_.now() + 16ms);

    // An outdated surface is handled like a lost one: configured again, frame skipped.
    target_->fail_next(FrameFailure::Outdated);
    clocks_.advance(16ms);
    renderer->render(at(0, 0, 0));
    EXPECT_EQ(target_->configure_count(), configured + 2);
    clocks_.advance(16ms);
    renderer->render(at(0, 0, 0));
    // The third attempt succeeds: one present and one element render in all.
    EXPECT_EQ(target_->present_count(), 1u);
    EXPECT_EQ(calls_[0]->renders, 1);
}

TEST_F(ClockRendererTest, NextDeadlineForATickingAndAnAnimatingFace) {
    auto ticking = make_renderer(kFlippingFace, at(0, 0, 0));
    ticking->render(at(0, 0, 0));
    EXPECT_EQ(ticking->next_deadline(), std::nullopt) << "a ticking face waits for the view's tick";
    ticking->resize(80, 60);
    // A running preparation asks for a frame every 16 ms, even for a ticking face.
    EXPECT_EQ(ticking->next_deadline(), clocks_.now() + 16ms) << "while a resize preparation runs";

    // This frame, taken while the preparation is still running, starts no restyle at second 1.
    ticking->render(at(0, 0, 1));
    ASSERT_TRUE(work_->preparations[0].sender.send(prepared(kFitted)));
    ticking->render(at(0, 0, 1));
    ASSERT_TRUE(ticking->state().restyling);
    EXPECT_EQ(ticking->next_deadline(), clocks_.now() + 16ms) << "while a restyle job runs";

    // An animating element makes the face ask for frames every 16 ms after each render.
    auto animating = make_renderer(kFlippingFace, at(0, 0, 0), {}, 1, true);
    clocks_.advance(100ms);
    animating->render(at(0, 0, 0));
    EXPECT_EQ(animating->next_deadline(), clocks_.now() + 16ms);
}

// The dim pipeline is made whenever the factor is not at least 1, not-a-number included
// (which before drew garbage instead of black).
TEST_F(ClockRendererTest, DimmingMakesItsPipelineOnceAndDarkensTheFrame) {
    // The factor multiplies the colour but not alpha: 200, 100, 50 at 0.5 gives 100, 50, 25 with
    // alpha 255.
    auto renderer = make_renderer(kFlippingFace, at(0, 0, 0), {solid(2, 2, {200, 100, 50, 255})});
    // A factor of 1 makes no dim pipeline.
    renderer->set_dim(1.0f);
    EXPECT_FALSE(renderer->state().has_dim_pipeline);
    renderer->set_dim(0.5f);
    EXPECT_TRUE(renderer->state().has_dim_pipeline);
    renderer->render(at(0, 0, 0));
    const Rgba half = pixel_at(frame(), 32, 24);
    EXPECT_NEAR(half[0], 100, 1);
    EXPECT_NEAR(half[1], 50, 1);
    EXPECT_NEAR(half[2], 25, 1);
    EXPECT_EQ(half[3], 255);

    auto nan = make_renderer(kFlippingFace, at(0, 0, 0), {solid(2, 2, {200, 100, 50, 255})});
    // A NaN factor is not at least 1, so a dim pipeline is made, and the frame comes out black.
    nan->set_dim(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(nan->state().has_dim_pipeline);
    nan->render(at(0, 0, 0));
    EXPECT_EQ(pixel_at(frame(), 32, 24), (Rgba{0, 0, 0, 255}));

    renderer->set_dim(1.0f);
    renderer->render(at(0, 0, 0));
    EXPECT_EQ(pixel_at(frame(), 32, 24), (Rgba{200, 100, 50, 255})) << "a factor of 1 draws no dim pass";
}

TEST_F(ClockRendererTest, ReleasingTheRendererStopsItsPreparationAndDropsTheOtherJobs) {
    auto renderer = make_renderer(kFlippingFace, at(0, 0, 0));
    renderer->render(at(0, 0, 1));  // a restyle and the full-size layers
    // The resize abandons the restyle started above and starts a preparation, which this render
    // leaves running.
    renderer->resize(80, 60);
    renderer->render(at(0, 0, 1));
    // Releasing the renderer sets the preparation's stop flag, drops the receivers of every job
    // and releases the elements.
    renderer.reset();
    EXPECT_TRUE(work_->preparations[0].flag.is_set());
    EXPECT_FALSE(work_->preparations[0].sender.receiver_alive());
    EXPECT_FALSE(work_->full_size[0].sender.receiver_alive());
    EXPECT_FALSE(work_->restyles[0].sender.receiver_alive());
    EXPECT_TRUE(calls_[0]->dropped);
}

}  // namespace
}  // namespace quarvelin
