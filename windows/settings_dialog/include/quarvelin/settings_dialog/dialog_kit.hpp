// What the settings dialog needs of a toolkit: one window with a fixed layout of labels,
// check boxes, one-line text boxes, push buttons and drop-down lists, a colour picker, modal
// message boxes and a modal event loop. The GTK kit (gtk_dialog) is the real one; tests use
// fakes. A kit and its controls belong to the thread that made them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvelin/color/color.hpp"
#include "quarvelin/support/result.hpp"

namespace quarvelin {

// A control made by a kit; never 0.
using ControlId = std::uint32_t;

// A position in the window's client area and a size, in pixels at 96 DPI. The kit scales
// both by the screen's resolution / 96 when it makes the control.
struct ControlRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const ControlRect&, const ControlRect&) = default;
};

enum class DialogEventKind : std::uint8_t {
    OkCommand,      // Enter, from any control of the window
    CancelCommand,  // Esc
    ButtonClick,    // a push button was pressed (mouse or Space); `control` is the button
    CloseRequest,   // the close box, Alt+F4 or the window manager asks the window to close
};

struct DialogEvent {
    DialogEventKind kind = DialogEventKind::OkCommand;
    ControlId control = 0;
};

// The colour picker's state for the life of one dialog: the colour it starts on (the one
// chosen last; black at first) and the custom colours made in it.
struct ColorPickerState {
    Rgb current{};
    std::vector<Rgb> custom_colors;
};

class DialogKit {
public:
    virtual ~DialogKit() = default;

    // Readies the toolkit and the dialog font: the default sans-serif, 12 pixels high at
    // 96 DPI, scaled like the positions.
    virtual Result<void> initialize() = 0;
    // Makes the dialog window, hidden until run(): a title, a client size, a close box but
    // no sizing; centred in the work area of the monitor nearest to (300, 300).
    virtual Result<void> create_window(std::string_view title, int client_width, int client_height) = 0;

    // Controls of the window, each with the dialog font. Keyboard focus moves with Tab and
    // Shift+Tab in the order in which the controls were made.
    virtual Result<ControlId> add_label(std::string_view text, const ControlRect& rect) = 0;
    virtual Result<ControlId> add_check_box(std::string_view text, bool checked, const ControlRect& rect) = 0;
    virtual Result<ControlId> add_text_box(std::string_view text, const ControlRect& rect) = 0;
    virtual Result<ControlId> add_button(std::string_view text, const ControlRect& rect) = 0;
    // A drop-down list to pick from (no typing), with the item at `selected` picked, or none.
    virtual Result<ControlId> add_combo_box(const std::vector<std::string>& items, std::optional<std::size_t> selected,
                                            const ControlRect& rect) = 0;

    // Resizes the client area; the window's top-left corner stays.
    virtual void set_client_size(int width, int height) = 0;
    // Checks that the colour picker can be shown later.
    virtual Result<void> prepare_color_picker() = 0;

    // The text of a label, text box, check box or button.
    virtual std::string text(ControlId control) const = 0;
    virtual void set_text(ControlId control, std::string_view text) = 0;
    virtual bool is_checked(ControlId check_box) const = 0;
    // The picked item of a drop-down list, -1 for none.
    virtual int selected_index(ControlId combo_box) const = 0;
    virtual void set_focus(ControlId control) = 0;

    // The colour picker, modal over the window, starting on state.current with the state's
    // custom colours. On OK the chosen colour becomes state.current and is returned; a
    // cancelled picker gives nothing. The custom colours are updated either way.
    virtual std::optional<Rgb> choose_color(ColorPickerState& state) = 0;
    // A modal message box over the window: a caption, a text, the error icon and an OK
    // button. Returns when it is dismissed.
    virtual void show_error(std::string_view caption, std::string_view text) = 0;

    // Shows the window and hands every event to `handler` until quit() was called.
    virtual void run(const std::function<void(const DialogEvent&)>& handler) = 0;
    // Ends run() once the event being handled is done.
    virtual void quit() = 0;
    // Destroys the window and every control. Harmless when there is none.
    virtual void destroy() = 0;
};

}  // namespace quarvelin
