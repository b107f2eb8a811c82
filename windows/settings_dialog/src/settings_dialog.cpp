/*
 * Builds and runs a modal settings window over a DialogKit. show_settings_dialog initializes the
 * kit and has SettingsDialog lay out one row per option spec. It then calls kit.run, which passes
 * each event to handle_event. Rows are kept in four lists by kind (check box, colour, list,
 * number), and accept() walks them in that fixed order to collect a SettingsMap into result_,
 * which take_result hands back; no map means the user cancelled or closed the window. The colour
 * picker keeps one ColorPickerState shared by all colour rows, and any kit failure ends the call
 * with that error.
 */
#include "quarvelin/settings_dialog/settings_dialog.hpp"

#include <fmt/format.h>

#include <variant>

#include "quarvelin/support/text.hpp"

// GCC 12 with -fsanitize=address,undefined takes the text alternative of SettingValue's
// variant for uninitialised wherever the factories of the other kinds are inlined; it never is.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace quarvelin {
namespace {

// Geometry at 96 DPI.
constexpr int kClientWidth = 380;
constexpr int kInitialClientHeight = 300;
constexpr int kFirstRowY = 24;
constexpr int kMargin = 24;
constexpr int kRowWidth = 332;
constexpr int kLabelHeight = 15;
constexpr int kControlOffset = 19;  // from a row's label down to its text box or list
constexpr int kControlHeight = 23;
constexpr int kBooleanRowStep = 24;
// Rows stack top to bottom: a check box row takes 24 pixels, and a labelled row takes 49, which is
// the label, the 19-pixel offset, the 23-pixel control and a 7-pixel gap before the next label.
constexpr int kRowStep = 49;

// Merges the per-kind lambdas in build into one visitor for std::visit; the deduction guide below
// lets it be written as Overloaded{...} without template arguments.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Ends the dialog's window on every way out of show_settings_dialog.
class WindowGuard {
public:
    // Holds the kit by reference, so the kit must outlive the guard; copying is deleted so one
    // guard calls destroy once.
    explicit WindowGuard(DialogKit& kit) : kit_(kit) {}
    ~WindowGuard() { kit_.destroy(); }
    WindowGuard(const WindowGuard&) = delete;
    WindowGuard& operator=(const WindowGuard&) = delete;

private:
    DialogKit& kit_;
};

}  // namespace

// The guard is made before initialize, so the window is destroyed even when initialize or build
// fails. A kit failure returns that error; otherwise the result is whatever accept stored, which
// stays empty when the user cancelled or closed the window.
Result<std::optional<SettingsMap>> show_settings_dialog(const DialogRequest& request, DialogKit& kit) {
    WindowGuard guard(kit);
    QV_TRY(kit.initialize());
    SettingsDialog dialog(kit);
    QV_TRY(dialog.build(request));
    // The lambda captures dialog by reference, which stays valid for the whole run because dialog
    // is a local of this call.
    kit.run([&dialog](const DialogEvent& event) { dialog.handle_event(event); });
    return dialog.take_result();
}

// Each spec adds one row at the running y and advances it by its kind's step. For the built-in
// table in the tests: check boxes at 24 and 48, colour rows at 72 and 121, the number row at 170,
// leaving y at 219, so the footer starts at 243 and the client height becomes 297.
Result<void> SettingsDialog::build(const DialogRequest& request) {
    QV_TRY(kit_.create_window(fmt::format("{} Settings", request.face_name), kClientWidth, kInitialClientHeight));
    const SettingsMap& current = request.current;

    int y = kFirstRowY;
    for (const OptionSpec& spec : request.options) {
        const std::string name(spec.name);
        Result<void> row = std::visit(
            Overloaded{
                [&](const BooleanOption& option) -> Result<void> {
                    // A stored value wins over the option's default; value_or falls back when the
                    // map has no boolean under this name.
                    const bool checked = current.boolean(name).value_or(option.default_value);
                    QV_TRY_ASSIGN(const ControlId box,
                                  kit_.add_check_box(spec.label, checked, {kMargin, y, kRowWidth, 17}));
                    check_box_rows_.push_back({box, name});
                    y += kBooleanRowStep;
                    return {};
                },
                [&](const ColorOption& option) -> Result<void> {
                    // A value stored under this name as another kind is not taken; the tests store
                    // a number under a colour option and the default colour shows.
                    const Rgb color = current.color(name).value_or(option.default_value);
                    const int control_y = y + kControlOffset;
                    QV_TRY_ASSIGN(const ControlId label, kit_.add_label(fmt::format("{}:", spec.label),
                                                                        {kMargin, y, kRowWidth, kLabelHeight}));
                    QV_TRY_ASSIGN(const ControlId text_box,
                                  kit_.add_text_box(format_color(color), {kMargin, control_y, 100, kControlHeight}));
                    QV_TRY_ASSIGN(const ControlId choose,
                                  kit_.add_button("Choose...", {131, control_y, 75, kControlHeight}));
                    QV_TRY_ASSIGN(const ControlId reset,
                                  kit_.add_button("Default", {213, control_y, 75, kControlHeight}));
                    // The default colour is kept with the row for the Default button and for
                    // accept, which leaves out a colour equal to it.
                    color_rows_.push_back({label, text_box, choose, reset, name, option.default_value});
                    y += kRowStep;
                    return {};
                },
                [&](const TimeFormatOption& option) -> Result<void> {
                    const HourFormat format = current.time_format(name).value_or(option.default_value);
                    const std::vector<std::pair<std::string, SettingValue>> items = {
                        {"As in the system", SettingValue::time_format(HourFormat::Auto)},
                        {"12-hour", SettingValue::time_format(HourFormat::Hours12)},
                        {"24-hour", SettingValue::time_format(HourFormat::Hours24)},
                    };
                    // The current format is matched against the three items by SettingValue
                    // equality in add_combo_row, which picks the entry to select.
                    QV_TRY_ASSIGN(ComboRow combo, add_combo_row(spec, items, SettingValue::time_format(format), y));
                    combo_rows_.push_back(std::move(combo));
                    y += kRowStep;
                    return {};
                },
                [&](const NumberOption& option) -> Result<void> {
                    // The stored number is shown as it is, even out of range (the tests show -7
                    // for a 50 to 100 option); the range is checked only when OK is accepted.
                    const std::int32_t number = current.number(name).value_or(option.default_value);
                    QV_TRY_ASSIGN(const ControlId label,
                                  kit_.add_label(fmt::format("{} ({} to {}):", spec.label, option.min, option.max),
                                                 {kMargin, y, kRowWidth, kLabelHeight}));
                    QV_TRY_ASSIGN(
                        const ControlId text_box,
                        kit_.add_text_box(std::to_string(number), {kMargin, y + kControlOffset, 100, kControlHeight}));
                    // min and max are kept in the row so accept can validate and word its error
                    // without the spec.
                    number_rows_.push_back({label, text_box, name, option.min, option.max});
                    y += kRowStep;
                    return {};
                },
                [&](const ChoiceOption& option) -> Result<void> {
                    // A stored choice that matches no item leaves the list with nothing selected,
                    // and accept then leaves the option out.
                    const std::string selected = current.choice(name).value_or(std::string(option.default_value));
                    std::vector<std::pair<std::string, SettingValue>> items;
                    for (const ChoiceItem& choice : option.choices) {
                        items.emplace_back(std::string(choice.label), SettingValue::choice(std::string(choice.value)));
                    }
                    QV_TRY_ASSIGN(ComboRow combo, add_combo_row(spec, items, SettingValue::choice(selected), y));
                    combo_rows_.push_back(std::move(combo));
                    y += kRowStep;
                    return {};
                },
            },
            spec.kind);
        // The first control the kit cannot make ends build with its error; the controls already
        // made are left for the guard's destroy.
        QV_TRY(row);
    }

    // With no options, a placeholder label fills the first row and y is set to 46, so the footer
    // starts at 70 and the client height is 124.
    if (request.options.empty()) {
        QV_TRY(kit_.add_label("This clock has no settings.", {kMargin, kFirstRowY, kRowWidth, kLabelHeight}));
        y = 46;
    }

    // Footer: version and notice on the left, stacked 15 apart, OK and Cancel side by side on the
    // right, all starting 24 below the last row.
    QV_TRY_ASSIGN(version_label_,
                  kit_.add_label(fmt::format("Version {}", request.version), {kMargin, y + 24, 168, kLabelHeight}));
    QV_TRY_ASSIGN(notice_label_, kit_.add_label(request.notice, {kMargin, y + 39, 168, kLabelHeight}));
    QV_TRY_ASSIGN(ok_button_, kit_.add_button("OK", {199, y + 24, 75, kControlHeight}));
    QV_TRY_ASSIGN(cancel_button_, kit_.add_button("Cancel", {281, y + 24, 75, kControlHeight}));

    // The height is known only after every row is placed, so the window created 300 high is
    // resized to y + 78.
    kit_.set_client_size(kClientWidth, y + 78);
    // The picker state is reset on each build; after that it carries the last picked colour from
    // one opening to the next, across all colour rows.
    color_picker_ = ColorPickerState{};
    QV_TRY(kit_.prepare_color_picker());

    // The first control by kind, not by table order.
    ControlId focus = ok_button_;
    // Priority is the first check box, then the first colour Choose button, then the first list,
    // then the first number box, falling back to OK.
    if (!check_box_rows_.empty()) {
        focus = check_box_rows_.front().check_box;
    } else if (!color_rows_.empty()) {
        focus = color_rows_.front().choose_button;
    } else if (!combo_rows_.empty()) {
        focus = combo_rows_.front().combo_box;
    } else if (!number_rows_.empty()) {
        focus = number_rows_.front().text_box;
    }
    kit_.set_focus(focus);
    return {};
}

// item_values is kept parallel to the list texts, so the kit's selected index maps straight back
// to a value. The first item equal to selected gets the selection; with no match, nothing is
// selected.
Result<SettingsDialog::ComboRow> SettingsDialog::add_combo_row(
    const OptionSpec& spec, const std::vector<std::pair<std::string, SettingValue>>& items,
    const SettingValue& selected, int y) {
    ComboRow row;
    QV_TRY_ASSIGN(row.label, kit_.add_label(fmt::format("{}:", spec.label), {kMargin, y, kRowWidth, kLabelHeight}));
    row.name = spec.name;
    std::vector<std::string> texts;
    std::optional<std::size_t> selected_index;
    for (const auto& [text, value] : items) {
        if (!selected_index && value == selected) selected_index = texts.size();
        texts.push_back(text);
        row.item_values.push_back(value);
    }
    QV_TRY_ASSIGN(row.combo_box,
                  kit_.add_combo_box(texts, selected_index, {kMargin, y + kControlOffset, 160, kControlHeight}));
    return row;
}

// Command events are acted on by kind alone. A button click is matched by control id against OK,
// Cancel and each colour row's two buttons, and any other id is ignored.
void SettingsDialog::handle_event(const DialogEvent& event) {
    switch (event.kind) {
        case DialogEventKind::OkCommand:
            accept();
            return;
        case DialogEventKind::CancelCommand:
        case DialogEventKind::CloseRequest:
            kit_.quit();
            return;
        case DialogEventKind::ButtonClick:
            break;
    }
    if (event.control == ok_button_) {
        accept();
        return;
    }
    if (event.control == cancel_button_) {
        kit_.quit();
        return;
    }
    for (const ColorRow& row : color_rows_) {
        if (event.control == row.choose_button) {
            // A cancelled picker returns nothing and the text box keeps its text; a picked colour
            // replaces it, written as #rrggbb.
            if (const auto chosen = kit_.choose_color(color_picker_))
                kit_.set_text(row.text_box, format_color(*chosen));
            return;
        }
        if (event.control == row.default_button) {
            // Only the text box changes; the colour is taken from it when OK is accepted.
            kit_.set_text(row.text_box, format_color(row.default_color));
            return;
        }
    }
}

// Values are gathered by kind in a fixed order. The first bad input shows an error and returns
// before result_ is set or quit is called, so the dialog stays open and a later Cancel still
// yields no map.
void SettingsDialog::accept() {
    std::vector<std::pair<std::string, SettingValue>> values;
    for (const CheckBoxRow& row : check_box_rows_) {
        values.emplace_back(row.name, SettingValue::boolean(kit_.is_checked(row.check_box)));
    }
    // Colours come before numbers whatever the table order, so a bad colour is the error shown.
    for (const ColorRow& row : color_rows_) {
        const std::string text = kit_.text(row.text_box);
        // A blank colour box leaves the option out rather than being an error.
        if (trim(text).empty()) continue;
        const auto color = parse_color(text);
        if (!color) {
            show_input_error(row.label, row.text_box, "Enter the color as #rrggbb, for example #202020.");
            return;
        }
        // A colour equal to the default is left out too; in the tests "  #C0C0C0 " parses to the
        // default and is dropped.
        if (*color != row.default_color) values.emplace_back(row.name, SettingValue::color(*color));
    }
    for (const ComboRow& row : combo_rows_) {
        // A list with no valid selection leaves its option out.
        if (auto value = combo_value(row)) values.push_back(std::move(*value));
    }
    for (const NumberRow& row : number_rows_) {
        const auto number = parse_number(kit_.text(row.text_box));
        // The range is inclusive: for 50 to 100, 49 and 101 fail, as do blank text and "60.5".
        if (!number || *number < row.min || *number > row.max) {
            show_input_error(row.label, row.text_box,
                             fmt::format("Enter a whole number from {} to {}.", row.min, row.max));
            return;
        }
        values.emplace_back(row.name, SettingValue::number(*number));
    }

    SettingsMap settings;
    // Entries are inserted in the order gathered: check boxes, colours, lists, numbers.
    for (auto& [name, value] : values) settings.insert(name, std::move(value));
    // result_ is set only here, after every row has passed.
    result_ = std::move(settings);
    kit_.quit();
}

// The index comes from the kit. Either -1 for no selection or any index at or past
// item_values.size(), such as 2 for a two-item list, gives nullopt.
std::optional<std::pair<std::string, SettingValue>> SettingsDialog::combo_value(const ComboRow& row) const {
    const int index = kit_.selected_index(row.combo_box);
    if (index < 0 || static_cast<std::size_t>(index) >= row.item_values.size()) return std::nullopt;
    return std::pair{row.name, row.item_values[static_cast<std::size_t>(index)]};
}

// After the message is shown, the focus goes to the offending text box so the user can correct it.
void SettingsDialog::show_input_error(ControlId label, ControlId text_box, std::string_view message) {
    // The caption is the row's label as shown, closing colon included.
    kit_.show_error(kit_.text(label), message);
    kit_.set_focus(text_box);
}

}  // namespace quarvelin
