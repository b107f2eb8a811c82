#include "quarvelin/renderer/message_renderer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "quarvelin/svg/canvas.hpp"
#include "quarvelin/testing/log_capture.hpp"

namespace quarvelin {
namespace {

constexpr const char* kTarget = "quarvelin_core::renderer::message";

// A presenter whose frames have a size of their own (the window's), as a real window
// surface may after a resize the renderer has not heard of yet.
struct PresenterLog {
    std::vector<WindowSize> resizes;
    int presents = 0;
    WindowSize frame_size{100, 50};
    std::vector<std::uint32_t> frame;  // exactly frame_size, no slack
    bool fail_frames = false;
};

class FakePresenter final : public FramePresenter {
public:
    explicit FakePresenter(PresenterLog& log) : log_(log) {}
    Result<void> resize(std::uint32_t width, std::uint32_t height) override {
        log_.resizes.push_back({width, height});
        return {};
    }
    Result<Frame> begin_frame() override {
        if (log_.fail_frames) return fail("the window is gone");
        log_.frame.assign(std::size_t{log_.frame_size.width} * log_.frame_size.height, 0xdeadbeef);
        return Frame{log_.frame.data(), log_.frame_size.width, log_.frame_size.height, log_.frame_size.width};
    }
    Result<void> present() override {
        ++log_.presents;
        return {};
    }

private:
    PresenterLog& log_;
};

const std::vector<std::string> kLines = {"No graphics card is available through Vulkan or OpenGL ES.",
                                         "This is usual in a virtual machine."};

std::unique_ptr<MessageRenderer> make(PresenterLog& log, WindowSize size, std::string title = "Title") {
    return MessageRenderer::create(std::make_unique<FakePresenter>(log), size, std::move(title), kLines);
}

std::uint32_t at(const MessageRenderer& renderer, std::uint32_t x, std::uint32_t y) {
    return renderer.pixels()[std::size_t{y} * renderer.size().width + x];
}

int brightness(std::uint32_t pixel) { return std::max({(pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff}); }

// Columns [left, right) holding a pixel brighter than 100 within the rows [top, bottom).
std::pair<std::uint32_t, std::uint32_t> bright_columns(const MessageRenderer& renderer, std::uint32_t top,
                                                       std::uint32_t bottom) {
    std::uint32_t left = renderer.size().width;
    std::uint32_t right = 0;
    for (std::uint32_t y = top; y < bottom; ++y)
        for (std::uint32_t x = 0; x < renderer.size().width; ++x)
            if (brightness(at(renderer, x, y)) > 100) {
                left = std::min(left, x);
                right = std::max(right, x + 1);
            }
    return {left, right};
}

TEST(MessageLayout, PlacesLogoTitleAndLines) {
    const MessageLayout layout = MessageLayout::for_canvas(1000, 500);
    EXPECT_FLOAT_EQ(layout.logo_side, 100.0f);
    EXPECT_FLOAT_EQ(layout.logo_left, 450.0f);
    EXPECT_FLOAT_EQ(layout.logo_top, 150.0f);
    EXPECT_FLOAT_EQ(layout.text_unit, 16.0f);
    EXPECT_NEAR(layout.title_baseline, 285.2f, 0.01f);
    EXPECT_NEAR(layout.line_baseline(1), 314.8f, 0.01f);
    EXPECT_NEAR(layout.line_baseline(2), 331.6f, 0.01f);
    EXPECT_FLOAT_EQ(layout.line_font_size, 0.7f * 16.0f);
    // 300 x 0.032 is 9.6: the text unit stays at its minimum.
    EXPECT_FLOAT_EQ(MessageLayout::for_canvas(800, 300).text_unit, 12.0f);
}

TEST(MessageSvg, EscapesTextsAndWritesTheAttributesInOrder) {
    const std::vector<std::string> lines = {"a > b"};
    const std::string svg = message_svg(1000, 500, "Tom & Jerry <3", lines);
    EXPECT_NE(svg.find("width=\"1000\" height=\"500\" font-family=\"sans-serif\" text-anchor=\"middle\""),
              std::string::npos)
        << svg;
    EXPECT_NE(svg.find("<text x=\"500\" y=\"285.2\" font-size=\"16\" fill=\"#e0e0e0\">Tom &amp; Jerry &lt;3</text>"),
              std::string::npos)
        << svg;
    EXPECT_NE(svg.find("fill=\"#a0a0a0\">a &gt; b</text>"), std::string::npos) << svg;
}

TEST(MessageRenderer, DrawsLogoAndTextsOnBlack) {
    PresenterLog log;
    auto renderer = make(log, {1000, 500});
    ASSERT_EQ(renderer->size(), (WindowSize{1000, 500}));
    ASSERT_EQ(renderer->pixels().size(), 1000u * 500u);
    EXPECT_EQ(log.resizes, (std::vector<WindowSize>{{1000, 500}}));
    // Corners and the space beside the logo are black.
    EXPECT_EQ(at(*renderer, 0, 0), 0u);
    EXPECT_EQ(at(*renderer, 440, 200), 0u);
    EXPECT_EQ(at(*renderer, 560, 200), 0u);
    // The outer ring crosses the logo's left edge region at mid height: its colour #1c7592.
    const std::uint32_t ring = at(*renderer, 454, 200);
    EXPECT_NEAR(static_cast<int>((ring >> 16) & 0xff), 0x1c, 12);
    EXPECT_NEAR(static_cast<int>((ring >> 8) & 0xff), 0x75, 12);
    EXPECT_NEAR(static_cast<int>(ring & 0xff), 0x92, 12);
    // The title and lines are centred; nothing is drawn between logo and title.
    const auto [title_left, title_right] = bright_columns(*renderer, 270, 290);
    ASSERT_LT(title_left, title_right);
    EXPECT_NEAR(static_cast<int>(title_left + title_right), 1000, 4);
    const auto [line_left, line_right] = bright_columns(*renderer, 300, 336);
    ASSERT_LT(line_left, line_right);
    EXPECT_NEAR(static_cast<int>(line_left + line_right), 1000, 4);
    EXPECT_EQ(bright_columns(*renderer, 252, 265).first, 1000u);
}

TEST(MessageRenderer, ShrinksTextWiderThanNineTenthsAboutTheTitleAnchor) {
    PresenterLog log;
    const std::string title(60, 'W');
    auto renderer = make(log, {400, 300}, title);
    const auto [left, right] = bright_columns(*renderer, 0, 300);
    ASSERT_LT(left, right);
    EXPECT_LE(right - left, 362u);  // 90% of 400, and a pixel of anti-aliasing
    EXPECT_GE(right - left, 340u);  // shrunk to fit, not further
    EXPECT_NEAR(static_cast<int>(left + right), 400, 4);
}

TEST(MessageRenderer, ShowsAnAmpersandTitleLiterally) {
    // The title's text as the SVG holds it: escaped, so that it reads back as written.
    EXPECT_NE(message_svg(600, 400, "A & B <", kLines).find(">A &amp; B &lt;</text>"), std::string::npos);
    EXPECT_NE(message_svg(600, 400, "&lt;", {}).find(">&amp;lt;</text>"), std::string::npos);

    PresenterLog log;
    const MessageLayout layout = MessageLayout::for_canvas(600, 400);
    const auto top = static_cast<std::uint32_t>(layout.title_baseline - layout.title_font_size);
    const auto bottom = static_cast<std::uint32_t>(layout.title_baseline + 0.3f * layout.title_font_size);
    // The width of the title's drawn text; 0 when nothing is drawn.
    auto width_of = [&](std::string title) -> std::uint32_t {
        auto renderer = make(log, {600, 400}, std::move(title));
        const auto [left, right] = bright_columns(*renderer, top, bottom);
        return right > left ? right - left : 0;
    };
    // Drawn at all (an unescaped "&" or "<" would make the SVG unreadable and leave no text).
    EXPECT_GT(width_of("A & B <"), 0u);
    EXPECT_GT(width_of("A and B"), 0u);
    // An entity in the title shows its own characters, not the one it names.
    const std::uint32_t less_than = width_of("<");
    EXPECT_GT(less_than, 0u);
    EXPECT_GT(width_of("&lt;"), 2 * less_than);
    EXPECT_GT(width_of("A &amp; B"), width_of("A & B"));
}

TEST(MessageRenderer, ZeroOrUnchangedSizeDrawsNothingNew) {
    PresenterLog log;
    auto renderer = make(log, {200, 100});
    const std::vector<std::uint32_t> before = renderer->pixels();
    for (WindowSize size : {WindowSize{0, 0}, WindowSize{0, 100}, WindowSize{200, 0}, WindowSize{200, 100}}) {
        renderer->resize(size.width, size.height);
        EXPECT_EQ(renderer->size(), (WindowSize{200, 100}));
    }
    EXPECT_EQ(log.resizes.size(), 1u);
    EXPECT_EQ(renderer->pixels(), before);
}

TEST(MessageRenderer, SizeThatDoesNotFitSigned32BitsChangesNothing) {
    testing::LogCapture capture;
    PresenterLog log;
    auto renderer = make(log, {200, 100});
    const std::vector<std::uint32_t> before = renderer->pixels();
    renderer->resize(2147483648u, 100);
    EXPECT_EQ(renderer->size(), (WindowSize{200, 100}));
    EXPECT_EQ(renderer->pixels(), before);
    EXPECT_EQ(log.resizes.size(), 1u);
    const auto warnings = capture.messages(log::Level::Warn, kTarget);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("Could not resize the message surface: ")) << warnings[0];
}

// A canvas that cannot be made leaves nothing drawn and no size, so the next resize, to any
// size (the same one included), draws again instead of being skipped as already done.
TEST(MessageRenderer, FailedCanvasKeepsNoSizeSoTheSameSizeIsTriedAgain) {
    testing::LogCapture capture;
    PresenterLog log;
    auto renderer = make(log, {200, 100});
    const std::uint32_t huge = message_detail::kMaxCanvasSide + 1;
    renderer->resize(huge, 10);
    EXPECT_TRUE(renderer->pixels().empty());
    EXPECT_EQ(renderer->size(), (WindowSize{}));
    renderer->resize(huge, 10);  // tried again, not skipped
    EXPECT_EQ(capture.messages(log::Level::Warn, kTarget).size(), 2u);
    renderer->resize(200, 100);  // the old size is drawn again
    EXPECT_EQ(renderer->size(), (WindowSize{200, 100}));
    EXPECT_EQ(renderer->pixels().size(), 200u * 100u);
    // Nothing empty is presented meanwhile.
    log.frame_size = {200, 100};
    renderer->render(ClockTime{});
    EXPECT_EQ(log.presents, 1);
}

TEST(MessageRenderer, CopiesOnlyTheOverlapIntoAFrameOfAnotherSize) {
    PresenterLog log;
    auto renderer = make(log, {100, 50});
    struct Case {
        WindowSize frame;
    };
    for (Case c : {Case{{80, 60}}, Case{{120, 40}}, Case{{100, 50}}, Case{{1, 1}}}) {
        log.frame_size = c.frame;
        renderer->render(ClockTime{});
        for (std::uint32_t y = 0; y < c.frame.height; ++y) {
            for (std::uint32_t x = 0; x < c.frame.width; ++x) {
                const std::uint32_t expected = (x < 100 && y < 50) ? at(*renderer, x, y) : 0u;
                ASSERT_EQ(log.frame[std::size_t{y} * c.frame.width + x], expected)
                    << c.frame.width << "x" << c.frame.height << " at " << x << "," << y;
            }
        }
    }
    EXPECT_EQ(log.presents, 4);
}

TEST(MessageRenderer, FailedPresentIsLoggedAndTriedAgainNextFrame) {
    testing::LogCapture capture;
    PresenterLog log;
    auto renderer = make(log, {100, 50});
    log.fail_frames = true;
    renderer->render(ClockTime{});
    EXPECT_EQ(capture.messages(log::Level::Warn, kTarget),
              (std::vector<std::string>{"Could not show the message: the window is gone"}));
    log.fail_frames = false;
    renderer->render(ClockTime{});
    EXPECT_EQ(log.presents, 1);
    EXPECT_FALSE(renderer->next_deadline());
}

class NoSurfaceWindow final : public PresenterWindow {
public:
    void* x11_display() const override { return nullptr; }
    std::uint64_t x11_window() const override { return 0; }
    WindowSize inner_size() const override { return {10, 10}; }
    Result<std::unique_ptr<FramePresenter>> create_frame_presenter() override { return fail("no pixels here"); }
};

TEST(MessageRenderer, SurfaceThatCannotBeMadeFailsCreation) {
    NoSurfaceWindow window;
    auto renderer = MessageRenderer::create(window, "t", {});
    ASSERT_FALSE(renderer);
    EXPECT_EQ(renderer.error(), "Failed to create the drawing surface: no pixels here");
}

TEST(MessageCanvas, DecodesTheLogoAndRefusesOtherBytes) {
    EXPECT_FALSE(decode_png("not a png"));
    auto logo = decode_png(message_logo_png());
    ASSERT_TRUE(logo) << logo.error();
    ASSERT_EQ(logo->width, 512u);
    ASSERT_EQ(logo->height, 512u);
    ASSERT_EQ(logo->pixels.size(), 512u * 512u * 4u);
    // The three rings in their colours, the corners and the middle clear.
    struct Case {
        std::uint32_t x, y;
        std::uint8_t red, green, blue, alpha;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0},                 // corner
        {256, 256, 0, 0, 0, 0},             // middle
        {18, 256, 0x1c, 0x75, 0x92, 255},   // outer ring, left
        {256, 439, 0x0f, 0x98, 0xb7, 255},  // middle ring, bottom
        {128, 256, 0x00, 0xc0, 0xe8, 255},  // inner ring, left
    };
    for (const Case& c : cases) {
        const std::uint8_t* p = &logo->pixels[(std::size_t{c.y} * 512 + c.x) * 4];
        EXPECT_NEAR(p[0], c.red, 2) << c.x << "," << c.y;
        EXPECT_NEAR(p[1], c.green, 2) << c.x << "," << c.y;
        EXPECT_NEAR(p[2], c.blue, 2) << c.x << "," << c.y;
        EXPECT_NEAR(p[3], c.alpha, 2) << c.x << "," << c.y;
    }
}

}  // namespace
}  // namespace quarvelin
