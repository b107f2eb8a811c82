// The application object that the window shell's event loop drives: it holds the face
// source, the settings, the window and the view, makes the window and the view when the
// loop starts, ends the screensaver on input, shows the window, and tells the loop when
// to wake and whether to draw. Event-loop thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "quarvelin/app/window_shell.hpp"
#include "quarvelin/face_source/face_source.hpp"
#include "quarvelin/metadata/formula/clock_time.hpp"
#include "quarvelin/settings/settings_map.hpp"
#include "quarvelin/support/result.hpp"
#include "quarvelin/view/view.hpp"

namespace quarvelin {

struct PreviewParent {
    std::uint64_t handle = 0;  // X11 window id of the host's window
    std::uint32_t width = 1;
    std::uint32_t height = 1;
};

class App final : public EventLoopHandler {
public:
    // A face file; fails with the text of FaceSource::from_path.
    static Result<std::unique_ptr<App>> from_file(std::string path, std::uint64_t update_interval_ms,
                                                  ViewDependencies dependencies);
    // Face text held in memory (an SVG face).
    static std::unique_ptr<App> from_content(std::string text, std::uint64_t update_interval_ms,
                                             ViewDependencies dependencies);

    void set_settings(SettingsMap settings) { settings_ = std::move(settings); }
    void set_full_screen(bool on) { full_screen_ = on; }
    void set_exit_on_input(bool on) { exit_on_input_ = on; }
    void set_preview_parent(std::optional<PreviewParent> parent) { preview_parent_ = parent; }
    // A simulated clock from this time on instead of the local time.
    void set_fixed_start(std::optional<ClockTime> start) { fixed_start_ = start; }

    void resume(EventLoopControl& loop) override;
    void handle_window_event(EventLoopControl& loop, const WindowEvent& event) override;
    void schedule_wake_up(EventLoopControl& loop) override;
    // Makes the window visible once.
    void show_window();

    // Why the program cannot go on (the window could not be made); none otherwise.
    const std::optional<std::string>& failure() const { return failure_; }
    bool shown() const { return shown_; }
    const View* view() const { return view_.get(); }

private:
    App(FaceSource face, std::uint64_t update_interval_ms, ViewDependencies dependencies);

    WindowAttributes window_attributes(EventLoopControl& loop) const;

    ViewDependencies dependencies_;
    // Released in this order: window, view, face source, settings.
    SettingsMap settings_;
    FaceSource face_;
    std::unique_ptr<View> view_;
    std::shared_ptr<ShellWindow> window_;
    std::uint64_t update_interval_ms_;
    Instant start_;
    std::optional<PreviewParent> preview_parent_;
    std::optional<std::pair<double, double>> first_cursor_position_;
    std::optional<ClockTime> fixed_start_;
    bool full_screen_ = false;
    bool exit_on_input_ = false;
    bool shown_ = false;
    std::optional<std::string> failure_;
};

}  // namespace quarvelin
