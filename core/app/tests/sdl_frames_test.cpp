// CPU frames of the SDL shell's windows on an Xvfb of the test's own: a frame is drawn into
// the window's own image and shown, and shown again when the window is uncovered.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "quarvelin/app/sdl_shell.hpp"
#include "quarvelin/testing/xvfb.hpp"

// After GoogleTest: Xlib's macros (None, Bool) would clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace quarvelin {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kWidth = 64;
constexpr std::uint32_t kHeight = 48;
constexpr std::uint32_t kColour = 0x336699;
// Only catches a loop that never gets there.
constexpr auto kPatience = std::chrono::minutes(2);

// The pixels of the window whose colour is not `colour`, read with a connection of the test.
int pixels_other_than(Display* display, std::uint64_t window, std::uint32_t colour) {
    XImage* image = XGetImage(display, static_cast<Window>(window), 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
    if (image == nullptr) return -1;
    int count = 0;
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x)
            if ((XGetPixel(image, static_cast<int>(x), static_cast<int>(y)) & 0xffffff) != colour) ++count;
    XDestroyImage(image);
    return count;
}

// Draws one frame, then covers the window with another and uncovers it, and ends the loop
// once the window shows the frame again (or the patience runs out).
class Frames final : public EventLoopHandler {
public:
    explicit Frames(Display* display) : display_(display) {}

    void resume(EventLoopControl& loop) override {
        WindowAttributes attributes;
        attributes.title = "frames";
        attributes.visible = true;
        attributes.width = kWidth;
        attributes.height = kHeight;
        attributes.logical_size = false;
        attributes.position = std::make_pair(0, 0);
        attributes.decorations = false;
        auto window = loop.create_window(attributes);
        if (!window) return fail_with("no window: " + window.error(), loop);
        window_ = *window;
        auto presenter = window_->create_frame_presenter();
        if (!presenter) return fail_with("no presenter: " + presenter.error(), loop);
        presenter_ = std::move(*presenter);

        auto frame = presenter_->begin_frame();
        if (!frame) return fail_with("no frame: " + frame.error(), loop);
        EXPECT_EQ(frame->width, kWidth);
        EXPECT_EQ(frame->height, kHeight);
        for (std::uint32_t y = 0; y < frame->height; ++y)
            for (std::uint32_t x = 0; x < frame->width; ++x) frame->pixels[y * frame->stride + x] = kColour;
        if (auto shown = presenter_->present(); !shown) return fail_with("not shown: " + shown.error(), loop);
        shown_frame_ = true;
        XSync(display_, False);
        shown_ = pixels_other_than(display_, window_->x11_window(), kColour);

        // The next frame is begun on the window's own image: it holds the frame shown.
        auto next = presenter_->begin_frame();
        if (!next) return fail_with("no second frame: " + next.error(), loop);
        next_frame_holds_the_last_ = true;
        for (std::uint32_t y = 0; y < next->height; ++y)
            for (std::uint32_t x = 0; x < next->width; ++x) {
                if (next->pixels[y * next->stride + x] != kColour) next_frame_holds_the_last_ = false;
                next->pixels[y * next->stride + x] = kColour;
            }
        if (auto shown = presenter_->present(); !shown) return fail_with("not shown: " + shown.error(), loop);

        // A window over it, gone again: the uncovered part is the cover's until the frame is
        // shown again.
        const int screen = DefaultScreen(display_);
        XSetWindowAttributes cover_attributes{};
        cover_attributes.override_redirect = True;
        cover_attributes.background_pixel = WhitePixel(display_, screen);
        const Window cover =
            XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, kWidth, kHeight, 0, CopyFromParent, InputOutput,
                          CopyFromParent, CWOverrideRedirect | CWBackPixel, &cover_attributes);
        XMapRaised(display_, cover);
        XSync(display_, False);
        covered_ = pixels_other_than(display_, window_->x11_window(), kColour);
        XDestroyWindow(display_, cover);
        XSync(display_, False);
        give_up_ = std::chrono::steady_clock::now() + kPatience;
        loop.set_wait_until(std::chrono::steady_clock::now() + 10ms);
    }

    void handle_window_event(EventLoopControl&, const WindowEvent&) override {}

    void schedule_wake_up(EventLoopControl& loop) override {
        if (!window_) return;
        uncovered_ = pixels_other_than(display_, window_->x11_window(), kColour);
        if (uncovered_ == 0 || std::chrono::steady_clock::now() > give_up_) return loop.exit();
        loop.set_wait_until(std::chrono::steady_clock::now() + 10ms);
    }

    std::optional<std::string> failure;
    bool shown_frame_ = false;
    bool next_frame_holds_the_last_ = false;
    int shown_ = -1;
    int covered_ = -1;
    int uncovered_ = -1;

private:
    void fail_with(std::string why, EventLoopControl& loop) {
        failure = std::move(why);
        loop.exit();
    }

    Display* display_;
    std::shared_ptr<ShellWindow> window_;
    std::unique_ptr<FramePresenter> presenter_;
    std::chrono::steady_clock::time_point give_up_;
};

TEST(SdlFramesTest, AFrameIsDrawnIntoTheWindowsImageAndShownAgainWhenUncovered) {
    testing::Xvfb xvfb(320, 240);
    ASSERT_FALSE(xvfb.display().empty()) << xvfb.failure();
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    // No session bus: without one SDL's D-Bus client would launch a bus of its own on the
    // test's display, and keep its memory to the end.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    Display* display = XOpenDisplay(xvfb.display().c_str());
    ASSERT_NE(display, nullptr);
    {
        auto loop = SdlEventLoop::create();
        ASSERT_TRUE(loop) << loop.error();
        Frames frames(display);
        auto ran = (*loop)->run(frames);
        EXPECT_TRUE(ran) << ran.error();
        ASSERT_FALSE(frames.failure) << *frames.failure;
        ASSERT_TRUE(frames.shown_frame_);
        EXPECT_EQ(frames.shown_, 0) << "pixels not of the frame once it is shown";
        EXPECT_TRUE(frames.next_frame_holds_the_last_);
        EXPECT_EQ(frames.covered_, kWidth * kHeight) << "the cover hides the whole window";
        EXPECT_EQ(frames.uncovered_, 0) << "pixels not of the frame after the window was uncovered";
    }
    XCloseDisplay(display);
}

}  // namespace
}  // namespace quarvelin
