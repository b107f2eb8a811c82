// How the view gets its renderers: the GPU clock renderer while its first preparation runs
// (created for a face, settings and window), and the CPU message for a machine without a
// usable GPU. The program passes the real ones; tests pass recording fakes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "quarvelin/face_source/face_source.hpp"
#include "quarvelin/renderer/clock_renderer.hpp"
#include "quarvelin/renderer/message_renderer.hpp"
#include "quarvelin/renderer/renderer_error.hpp"
#include "quarvelin/settings/settings_map.hpp"
#include "quarvelin/support/result.hpp"

namespace quarvelin {

// A clock renderer whose first background preparation runs. Event-loop thread only;
// releasing it tells the preparation to stop.
class RendererPreparation {
public:
    struct Pending {};  // a loading frame was drawn (or skipped as too early)
    struct Failed {
        std::string message;
    };
    struct Ready {
        std::unique_ptr<ClockRenderer> renderer;
    };
    using Poll = std::variant<Pending, Failed, Ready>;

    virtual ~RendererPreparation() = default;

    // Asks the preparation without waiting; draws a loading frame while it is not done.
    virtual Poll poll() = 0;
    // The window has a new inner size; the preparation starts again for it.
    virtual void resize(std::uint32_t width, std::uint32_t height) = 0;
    // When the next loading frame is due: the last one + 16 ms, or now before the first.
    virtual Instant next_loading_frame() const = 0;
};

using RendererFactory = std::function<Result<std::unique_ptr<RendererPreparation>, RendererError>(
    const FaceSource& face, const SettingsMap& settings, std::shared_ptr<RenderWindow> window)>;

using MessageRendererFactory = std::function<Result<std::unique_ptr<ClockRenderer>>(
    std::shared_ptr<PresenterWindow> window, std::string title, std::vector<std::string> lines)>;

// The message renderer of this program (MessageRenderer::create).
MessageRendererFactory default_message_renderer_factory();

}  // namespace quarvelin
