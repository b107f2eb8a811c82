/*
 * Draws a fixed message screen, with a logo above a title and lines of text, into a buffer of
 * 0x00RRGGBB pixels once per window size, then copies that buffer into every frame it presents.
 * resize does all the drawing: it builds an SVG of the texts, draws the logo and the texts onto a
 * premultiplied canvas, and keeps the pixels together with the size they were drawn for. render
 * only copies. MessageLayout::for_canvas is the one source of positions for the SVG, the shrink
 * step and the logo. The presenter's size is tracked apart from the drawn size, so a failed canvas
 * does not cause the presenter to be resized again.
 */
#include "quarvelin/renderer/message_renderer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "quarvelin/support/log.hpp"
#include "quarvelin/support/numbers.hpp"
#include "quarvelin/svg/canvas.hpp"
#include "quarvelin/svg/raster.hpp"

namespace quarvelin {

namespace {

constexpr const char* kTarget = "quarvelin_core::renderer::message";

// The canvas of one message must stay in proportion to a real screen: 2^27 pixels (512 MiB)
// is four 8K screens.
constexpr std::uint64_t kMaxCanvasPixels = std::uint64_t{1} << 27;

// The id of the group that holds the texts, to measure them.
constexpr std::string_view kTextGroup = "message";

// Texts go only between tags, never into attributes, so quotes are left alone. Escaping '&' also
// keeps an entity typed in the title, such as "&lt;", shown as its own characters.
std::string escape_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

// Attribute values use display_f32, so 16.0f is written as "16" and 285.2f as "285.2".
std::string number(float value) { return display_f32(value); }

// The message's SVG text, its texts in one group to measure them.
std::string build_svg(std::uint32_t width, std::uint32_t height, std::string_view title,
                      std::span<const std::string> lines) {
    const MessageLayout layout = MessageLayout::for_canvas(width, height);
    std::string svg = fmt::format(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{}\" height=\"{}\" font-family=\"sans-serif\" "
        "text-anchor=\"middle\">",
        width, height);
    svg += fmt::format("<g id=\"{}\">", kTextGroup);
    svg += fmt::format("<text x=\"{}\" y=\"{}\" font-size=\"{}\" fill=\"#e0e0e0\">{}</text>", number(layout.centre_x),
                       number(layout.title_baseline), number(layout.title_font_size), escape_text(title));
    // Lines count from 1 because line_baseline(k) takes a 1-based index; line k reads lines[k -
    // 1].
    for (std::size_t k = 1; k <= lines.size(); ++k) {
        svg +=
            fmt::format("<text x=\"{}\" y=\"{}\" font-size=\"{}\" fill=\"#a0a0a0\">{}</text>", number(layout.centre_x),
                        number(layout.line_baseline(k)), number(layout.line_font_size), escape_text(lines[k - 1]));
    }
    svg += "</g></svg>";
    return svg;
}

// A transparent canvas, or nothing when one of that size cannot be had. Premultiplied, its
// colours as they stand are the picture over black.
std::optional<Canvas> make_canvas(std::uint32_t width, std::uint32_t height) {
    // The product is taken in 64 bits so that sizes such as 65536 x 65536 cannot wrap around in 32
    // bits and slip under the limit.
    if (std::uint64_t{width} * height > kMaxCanvasPixels) return std::nullopt;
    auto canvas = Canvas::create(width, height);
    if (!canvas) return std::nullopt;
    return std::move(canvas).value();
}

// The texts over the canvas, shrunk about the title's anchor when wider than 90% of the
// canvas; left out (after a warning) when they cannot be laid out.
void draw_texts(Canvas& canvas, std::string_view title, std::span<const std::string> lines) {
    const std::uint32_t width = canvas.width();
    const std::uint32_t height = canvas.height();
    auto tree = parse_svg_tree(build_svg(width, height, title, lines));
    if (!tree) {
        QV_WARN(kTarget, "Could not lay out the message: {}", tree.error());
        return;
    }
    const auto box = tree->bounding_box(kTextGroup);
    // When there is no box for the text group, the width is taken as 0 and the texts are drawn
    // unscaled.
    const float text_width = box ? box->right - box->left : 0.0f;
    // Example: on a 400-pixel canvas with 800 pixels of text, shrink = 0.9 * 400 / 800 = 0.45.
    // Text already narrower than 90% keeps a factor of 1.
    const float shrink = text_width > 0.0f ? std::min(1.0f, 0.9f * static_cast<float>(width) / text_width) : 1.0f;
    Affine map;
    if (shrink < 1.0f) {
        const MessageLayout layout = MessageLayout::for_canvas(width, height);
        const double cx = layout.centre_x;
        const double cy = layout.title_baseline;
        // The map moves the title's anchor to the origin, scales, and moves it back, so that point
        // stays fixed while the title and lines shrink towards it.
        map = Affine::translate(cx, cy).after(Affine::scale(shrink, shrink).after(Affine::translate(-cx, -cy)));
    }
    if (auto drawn = draw_document(canvas, *tree, map); !drawn) {
        QV_WARN(kTarget, "Could not lay out the message: {}", drawn.error());
    }
}

}  // namespace

float MessageLayout::line_baseline(std::size_t k) const {
    return title_baseline + 0.8f * text_unit + 1.05f * text_unit * static_cast<float>(k);
}

// Example: 1000 x 500 gives a 100-pixel logo at left 450 and top 150, its bottom edge on the
// canvas middle. The text unit is 16, never below 12, and the title baseline is 250 + 35.2 =
// 285.2.
MessageLayout MessageLayout::for_canvas(std::uint32_t width, std::uint32_t height) {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    MessageLayout layout;
    layout.logo_side = std::min(w, h) * 0.2f;
    layout.logo_left = (w - layout.logo_side) * 0.5f;
    layout.logo_top = h * 0.5f - layout.logo_side;
    layout.text_unit = std::max(h * 0.032f, 12.0f);
    layout.centre_x = w * 0.5f;
    layout.title_baseline = h * 0.5f + 2.2f * layout.text_unit;
    layout.title_font_size = layout.text_unit;
    layout.line_font_size = 0.7f * layout.text_unit;
    return layout;
}

std::string message_svg(std::uint32_t width, std::uint32_t height, std::string_view title,
                        std::span<const std::string> lines) {
    return build_svg(width, height, title, lines);
}

MessageRenderer::MessageRenderer(std::unique_ptr<FramePresenter> presenter, std::string title,
                                 std::vector<std::string> lines)
    : presenter_(std::move(presenter)), title_(std::move(title)), lines_(std::move(lines)) {}

// Only the presenter can fail here. Every drawing failure after that point is logged and leaves
// the renderer usable.
Result<std::unique_ptr<MessageRenderer>> MessageRenderer::create(PresenterWindow& window, std::string title,
                                                                 std::vector<std::string> lines) {
    auto presenter = window.create_frame_presenter();
    if (!presenter) return fail(fmt::format("Failed to create the drawing surface: {}", presenter.error()));
    return create(std::move(presenter).value(), window.inner_size(), std::move(title), std::move(lines));
}

std::unique_ptr<MessageRenderer> MessageRenderer::create(std::unique_ptr<FramePresenter> presenter, WindowSize size,
                                                         std::string title, std::vector<std::string> lines) {
    std::unique_ptr<MessageRenderer> renderer(
        new MessageRenderer(std::move(presenter), std::move(title), std::move(lines)));
    // Drawing happens in resize, so the renderer comes back already drawn unless the window's size
    // is zero, too large, or cannot be given a canvas.
    renderer->resize(size.width, size.height);
    return renderer;
}

void MessageRenderer::resize(std::uint32_t width, std::uint32_t height) {
    // A zero side, or the size already drawn, keeps the current pixels and leaves the presenter
    // alone.
    if (width == 0 || height == 0 || WindowSize{width, height} == size_) return;
    // Sizes above the signed 32-bit maximum are refused before anything changes, so both the
    // presenter and the pixels keep their old size.
    constexpr std::uint32_t max_side = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    if (width > max_side || height > max_side) {
        QV_WARN(kTarget, "Could not resize the message surface: {}x{} does not fit a signed 32-bit size", width,
                height);
        return;
    }
    // A failed presenter resize is only logged. Drawing still goes ahead at the new size, and
    // render copies just the overlap with whatever frame size the presenter gives.
    if (presenter_size_ != WindowSize{width, height}) {
        if (auto resized = presenter_->resize(width, height); !resized) {
            QV_WARN(kTarget, "Could not resize the message surface: {}", resized.error());
        } else {
            presenter_size_ = WindowSize{width, height};
        }
    }

    // The size is the one the pixels were drawn for: it changes only with the pixels, so a
    // size whose canvas could not be made is tried again at the next resize.
    auto canvas = make_canvas(width, height);
    if (!canvas) {
        QV_WARN(kTarget, "Could not make a canvas of {}x{} pixels for the message", width, height);
        // Clearing the pixels makes render skip presenting until a later resize succeeds.
        pixels_.clear();
        size_ = WindowSize{};
        return;
    }

    const MessageLayout layout = MessageLayout::for_canvas(width, height);
    if (auto logo = decode_png(message_logo_png()); !logo) {
        QV_WARN(kTarget, "Could not decode the logo: {}", logo.error());
    } else if (logo->width > 0) {
        // Example: a 512-pixel logo drawn 100 pixels wide gets a scale of 100 / 512 on both axes.
        const double scale = layout.logo_side / static_cast<double>(logo->width);
        draw_image(*canvas, *logo, layout.logo_left, layout.logo_top, scale, scale, 1.0f);
    }
    draw_texts(*canvas, title_, lines_);

    const RasterImage image = canvas->to_image();
    std::vector<std::uint32_t> pixels(std::size_t{width} * height);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // The canvas pixels are RGBA bytes. Alpha is dropped, and since the colours are
        // premultiplied, the remaining RGB is the picture over black.
        const std::uint8_t* p = &image.pixels[i * 4];
        pixels[i] = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | std::uint32_t{p[2]};
    }
    pixels_ = std::move(pixels);
    size_ = WindowSize{width, height};
}

void MessageRenderer::render(const ClockTime&) {
    // With nothing drawn, no frame is begun or presented at all.
    if (pixels_.empty()) return;
    auto frame = presenter_->begin_frame();
    if (!frame) {
        QV_WARN(kTarget, "Could not show the message: {}", frame.error());
        return;
    }
    // The window may already have another size than the one drawn: copy the overlap only.
    const std::uint32_t columns = std::min(frame->width, size_.width);
    const std::uint32_t rows = std::min(frame->height, size_.height);
    // Every row of the frame is written, not just those of the overlap, so pixels from earlier
    // frames never remain.
    for (std::uint32_t y = 0; y < frame->height; ++y) {
        std::uint32_t* out = frame->pixels + std::size_t{y} * frame->stride;
        std::uint32_t x = 0;
        if (y < rows) {
            std::copy_n(pixels_.data() + std::size_t{y} * size_.width, columns, out);
            x = columns;
        }
        // Everything beyond the drawn size, right and below, is filled with black.
        std::fill(out + x, out + frame->width, 0u);
    }
    // A failed present is only logged. The next render begins a new frame and tries again.
    if (auto shown = presenter_->present(); !shown) QV_WARN(kTarget, "Could not show the message: {}", shown.error());
}

}  // namespace quarvelin
