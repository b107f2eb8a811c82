// The picture shown instead of the clock on a machine without a usable GPU: a black canvas
// with the logo, a title and a few lines of text below it, all centred, drawn on the CPU
// once per window size and copied to the window through a CPU frame presenter. Main
// (event-loop) thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarvelin/renderer/clock_renderer.hpp"
#include "quarvelin/renderer/render_window.hpp"
#include "quarvelin/support/result.hpp"

namespace quarvelin {

// The window's drawing surface for CPU frames: 32-bit pixels 0x00RRGGBB.
class FramePresenter {
public:
    // The pixels of the frame being drawn: `width` x `height` pixels, row r starting at
    // pixels + r * stride.
    struct Frame {
        std::uint32_t* pixels = nullptr;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::size_t stride = 0;  // in pixels
    };

    virtual ~FramePresenter() = default;

    // Sets the size of the surface (both sides at least 1).
    virtual Result<void> resize(std::uint32_t width, std::uint32_t height) = 0;
    // The buffer of the next frame, at the surface's current size, which may differ from
    // the size last asked for (the window may have been resized since). It may still hold an
    // earlier frame: the caller writes every pixel.
    virtual Result<Frame> begin_frame() = 0;
    // Shows the frame begun last.
    virtual Result<void> present() = 0;
};

// A window that can show CPU frames as well as carry a GPU surface.
class PresenterWindow : public RenderWindow {
public:
    virtual Result<std::unique_ptr<FramePresenter>> create_frame_presenter() = 0;
};

// Where the parts of the message go on a canvas of width x height pixels.
struct MessageLayout {
    float logo_side = 0.0f;  // g
    float logo_left = 0.0f;
    float logo_top = 0.0f;
    float text_unit = 0.0f;  // e
    float centre_x = 0.0f;
    float title_baseline = 0.0f;  // y0
    float title_font_size = 0.0f;
    float line_font_size = 0.0f;
    // Baseline of line k, k = 1, 2, ...
    float line_baseline(std::size_t k) const;

    static MessageLayout for_canvas(std::uint32_t width, std::uint32_t height);
};

// The SVG text of the title and lines (centred on the canvas, texts escaped), as drawn
// before any shrinking.
std::string message_svg(std::uint32_t width, std::uint32_t height, std::string_view title,
                        std::span<const std::string> lines);

class MessageRenderer final : public ClockRenderer {
public:
    // Makes the presenter's surface for the window and draws the picture for the window's
    // current inner size. Fails with "Failed to create the drawing surface: {}".
    static Result<std::unique_ptr<MessageRenderer>> create(PresenterWindow& window, std::string title,
                                                           std::vector<std::string> lines);
    // The same over a given presenter (tests).
    static std::unique_ptr<MessageRenderer> create(std::unique_ptr<FramePresenter> presenter, WindowSize size,
                                                   std::string title, std::vector<std::string> lines);

    // Copies the drawn picture into the presenter's frame (the overlap of both sizes; the
    // rest of the frame black) and presents it. The time is not used.
    void render(const ClockTime& time) override;
    // Draws the picture anew for a new size; 0 in a side or the size already drawn does
    // nothing.
    void resize(std::uint32_t width, std::uint32_t height) override;
    std::optional<Instant> next_deadline() const override { return std::nullopt; }
    void set_dim(float) override {}

    // The size the pixels were drawn for; (0, 0) while nothing is drawn.
    WindowSize size() const { return size_; }
    // Row by row, 0x00RRGGBB; empty or size().width * size().height long.
    const std::vector<std::uint32_t>& pixels() const { return pixels_; }

private:
    MessageRenderer(std::unique_ptr<FramePresenter> presenter, std::string title, std::vector<std::string> lines);

    std::unique_ptr<FramePresenter> presenter_;
    std::string title_;
    std::vector<std::string> lines_;
    std::vector<std::uint32_t> pixels_;
    WindowSize size_;
    WindowSize presenter_size_;
};

// The logo picture: a PNG of 512 x 512 pixels, the loading figure at rest.
std::string_view message_logo_png();

// Internals exposed for tests.
namespace message_detail {

// The largest side a canvas may have (what the SVG renderer can draw).
inline constexpr std::uint32_t kMaxCanvasSide = 32767;

}  // namespace message_detail

}  // namespace quarvelin
