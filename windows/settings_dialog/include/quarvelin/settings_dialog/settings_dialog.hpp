// The settings dialog of a face: one row of controls per option of an option table, in
// table order, showing the current values; OK checks what was typed and gives a new
// SettingsMap, Cancel, Esc and the close box give none. The dialog never stores anything
// itself: the caller saves a present result (save_settings).
//
// Layout (pixels at 96 DPI, scaled by the kit): client width 380; rows from y = 24; a
// Boolean row is a check box (24, y, 332 x 17) and the next row starts 24 lower; a Color row
// is a label "<label>:", a text box "#rrggbb", "Choose..." and "Default" buttons; a Number
// row a label "<label> (<min> to <max>):" and a text box; TimeFormat and Choice rows a
// label and a drop-down list; these rows take 49. Below them "Version <version>", the
// notice line, "OK" and "Cancel". With an empty table the window says "This clock has no
// settings.". Focus starts on the first check box, else the first "Choose..." button, else
// the first drop-down list, else the first number box, else "OK".
//
// OK takes, in this order: every check box; every colour box (left out when empty or equal
// to the option's default, an error when it does not read as #rrggbb); every drop-down
// list (left out when nothing is picked); every number box (an error when it is not a whole
// number within the bounds). Only the first error is shown, in a message box captioned with
// the row's label, and the focus goes back to that row's text box.
//
// Runs on the calling thread, modal, with the kit's own event loop.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvelin/settings/option_table.hpp"
#include "quarvelin/settings/settings_map.hpp"
#include "quarvelin/settings_dialog/dialog_kit.hpp"
#include "quarvelin/support/result.hpp"

namespace quarvelin {

struct DialogRequest {
    std::string_view face_name;           // the title is "<face name> Settings"
    std::string_view version;             // shown as "Version <version>"
    std::string_view notice;              // the second bottom line
    std::span<const OptionSpec> options;  // one row each, in this order
    SettingsMap current;                  // the values shown; missing ones show the default
};

// Shows the dialog with the given kit until the user ends it. Gives the new settings after
// OK, nothing after Cancel, Esc or closing the window, or an error text when the kit cannot
// make the window, a control, the font or the colour picker.
Result<std::optional<SettingsMap>> show_settings_dialog(const DialogRequest& request, DialogKit& kit);

// The dialog's state and rules, shared by the builder and the event handler. Used by
// show_settings_dialog; open for tests.
class SettingsDialog {
public:
    struct CheckBoxRow {
        ControlId check_box = 0;
        std::string name;
    };
    struct ColorRow {
        ControlId label = 0;
        ControlId text_box = 0;
        ControlId choose_button = 0;
        ControlId default_button = 0;
        std::string name;
        Rgb default_color;
    };
    struct ComboRow {
        ControlId label = 0;
        ControlId combo_box = 0;
        std::vector<SettingValue> item_values;
        std::string name;
    };
    struct NumberRow {
        ControlId label = 0;
        ControlId text_box = 0;
        std::string name;
        std::int32_t min = 0;
        std::int32_t max = 0;
    };

    explicit SettingsDialog(DialogKit& kit) : kit_(kit) {}

    // Makes the window and every control, sets the final client size and the initial focus.
    Result<void> build(const DialogRequest& request);

    // A label "<label>:" at (24, y) and a drop-down list of the items' texts at (24, y + 19),
    // with the first item whose value equals `selected` picked (none when no item does).
    Result<ComboRow> add_combo_row(const OptionSpec& spec,
                                   const std::vector<std::pair<std::string, SettingValue>>& items,
                                   const SettingValue& selected, int y);

    // The one event handler: OK and Enter accept, Cancel, Esc and the close box end the
    // dialog without a result, "Choose..." and "Default" fill a colour row's text box.
    void handle_event(const DialogEvent& event);
    // Checks the controls; ends the dialog with the new settings, or shows the first error.
    void accept();
    // The row's picked item as (option name, value); nothing when none is picked.
    std::optional<std::pair<std::string, SettingValue>> combo_value(const ComboRow& row) const;

    // The result of the last successful accept(), taken out.
    std::optional<SettingsMap> take_result() { return std::exchange(result_, std::nullopt); }

    const std::vector<CheckBoxRow>& check_box_rows() const { return check_box_rows_; }
    const std::vector<ColorRow>& color_rows() const { return color_rows_; }
    const std::vector<ComboRow>& combo_rows() const { return combo_rows_; }
    const std::vector<NumberRow>& number_rows() const { return number_rows_; }
    ControlId version_label() const { return version_label_; }
    ControlId notice_label() const { return notice_label_; }
    ControlId ok_button() const { return ok_button_; }
    ControlId cancel_button() const { return cancel_button_; }
    const ColorPickerState& color_picker() const { return color_picker_; }

private:
    void show_input_error(ControlId label, ControlId text_box, std::string_view message);

    DialogKit& kit_;
    std::vector<CheckBoxRow> check_box_rows_;
    std::vector<ColorRow> color_rows_;
    std::vector<ComboRow> combo_rows_;
    std::vector<NumberRow> number_rows_;
    ControlId version_label_ = 0;
    ControlId notice_label_ = 0;
    ControlId ok_button_ = 0;
    ControlId cancel_button_ = 0;
    ColorPickerState color_picker_;
    std::optional<SettingsMap> result_;
};

}  // namespace quarvelin
