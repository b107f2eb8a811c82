// Creation of the GPU clock and its preparing state, through fakes for the background work
// and the clocks, drawing into an offscreen target of the headless test device.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "fakes.hpp"
#include "gpu_fixture.hpp"
#include "manual_clocks.hpp"
#include "quarvelin/builtin_face/builtin_face.hpp"
#include "quarvelin/metadata/parser.hpp"
#include "quarvelin/renderer/gpu/offscreen.hpp"
#include "quarvelin/renderer/svg/renderer/create_renderer.hpp"
#include "quarvelin/testing/log_capture.hpp"

namespace quarvelin {
namespace {

using namespace std::chrono_literals;
using gpu_test::pixel_at;
using gpu_test::Rgba;
using testing::ElementCalls;
using testing::FakeElement;
using testing::FakeWork;
using testing::LogCapture;

// Log target of the renderer's Info and Debug messages, which the tests compare word for word;
// changing the target or the wording of a message breaks these assertions.
constexpr const char* kTarget = "quarvelin_core::renderer::svg::renderer";
// Target of the startup timings; since the manual clocks do not move during creation, each timing
// logged there reads 0ns.
constexpr const char* kTimerTarget = "quarvelin_core::timing";

// A face whose drawing is a single rect filling the 100x100 viewBox and which has no quarvelin
// metadata, so creation logs it as a static SVG.
const std::string kStillFace =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\" viewBox=\"0 0 100 100\">"
    "<rect fill=\"#ff0000\" width=\"100\" height=\"100\"/></svg>";

// A face with no drawing and only a backgroundcolor option; the background test expects the bytes
// 0x33, 0x66, 0xcc from it in the rendered frame.
const std::string kBlueBackgroundFace =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\" viewBox=\"0 0 100 100\">"
    "<metadata><quarvelin><option name=\"backgroundcolor\" value=\"#3366cc\"/></quarvelin></metadata></svg>";

// Every renderer made here shares the manual clocks, the fake work and one offscreen target, so a
// test can move time, deliver or withhold a preparation and count how often the target is
// configured and presented.
class PreparingRendererTest : public gpu_test::GpuTest {
protected:
    // Creates a renderer for the text with empty settings, drawing into the shared target at 64x48
    // unless the test asks for another size.
    RendererCreation create(const std::string& text, std::uint32_t width = 64, std::uint32_t height = 48) {
        RendererOptions options;
        options.clocks = clocks_.clocks();
        options.work = work_;
        return create_preparing_renderer(text, SettingsMap{}, OffscreenDestination{target_, width, height},
                                         std::move(options));
    }

    // Builds what a background preparation would deliver: one 2x2 opaque green layer image, one
    // fake element and the fitted size that the caller passes in.
    PreparedClock prepared(PixelSize fitted) {
        PreparedClock clock;
        clock.layer_images.push_back(gpu_test::make_image(2, 2, [](std::uint32_t, std::uint32_t) {
            return Rgba{0, 255, 0, 255};
        }));
        // A fresh ElementCalls for each prepared clock, so calls_ counts only the element of the
        // clock that was built last.
        calls_ = std::make_shared<ElementCalls>();
        clock.elements.push_back(std::make_unique<FakeElement>(calls_));
        clock.fitted_size = fitted;
        return clock;
    }

    // The target's frame, read back with the renderer's own device.
    RasterImage frame(const RendererContext& context) {
        // The texture belongs to the renderer's device, so it is read back through that device's
        // instance and queue.
        const gpu::Gpu& gpu = *context.gpu;
        auto image = gpu::read_texture(gpu.instance, gpu.device, gpu.queue, target_->texture().get());
        // A failed read is recorded as a test failure and yields an empty image, so any later size
        // or pixel check fails instead of reading out of range.
        EXPECT_TRUE(image) << image.error();
        return image ? std::move(*image) : RasterImage{};
    }

    // Time moves only through advance(), which makes the logged durations exact, for example 16 ms
    // plus 5 ms logged as 21ms.
    testing::ManualClocks clocks_;
    // Records each preparation that is started, with its box size, its result sender and its
    // cancel flag.
    std::shared_ptr<FakeWork> work_ = std::make_shared<FakeWork>();
    // The target counts its configure and present calls and keeps the last configuration.
    std::shared_ptr<OffscreenTarget> target_ = std::make_shared<OffscreenTarget>();
    // Set by prepared(); null until a test builds a prepared clock.
    std::shared_ptr<ElementCalls> calls_;
};

TEST_F(PreparingRendererTest, CreationDrawsAFirstLoadingFrameAndStartsThePreparation) {
    LogCapture log("debug");
    auto renderer = create(kStillFace);
    ASSERT_TRUE(renderer) << renderer.error().message;
    // One configuration, 64 wide in RGBA8Unorm, made before the first loading frame is presented.
    EXPECT_EQ(target_->configure_count(), 1u);
    EXPECT_EQ(target_->configuration().width, 64u);
    EXPECT_EQ(target_->configuration().format, WGPUTextureFormat_RGBA8Unorm);
    EXPECT_EQ(target_->present_count(), 1u) << "the first loading frame";
    ASSERT_EQ(work_->preparations.size(), 1u);
    // 58x43 for a 64x48 target, like 72x54 for 80x60 below, is nine tenths of each side rounded:
    // 57.6 becomes 58 and 43.2 becomes 43.
    EXPECT_EQ(work_->preparations[0].box_size, (PixelSize{58, 43}));
    // Stays true until a poll hands over the prepared clock.
    EXPECT_TRUE((*renderer)->preparing());

    const auto info = log.messages(log::Level::Info, kTarget);
    // Exactly two Info lines: the static SVG note, then the adapter name.
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[0], "No clock elements found in metadata - rendering as static SVG");
    EXPECT_TRUE(info[1].starts_with("GPU adapter: ")) << info[1];
    // Each phase reads 0ns because the manual clocks never advance during creation.
    EXPECT_EQ(log.messages(log::Level::Info, kTimerTarget),
              (std::vector<std::string>{"Startup: metadata parse took 0ns", "Startup: gpu setup took 0ns",
                                        "Startup: pipeline creation took 0ns"}));
    const auto debug = log.messages(log::Level::Debug, kTarget);
    // The logged size is the byte length of the face text.
    EXPECT_NE(
        std::find(debug.begin(), debug.end(), "Using SVG content: " + std::to_string(kStillFace.size()) + " bytes"),
        debug.end());
}

TEST_F(PreparingRendererTest, TheFirstLoadingFrameIsPresentedBeforeThePreparationStarts) {
    LogCapture log("debug");
    auto renderer = create(kStillFace);
    ASSERT_TRUE(renderer) << renderer.error().message;
    const auto presented = log.messages(log::Level::Debug, "quarvelin_core::renderer::svg::loading");
    const auto preparing = log.messages(log::Level::Debug, "quarvelin_core::renderer::svg::preparation");
    ASSERT_NE(std::find(presented.begin(), presented.end(), "Loading indicator frame presented"), presented.end());
    ASSERT_NE(std::find(preparing.begin(), preparing.end(), "Preparing the clock for 64x48..."), preparing.end());
    const auto lines = log.lines();
    // The line number of the first line that ends in the text.
    const auto first_of = [&lines](std::string_view text) {
        // If the text is missing, find_if returns end and the result is lines.size(); the two
        // ASSERT_NE checks above make sure both positions are real.
        return std::find_if(lines.begin(), lines.end(),
                            [text](const std::string& line) { return line.ends_with(text); }) -
               lines.begin();
    };
    // The leading "] " ties each text to the end of a log header, so a longer message that merely
    // ends the same way does not match.
    EXPECT_LT(first_of("] Loading indicator frame presented"), first_of("] Preparing the clock for 64x48..."));
}

TEST_F(PreparingRendererTest, PollsDrawLoadingFramesUntilThePreparationDelivers) {
    auto created = create(kStillFace);
    ASSERT_TRUE(created) << created.error().message;
    PreparingRenderer& renderer = **created;
    // At time zero no new frame is due, because creation already presented one.
    EXPECT_TRUE(std::holds_alternative<PreparingRenderer::Pending>(renderer.poll()));
    EXPECT_EQ(target_->present_count(), 1u) << "no second loading frame within 16 ms";
    // Once 16 ms have passed, a poll presents a second loading frame and schedules the next one 16
    // ms later.
    clocks_.advance(16ms);
    EXPECT_TRUE(std::holds_alternative<PreparingRenderer::Pending>(renderer.poll()));
    EXPECT_EQ(target_->present_count(), 2u);
    EXPECT_EQ(renderer.next_loading_frame(), clocks_.now() + 16ms);

    LogCapture log("info");
    // 16 ms plus 5 ms makes the 21ms that the preparation and the total startup time report.
    clocks_.advance(5ms);
    // send succeeds only while the renderer still holds the receiving end.
    ASSERT_TRUE(work_->preparations[0].sender.send(prepared({43, 43})));
    auto polled = renderer.poll();
    auto* ready = std::get_if<PreparingRenderer::Ready>(&polled);
    ASSERT_NE(ready, nullptr);
    // Handing over the clock also sets the preparation's flag.
    EXPECT_TRUE(work_->preparations[0].flag.is_set());
    EXPECT_EQ(log.messages(log::Level::Info, kTimerTarget),
              (std::vector<std::string>{"Startup: preview preparation took 21ms", "Startup: total 21ms"}));
    EXPECT_FALSE(renderer.preparing());
    // Once it has returned Ready, the renderer is spent: later polls return Pending and present
    // nothing.
    EXPECT_TRUE(std::holds_alternative<PreparingRenderer::Pending>(renderer.poll()));
    EXPECT_EQ(target_->present_count(), 2u) << "a spent preparing renderer draws nothing";

    SvgClockRenderer& clock = **ready;
    // The handed-over clock keeps the fitted size that was delivered and is marked as still
    // needing its full-size drawing.
    EXPECT_TRUE(clock.state().full_size_pending);
    EXPECT_EQ(clock.state().fitted_size, (PixelSize{43, 43}));
    clock.render(ClockTime::test_time());
    // Rendering the clock renders its one fake element exactly once.
    EXPECT_EQ(calls_->renders, 1);
    const RasterImage image = frame(clock.context());
    // The centre of the 64x48 frame lies on the green layer; x=2 is expected to be beside the
    // 43-pixel quad, where only the black clear colour shows.
    EXPECT_EQ(pixel_at(image, 32, 24), (Rgba{0, 255, 0, 255})) << "the layer on the face quad";
    EXPECT_EQ(pixel_at(image, 2, 24), (Rgba{0, 0, 0, 255})) << "the clear colour beside it";
}

TEST_F(PreparingRendererTest, AFailedOrSilentPreparationFailsThePoll) {
    struct Case {
        bool silent;
        std::string error;
    };
    for (const Case& c : {Case{true, "Renderer preparation panicked"}, Case{false, "Failed to parse SVG: broken"}}) {
        // Cleared so that preparations[0] is the one started by this case's renderer.
        work_->preparations.clear();
        auto created = create(kStillFace);
        ASSERT_TRUE(created) << created.error().message;
        if (c.silent) {
            // Moving the sender into a local that dies at the end of this block drops it unsent;
            // the poll then reports a panicked preparation.
            auto gone = std::move(work_->preparations[0].sender);
        } else {
            // The error text that the preparation sends reaches Failed unchanged.
            ASSERT_TRUE(work_->preparations[0].sender.send(fail(c.error)));
        }
        auto polled = (*created)->poll();
        auto* failed = std::get_if<PreparingRenderer::Failed>(&polled);
        ASSERT_NE(failed, nullptr) << c.error;
        EXPECT_EQ(failed->error, c.error);
    }
}

TEST_F(PreparingRendererTest, AResizeWhilePreparingStartsThePreparationAgain) {
    auto created = create(kStillFace);
    ASSERT_TRUE(created) << created.error().message;
    PreparingRenderer& renderer = **created;
    LogCapture log("info");
    // A zero width, a zero height, or the size already in use starts no preparation and does not
    // reconfigure the target.
    renderer.resize(0, 48);
    renderer.resize(64, 0);
    renderer.resize(64, 48);
    EXPECT_EQ(work_->preparations.size(), 1u);
    EXPECT_EQ(target_->configure_count(), 1u);

    // A real change sets the flag that cancels the old preparation, starts a new one for 72x54,
    // reconfigures the target to 80x60 and logs one Info line.
    renderer.resize(80, 60);
    ASSERT_EQ(work_->preparations.size(), 2u);
    EXPECT_TRUE(work_->preparations[0].flag.is_set());
    EXPECT_FALSE(work_->preparations[1].flag.is_set());
    EXPECT_EQ(work_->preparations[1].box_size, (PixelSize{72, 54}));
    EXPECT_EQ(target_->configuration().width, 80u);
    EXPECT_EQ(renderer.configuration().height, 60u);
    EXPECT_EQ(log.messages(log::Level::Info, kTarget),
              (std::vector<std::string>{"Resize to 80x60 while preparing, preparing again"}));

    // The next loading frame, due after 16 ms, is drawn at the new width.
    clocks_.advance(16ms);
    renderer.poll();
    EXPECT_EQ(frame(renderer.context()).width, 80u) << "the loading frame is drawn at the new size";
}

TEST_F(PreparingRendererTest, ReleasingItStopsThePreparation) {
    auto created = create(kStillFace);
    ASSERT_TRUE(created) << created.error().message;
    // Resetting the only owner destroys the renderer, which sets the cancel flag and drops the
    // receiver.
    created->reset();
    EXPECT_TRUE(work_->preparations[0].flag.is_set());
    EXPECT_FALSE(work_->preparations[0].sender.receiver_alive());
}

TEST_F(PreparingRendererTest, TheClockIsClearedToTheFacesBackgroundColour) {
    auto created = create(kBlueBackgroundFace);
    ASSERT_TRUE(created) << created.error().message;
    // With a 1x1 fitted size the layer stays away from pixel (5,5), so that pixel shows the clear
    // colour taken from the face's background option.
    ASSERT_TRUE(work_->preparations[0].sender.send(prepared({1, 1})));
    auto polled = (*created)->poll();
    auto* ready = std::get_if<PreparingRenderer::Ready>(&polled);
    ASSERT_NE(ready, nullptr);
    (*ready)->render(ClockTime::test_time());
    EXPECT_EQ(pixel_at(frame((*ready)->context()), 5, 5), (Rgba{0x33, 0x66, 0xcc, 255}));
}

TEST_F(PreparingRendererTest, TheBuiltInFaceListsItsElements) {
    LogCapture log("info");
    auto created = create(std::string(vembo_face_svg()));
    ASSERT_TRUE(created) << created.error().message;
    const auto info = log.messages(log::Level::Info, kTarget);
    ASSERT_FALSE(info.empty());
    // The built-in face declares six clock elements, and their count is the first Info line.
    EXPECT_EQ(info[0], "Found 6 clock elements in metadata");
}

// ---- Refusals -----------------------------------------------------------------------------

class CreateRendererTest : public PreparingRendererTest {
protected:
    // Goes through create_renderer with a FaceSource instead of text, always at 64x48, so loading
    // refusals can be checked.
    RendererCreation create_from(const FaceSource& source) {
        RendererOptions options;
        options.clocks = clocks_.clocks();
        options.work = work_;
        return create_renderer(source, SettingsMap{}, OffscreenDestination{target_, 64, 48}, std::move(options));
    }

    // The temporary ofstream is flushed and closed at the end of its statement, so the whole file
    // exists before the path is returned; TempDir() ends in a separator.
    std::string write_file(const std::string& name, const std::string& bytes) {
        const std::string path = ::testing::TempDir() + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

// Each refusal comes before any GPU work: the target is never configured and no preparation is
// started.
TEST_F(CreateRendererTest, FacesThatCannotBeDrawnAreRefusedBeforeTheGpu) {
    const std::string not_utf8 = write_file("quarvelin_not_utf8.svg", "<svg>\xff\xfe</svg>");
    // A FIFO without a writer: opening it must not wait for one.
    const std::string fifo = ::testing::TempDir() + "quarvelin_fifo_" + std::to_string(::getpid()) + ".svg";
    ::unlink(fifo.c_str());
    // The process id in the name keeps parallel runs apart, and the unlink before it removes a
    // leftover FIFO that would make mkfifo fail.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        FaceSource source;
        std::string message;
    } cases[] = {
        {FaceSource::from_content("x", FaceKind::Swf), "SWF support requires the `swf` feature"},
        {FaceSource::from_content("x", FaceKind::Lottie), "Lottie format not yet implemented"},
        {FaceSource::from_bytes({'<', 's'}, FaceKind::Svg), "SVG content cannot be loaded from raw bytes"},
        {*FaceSource::from_path(not_utf8), "Failed to load SVG: the file is not valid UTF-8 text"},
        {*FaceSource::from_path(fifo), "Failed to load SVG: not a regular file (" + fifo + ")"},
    };
    // Each case must fail with kind Failed and exactly the listed message.
    for (const auto& c : cases) {
        auto created = create_from(c.source);
        ASSERT_FALSE(created) << c.message;
        EXPECT_EQ(created.error().kind, RendererError::Kind::Failed);
        EXPECT_EQ(created.error().message, c.message);
    }
    ::unlink(fifo.c_str());
    // The system's text for a missing file varies, so only the prefix is checked.
    auto missing = create_from(*FaceSource::from_path(::testing::TempDir() + "quarvelin_no_such_face.svg"));
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().message.starts_with("Failed to load SVG: ")) << missing.error().message;
    // Zero across all the cases above, so none of them reached the GPU.
    EXPECT_EQ(target_->configure_count(), 0u);
    EXPECT_TRUE(work_->preparations.empty());
}

TEST_F(CreateRendererTest, AFaceFileIsReadWholeAndLogged) {
    const std::string path = write_file("quarvelin_still_face.svg", kStillFace);
    LogCapture log("info");
    auto created = create_from(*FaceSource::from_path(path));
    ASSERT_TRUE(created) << created.error().message;
    const auto info = log.messages(log::Level::Info, kTarget);
    ASSERT_GE(info.size(), 2u);
    EXPECT_EQ(info[0], "Loading SVG file: " + path);
    EXPECT_EQ(info[1], "SVG loaded: " + std::to_string(kStillFace.size()) + " bytes");
}

TEST_F(CreateRendererTest, InvalidMetadataFailsWithTheParsersText) {
    const std::string text =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><metadata><quarvelin>"
        "<rotate id=\"nothing\" value=\"1 +\"/></quarvelin></metadata></svg>";
    // Parsing the same text directly gives the exact message that creation must pass on.
    const Result<ClockMetadata> parsed = parse_clock_metadata(text, SettingsMap{});
    ASSERT_FALSE(parsed);
    ASSERT_TRUE(parsed.error().starts_with("Errors in the clock metadata:")) << parsed.error();
    auto created = create(text);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().kind, RendererError::Kind::Failed);
    // Creation passes on the parser's whole text, with nothing added before or after it.
    EXPECT_EQ(created.error().message, parsed.error());
    EXPECT_EQ(target_->configure_count(), 0u);
}

// A bounds rectangle that cannot crop the drawing stops the creation with the parser's text,
// before the GPU.
TEST_F(CreateRendererTest, BoundsThatCannotCropFailWithTheParsersText) {
    // Builds a 10x10 face whose bounds attribute holds the id as a quoted string, written with
    // &quot; entities.
    const auto face = [](const std::string& drawing, const std::string& bounds) {
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">" + drawing +
               "<metadata><quarvelin bounds='&quot;" + bounds + "&quot;'/></metadata></svg>";
    };
    struct Case {
        std::string text;
        std::string says;
    };
    const Case cases[] = {
        {face("<circle id=\"c\" r=\"3\"/>", "c"), "must be a <rect>"},
        {face("<rect id=\"r\" width=\"5\" height=\"5\"/>", "nowhere"), "there is no element with this id"},
        {face("<rect id=\"r\" width=\"5\" height=\"0\"/>", "r"), "must have a width and a height"},
        {face("<rect id=\"r\" width=\"5\"/>", "r"), "needs height as a plain number"},
        {face("<rect id=\"r\" width=\"5\" height=\"5\" transform=\"scale(2)\"/>", "r"), "must not be transformed"},
    };
    for (const Case& c : cases) {
        const Result<ClockMetadata> parsed = parse_clock_metadata(c.text, SettingsMap{});
        ASSERT_FALSE(parsed) << c.text;
        // Only a phrase is checked, since the parser's text also carries its heading and other
        // context.
        EXPECT_NE(parsed.error().find(c.says), std::string::npos) << parsed.error();
        auto created = create(c.text);
        ASSERT_FALSE(created) << c.text;
        EXPECT_EQ(created.error().kind, RendererError::Kind::Failed);
        EXPECT_EQ(created.error().message, parsed.error());
    }
    EXPECT_EQ(target_->configure_count(), 0u);
    EXPECT_TRUE(work_->preparations.empty());
}

// A device that cannot be had ends the program (not the no-GPU message); nothing is
// configured or prepared.
TEST_F(CreateRendererTest, NoDeviceFailsWithTheInterfacesText) {
    LogCapture log("info");
    RendererOptions options;
    options.clocks = clocks_.clocks();
    options.work = work_;
    int asked = 0;
    // Counts how often a device is asked for and always fails, so the creation can be seen to try
    // once and stop.
    options.create_device = [&asked](gpu::Instance, gpu::ChosenAdapter) -> Result<gpu::Gpu> {
        ++asked;
        return fail("the adapter is lost");
    };
    auto created =
        create_preparing_renderer(kStillFace, SettingsMap{}, OffscreenDestination{target_, 64, 48}, std::move(options));
    ASSERT_FALSE(created);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(created.error().kind, RendererError::Kind::Failed);
    // The hook's text is passed on behind "Failed to create device: ".
    EXPECT_EQ(created.error().message, "Failed to create device: the adapter is lost");
    EXPECT_EQ(target_->configure_count(), 0u);
    EXPECT_TRUE(work_->preparations.empty());
    // The adapter was chosen before the device was asked for.
    const auto info = log.messages(log::Level::Info, kTarget);
    ASSERT_FALSE(info.empty());
    EXPECT_TRUE(info.back().starts_with("GPU adapter: ")) << info.back();
}

// A window without its handles has no surface: the view shows the no-GPU message.
TEST_F(CreateRendererTest, AWindowWithoutHandlesIsNoGpu) {
    // No display and no window id, so no surface can be made for it.
    class NoWindow final : public RenderWindow {
    public:
        void* x11_display() const override { return nullptr; }
        std::uint64_t x11_window() const override { return 0; }
        WindowSize inner_size() const override { return {64, 48}; }
    };
    RendererOptions options;
    options.work = work_;
    auto created =
        create_preparing_renderer(kStillFace, SettingsMap{}, std::make_shared<const NoWindow>(), std::move(options));
    ASSERT_FALSE(created);
    // NoGpu, unlike Failed, is the kind the view answers with the no-GPU message.
    EXPECT_EQ(created.error().kind, RendererError::Kind::NoGpu);
    EXPECT_TRUE(created.error().message.starts_with("Failed to create surface: ")) << created.error().message;
}

TEST(ChooseSurfaceFormat, TheFirstThatIsNotSrgbElseTheFirst) {
    const WGPUTextureFormat mixed[] = {WGPUTextureFormat_BGRA8UnormSrgb, WGPUTextureFormat_BGRA8Unorm,
                                       WGPUTextureFormat_RGBA8Unorm};
    // BGRA8Unorm is chosen as the first format that is not sRGB, even though RGBA8Unorm follows
    // it.
    EXPECT_EQ(choose_surface_format(mixed, 3), WGPUTextureFormat_BGRA8Unorm);
    const WGPUTextureFormat srgb[] = {WGPUTextureFormat_RGBA8UnormSrgb, WGPUTextureFormat_BGRA8UnormSrgb};
    // When every format is sRGB, the first one listed is chosen.
    EXPECT_EQ(choose_surface_format(srgb, 2), WGPUTextureFormat_RGBA8UnormSrgb);
    // An empty list gives Undefined.
    EXPECT_EQ(choose_surface_format(nullptr, 0), WGPUTextureFormat_Undefined);
}

}  // namespace
}  // namespace quarvelin
