// The dialog kit over GTK 3, on X11 (start_gtk.hpp).
//
// Every position, size and the font height are scaled by the screen's font resolution / 96
// (GdkScreen resolution, from the desktop's Xft.dpi; 96 when it has none). The window holds
// a GtkFixed with the controls at their scaled positions; the dialog's own style sheet
// shrinks the theme's minimum sizes so that the controls keep the sizes they are given, and
// sets the font: the default sans-serif, 12 px high at 96 DPI. Enter anywhere in the window
// is the OK command and Esc the Cancel command (the window sees these keys before any
// control); Tab and Shift+Tab follow the order in which the controls were made.
//
// The colour picker is GTK's colour chooser. GTK keeps its custom colours and the last
// selected colour in GSettings (org.gtk.Settings.ColorChooser) and writes them whenever they
// change, so the process keeps an in-memory GSettings store (GSETTINGS_BACKEND set to
// "memory" by start_gtk before GTK starts): the desktop's settings are never written, and the
// picker shows the dialog's own custom colours, which last for one dialog only. The picker
// cannot be made when GSettings was opened on another store before initialize().
//
// Main thread only (the thread that initialises GTK). initialize() starts GTK (start_gtk).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvelin/settings_dialog/dialog_kit.hpp"

typedef struct _GtkWidget GtkWidget;

namespace quarvelin {

class GtkDialogKit final : public DialogKit {
public:
    GtkDialogKit();
    ~GtkDialogKit() override;
    GtkDialogKit(const GtkDialogKit&) = delete;
    GtkDialogKit& operator=(const GtkDialogKit&) = delete;

    Result<void> initialize() override;
    Result<void> create_window(std::string_view title, int client_width, int client_height) override;
    Result<ControlId> add_label(std::string_view text, const ControlRect& rect) override;
    Result<ControlId> add_check_box(std::string_view text, bool checked, const ControlRect& rect) override;
    Result<ControlId> add_text_box(std::string_view text, const ControlRect& rect) override;
    Result<ControlId> add_button(std::string_view text, const ControlRect& rect) override;
    Result<ControlId> add_combo_box(const std::vector<std::string>& items, std::optional<std::size_t> selected,
                                    const ControlRect& rect) override;
    void set_client_size(int width, int height) override;
    Result<void> prepare_color_picker() override;
    std::string text(ControlId control) const override;
    void set_text(ControlId control, std::string_view text) override;
    bool is_checked(ControlId check_box) const override;
    int selected_index(ControlId combo_box) const override;
    void set_focus(ControlId control) override;
    std::optional<Rgb> choose_color(ColorPickerState& state) override;
    void show_error(std::string_view caption, std::string_view text) override;
    void run(const std::function<void(const DialogEvent&)>& handler) override;
    void quit() override;
    void destroy() override;

    // The screen's resolution / 96, known after initialize().
    double scale() const;
    // The dialog window and a control's widget, for tests; nullptr when there is none.
    GtkWidget* window() const;
    GtkWidget* widget(ControlId control) const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace quarvelin
