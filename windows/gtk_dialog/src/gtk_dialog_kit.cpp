/*
 * Implements the dialog kit on GTK 3. initialize starts GTK and reads the screen's resolution.
 * create_window builds a fixed-size top-level window holding a GtkFixed, and adds a screen-wide
 * CSS provider. Each add_ call places a widget at its scaled rect and appends it to a list, and
 * its position in that list gives its ControlId. run spins a GMainLoop until quit is called;
 * meanwhile the window's key, close, focus and button signals become DialogEvents for the handler
 * run was given. destroy removes the window and the provider, and create_window and the destructor
 * both call it, so a kit can build its window again.
 */
#include "quarvelin/gtk_dialog/gtk_dialog_kit.hpp"

#include <fmt/format.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include "quarvelin/gtk_dialog/start_gtk.hpp"

namespace quarvelin {
namespace {

// The window's widget name. The style sheet's selectors start from it, so its rules reach only
// this dialog's widgets even though the provider is added for the whole screen.
constexpr const char* kWindowName = "quarvelin-settings";
constexpr const char* kColorChooserSchema = "org.gtk.Settings.ColorChooser";
// The type name of GLib's memory settings backend. It is compared with the backend a GSettings
// object reports, to tell whether the chooser's writes stay inside this process.
constexpr std::string_view kMemoryBackend = "GMemorySettingsBackend";
constexpr int kFontHeight = 12;  // pixels at 96 DPI

enum class ControlKind { Label, CheckBox, TextBox, Button, ComboBox };

// A placed widget and its kind; the kind decides how text, set_text and the other getters read or
// change it.
struct Control {
    GtkWidget* widget = nullptr;
    ControlKind kind = ControlKind::Label;
};

// Turns a colour byte into GTK's 0..1 range: 255 gives 1.0 and 0x33 gives 0.2.
double channel(std::uint8_t value) { return value / 255.0; }
// Turns a 0..1 value back into a byte, clamping first so that values outside the range still fit.
// For example 0.2 * 255 = 51 gives 0x33, and 1.2 clamps to 255.
std::uint8_t byte_of(double value) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

// The dialog's style sheet: the font, and theme minimum sizes taken down so that each
// control fits the size it is given.
std::string style_sheet(const std::function<int(int)>& px) {
    // Every length goes through px, so at 144 DPI the font is 18 px and the 2 px entry padding
    // becomes 3 px. {0} is the window name, which keeps each rule inside this dialog.
    return fmt::format(
        "#{0}, #{0} * {{ font-family: sans-serif; font-size: {1}px; font-weight: normal; }}\n"
        "#{0} entry {{ min-height: 0; min-width: 0; padding: {2}px {3}px; }}\n"
        "#{0} button {{ min-height: 0; min-width: 0; padding: {4}px {3}px; }}\n"
        "#{0} combobox button {{ padding: {4}px {3}px; }}\n"
        "#{0} combobox arrow {{ min-width: {5}px; min-height: {5}px; }}\n"
        "#{0} checkbutton {{ padding: 0; min-height: 0; }}\n"
        "#{0} checkbutton check {{ min-width: {6}px; min-height: {6}px; margin: 0 {3}px 0 0; }}\n"
        "#{0} label {{ min-height: 0; }}\n",
        kWindowName, px(kFontHeight), px(2), px(4), px(1), px(14), px(13));
}

}  // namespace

struct GtkDialogKit::State {
    // Stays at 96 until initialize reads the screen. Without initialize, px and scale keep every
    // length at its 96-DPI value.
    double dpi = 96.0;
    GtkWidget* window = nullptr;
    GtkWidget* fixed = nullptr;
    GtkCssProvider* css = nullptr;
    std::vector<Control> controls;  // ControlId - 1 is the index
    // Set only while run is inside the loop; when it is null, quit does nothing.
    GMainLoop* loop = nullptr;
    // Points at run's argument and is valid only during run.
    const std::function<void(const DialogEvent&)>* handler = nullptr;

    // MulDiv-style scaling of a 96-DPI length.
    int px(int value) const { return static_cast<int>(std::lround(value * dpi / 96.0)); }

    // Events that arrive while no handler is set, outside run, are dropped here.
    void dispatch(const DialogEvent& event) {
        if (handler != nullptr) (*handler)(event);
    }

    // Ids count from 1, so 0 and anything past the last control give null. With three controls, id
    // 3 is index 2 and id 4 gives null.
    const Control* find(ControlId id) const {
        if (id == 0 || id > controls.size()) return nullptr;
        return &controls[id - 1];
    }

    // Sets the scaled size, then the scaled position. The returned id is the new length of the
    // list, so ids follow the order in which controls were made.
    ControlId place(GtkWidget* widget, ControlKind kind, const ControlRect& rect) {
        gtk_widget_set_size_request(widget, px(rect.width), px(rect.height));
        gtk_fixed_put(GTK_FIXED(fixed), widget, px(rect.x), px(rect.y));
        gtk_widget_show(widget);
        controls.push_back({widget, kind});
        return static_cast<ControlId>(controls.size());
    }

    // Connected to the window, so it runs before the window's own handling passes the key to the
    // focused control. Returning TRUE keeps Enter and Esc away from that control; any other key
    // goes on as usual.
    static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
        auto* self = static_cast<State*>(data);
        // Only the modifiers in GTK's default accelerator mask count, so lock states are ignored.
        // Shift does not stop Enter, but with Ctrl or Alt held the key goes on to GTK untouched.
        const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
        if ((modifiers & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) != 0) return FALSE;
        switch (event->keyval) {
            case GDK_KEY_Return:
            case GDK_KEY_KP_Enter:
            case GDK_KEY_ISO_Enter:
                self->dispatch({DialogEventKind::OkCommand, 0});
                return TRUE;
            case GDK_KEY_Escape:
                self->dispatch({DialogEventKind::CancelCommand, 0});
                return TRUE;
            default:
                return FALSE;
        }
    }

    // The close box reaches the handler as CloseRequest, through the same dispatch as the keys.
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
        static_cast<State*>(data)->dispatch({DialogEventKind::CloseRequest, 0});
        return TRUE;  // the dialog decides; the window goes when the kit is done
    }

    // One handler serves every button. It finds the clicked widget in the controls list by a
    // linear search and sends its index plus one as the id. A widget not in the list raises no
    // event.
    static void on_clicked(GtkButton* button, gpointer data) {
        auto* self = static_cast<State*>(data);
        for (std::size_t i = 0; i < self->controls.size(); ++i) {
            if (self->controls[i].widget == GTK_WIDGET(button)) {
                self->dispatch({DialogEventKind::ButtonClick, static_cast<ControlId>(i + 1)});
                return;
            }
        }
    }

    // Tab and Shift+Tab go through the controls in the order they were made, not by position.
    static gboolean on_focus(GtkWidget* fixed, GtkDirectionType direction, gpointer data) {
        // Arrow keys and other directions fall through to GTK's own handling.
        if (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD) return FALSE;
        // This handler alone decides Tab moves; the container's own order goes by position.
        g_signal_stop_emission_by_name(fixed, "focus");
        auto* self = static_cast<State*>(data);
        const auto& controls = self->controls;
        const int count = static_cast<int>(controls.size());
        const int step = direction == GTK_DIR_TAB_FORWARD ? 1 : -1;
        // The fixed's focus child is the control holding the focus. When it is null, the walk
        // starts from the first control going forward or the last going back.
        GtkWidget* current = gtk_container_get_focus_child(GTK_CONTAINER(fixed));
        int index = step > 0 ? 0 : count - 1;
        if (current != nullptr) {
            const auto it = std::find_if(controls.begin(), controls.end(),
                                         [&](const Control& control) { return control.widget == current; });
            if (it != controls.end()) {
                // Within a control first (a drop-down list holds its own button).
                if (gtk_widget_child_focus(current, direction)) return TRUE;
                // Once the current control has no inner focus stop left, the walk goes on from the
                // next control in list order.
                index = static_cast<int>(it - controls.begin()) + step;
            }
        }
        // Controls that take no focus, such as labels, refuse it and are passed over. Going
        // forward past the last control ends the loop.
        for (; index >= 0 && index < count; index += step) {
            if (gtk_widget_child_focus(controls[static_cast<std::size_t>(index)].widget, direction)) return TRUE;
        }
        return FALSE;  // out of the window's controls: the window wraps around
    }
};

// State lives on the heap, so the pointer passed to every signal keeps the same address for the
// kit's whole life.
GtkDialogKit::GtkDialogKit() : state_(std::make_unique<State>()) {}

// Destroying the kit also removes its window and its screen-wide style provider.
GtkDialogKit::~GtkDialogKit() { destroy(); }

Result<void> GtkDialogKit::initialize() {
    // GTK must be running before the screen can be asked; a failure to start is passed on
    // unchanged.
    if (auto started = start_gtk(); !started) return started;
    GdkScreen* screen = gdk_screen_get_default();
    // When there is no screen or it reports no positive resolution, 96 is used, which gives a
    // scale of 1.
    const double resolution = screen != nullptr ? gdk_screen_get_resolution(screen) : -1.0;
    state_->dpi = resolution > 0 ? resolution : 96.0;
    return {};
}

Result<void> GtkDialogKit::create_window(std::string_view title, int client_width, int client_height) {
    State& s = *state_;
    // Any earlier window and provider are removed first, so a second call still leaves one window
    // and one provider on the screen.
    destroy();
    GdkScreen* screen = gdk_screen_get_default();
    if (screen == nullptr) return fail("Cannot make the settings window: there is no screen.");

    s.css = gtk_css_provider_new();
    GError* error = nullptr;
    const std::string css = style_sheet([&s](int value) { return s.px(value); });
    // If the CSS does not parse, the error and the provider are freed and the call returns before
    // anything reaches the screen.
    if (!gtk_css_provider_load_from_data(s.css, css.c_str(), -1, &error)) {
        std::string message = fmt::format("Cannot make the settings window's style: {}", error->message);
        g_error_free(error);
        g_clear_object(&s.css);
        return fail(message);
    }
    // Application priority puts these rules above the theme's, which lets the smaller minimum
    // sizes take effect.
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(s.css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    s.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // This name is what the style sheet's #{0} selectors match.
    gtk_widget_set_name(s.window, kWindowName);
    gtk_window_set_title(GTK_WINDOW(s.window), std::string(title).c_str());
    gtk_window_set_resizable(GTK_WINDOW(s.window), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(s.window), GDK_WINDOW_TYPE_HINT_DIALOG);
    s.fixed = gtk_fixed_new();
    // The client size is a size request on the fixed, scaled like every control, and the window
    // follows it because it cannot be resized.
    gtk_widget_set_size_request(s.fixed, s.px(client_width), s.px(client_height));
    gtk_container_add(GTK_CONTAINER(s.window), s.fixed);
    gtk_widget_show(s.fixed);

    // Centred in the work area of the monitor nearest to (300, 300).
    GdkDisplay* display = gdk_screen_get_display(screen);
    // The probe point is scaled too: at 144 DPI the monitor near (450, 450) is used. If no monitor
    // comes back, the window keeps the place GTK gives it.
    if (GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, s.px(300), s.px(300))) {
        GdkRectangle area{};
        gdk_monitor_get_workarea(monitor, &area);
        // Worked example: a work area 1920 wide at x 0 and a client 380 wide give x = (1920 - 380)
        // / 2 = 770.
        gtk_window_move(GTK_WINDOW(s.window), area.x + (area.width - s.px(client_width)) / 2,
                        area.y + (area.height - s.px(client_height)) / 2);
    }

    g_signal_connect(s.window, "key-press-event", G_CALLBACK(State::on_key_press), &s);
    g_signal_connect(s.window, "delete-event", G_CALLBACK(State::on_delete), &s);
    // Focus is hooked on the fixed rather than the window, because the fixed holds the controls
    // whose made order on_focus walks.
    g_signal_connect(s.fixed, "focus", G_CALLBACK(State::on_focus), &s);
    return {};
}

Result<ControlId> GtkDialogKit::add_label(std::string_view text, const ControlRect& rect) {
    // Every add_ call needs create_window first; without a window it returns an error instead of a
    // widget.
    if (state_->fixed == nullptr) return fail("Cannot make a label: there is no window.");
    GtkWidget* label = gtk_label_new(std::string(text).c_str());
    // The label is left-aligned on a single line, with an ellipsis at the end when its text does
    // not fit.
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
    return state_->place(label, ControlKind::Label, rect);
}

Result<ControlId> GtkDialogKit::add_check_box(std::string_view text, bool checked, const ControlRect& rect) {
    if (state_->fixed == nullptr) return fail("Cannot make a check box: there is no window.");
    GtkWidget* box = gtk_check_button_new_with_label(std::string(text).c_str());
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(box), checked);
    // The check button's child is normally its label; the ellipsis is set only when the child
    // really is a label.
    if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(box)); GTK_IS_LABEL(label)) {
        gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    }
    return state_->place(box, ControlKind::CheckBox, rect);
}

Result<ControlId> GtkDialogKit::add_text_box(std::string_view text, const ControlRect& rect) {
    if (state_->fixed == nullptr) return fail("Cannot make a text box: there is no window.");
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_width_chars(GTK_ENTRY(entry), 0);  // the given width, not the theme's minimum
    gtk_entry_set_text(GTK_ENTRY(entry), std::string(text).c_str());
    return state_->place(entry, ControlKind::TextBox, rect);
}

Result<ControlId> GtkDialogKit::add_button(std::string_view text, const ControlRect& rect) {
    if (state_->fixed == nullptr) return fail("Cannot make a button: there is no window.");
    GtkWidget* button = gtk_button_new_with_label(std::string(text).c_str());
    // The click handler finds the button by its widget, so it can be connected before place gives
    // the button an id.
    g_signal_connect(button, "clicked", G_CALLBACK(State::on_clicked), state_.get());
    return state_->place(button, ControlKind::Button, rect);
}

Result<ControlId> GtkDialogKit::add_combo_box(const std::vector<std::string>& items,
                                              std::optional<std::size_t> selected, const ControlRect& rect) {
    if (state_->fixed == nullptr) return fail("Cannot make a drop-down list: there is no window.");
    GtkWidget* combo = gtk_combo_box_text_new();
    for (const std::string& item : items) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), item.c_str());
    // An index out of range, or no index, leaves nothing selected (-1). For example, three items
    // with selected 5 give -1.
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo),
                             selected && *selected < items.size() ? static_cast<gint>(*selected) : -1);
    // Text cells in the list end long items with an ellipsis. Only the returned list is freed
    // here, not the cells in it.
    GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(combo));
    for (GList* cell = cells; cell != nullptr; cell = cell->next) {
        if (GTK_IS_CELL_RENDERER_TEXT(cell->data)) g_object_set(cell->data, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
    }
    g_list_free(cells);
    return state_->place(combo, ControlKind::ComboBox, rect);
}

void GtkDialogKit::set_client_size(int width, int height) {
    // Without a window there is nothing to resize.
    if (state_->fixed == nullptr) return;
    // The window is not resizable, so it follows its content; its position stays.
    gtk_widget_set_size_request(state_->fixed, state_->px(width), state_->px(height));
}

Result<void> GtkDialogKit::prepare_color_picker() {
    // The schema is looked up first, because g_settings_new on a schema that is not installed
    // aborts the process instead of failing.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema =
        source != nullptr ? g_settings_schema_source_lookup(source, kColorChooserSchema, TRUE) : nullptr;
    if (schema == nullptr) {
        return fail(
            fmt::format("Cannot make the color picker: the settings schema {} is not installed.", kColorChooserSchema));
    }
    g_settings_schema_unref(schema);
    // The chooser writes to the process's GSettings store: it must be the memory one.
    GSettings* settings = g_settings_new(kColorChooserSchema);
    GSettingsBackend* backend = nullptr;
    // Reading the backend property takes a reference, which is dropped below. A null backend
    // counts as not in memory.
    g_object_get(settings, "backend", &backend, nullptr);
    const bool in_memory = backend != nullptr && std::string_view(G_OBJECT_TYPE_NAME(backend)) == kMemoryBackend;
    if (backend != nullptr) g_object_unref(backend);
    g_object_unref(settings);
    // Any backend other than the memory one would put the chooser's writes into a store outside
    // this process, so the picker is refused.
    if (!in_memory) {
        return fail(
            "Cannot make the color picker: its settings would go to the desktop's settings, as GSettings was "
            "opened before the dialog.");
    }
    return {};
}

// Reads a control according to its kind; an unknown id gives an empty string.
std::string GtkDialogKit::text(ControlId control) const {
    const Control* c = state_->find(control);
    if (c == nullptr) return {};
    const char* text = nullptr;
    switch (c->kind) {
        case ControlKind::Label:
            text = gtk_label_get_text(GTK_LABEL(c->widget));
            break;
        case ControlKind::TextBox:
            text = gtk_entry_get_text(GTK_ENTRY(c->widget));
            break;
        case ControlKind::CheckBox:
        case ControlKind::Button:
            text = gtk_button_get_label(GTK_BUTTON(c->widget));
            break;
        case ControlKind::ComboBox: {
            // A combo box gives the text of its selected item, copied before GTK's string is
            // freed. With nothing selected the result is empty.
            gchar* active = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(c->widget));
            std::string result = active != nullptr ? active : "";
            g_free(active);
            return result;
        }
    }
    // The strings of labels, entries and buttons are copied here; a button without a label gives
    // an empty string.
    return text != nullptr ? text : "";
}

void GtkDialogKit::set_text(ControlId control, std::string_view text) {
    const Control* c = state_->find(control);
    if (c == nullptr) return;
    const std::string value(text);
    switch (c->kind) {
        case ControlKind::Label:
            gtk_label_set_text(GTK_LABEL(c->widget), value.c_str());
            break;
        case ControlKind::TextBox:
            gtk_entry_set_text(GTK_ENTRY(c->widget), value.c_str());
            break;
        case ControlKind::CheckBox:
        case ControlKind::Button:
            gtk_button_set_label(GTK_BUTTON(c->widget), value.c_str());
            break;
        // set_text leaves a combo box's items unchanged.
        case ControlKind::ComboBox:
            break;
    }
}

bool GtkDialogKit::is_checked(ControlId check_box) const {
    const Control* c = state_->find(check_box);
    // Gives false for an unknown id, or for a control that is not a check box, whatever its state.
    return c != nullptr && c->kind == ControlKind::CheckBox &&
           gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(c->widget));
}

int GtkDialogKit::selected_index(ControlId combo_box) const {
    const Control* c = state_->find(combo_box);
    // Gives -1 for an unknown id or a control that is not a combo box, and also for a combo box
    // with nothing selected.
    if (c == nullptr || c->kind != ControlKind::ComboBox) return -1;
    return gtk_combo_box_get_active(GTK_COMBO_BOX(c->widget));
}

void GtkDialogKit::set_focus(ControlId control) {
    // Unknown ids are ignored.
    if (const Control* c = state_->find(control)) gtk_widget_grab_focus(c->widget);
}

std::optional<Rgb> GtkDialogKit::choose_color(ColorPickerState& state) {
    // Without a window, or when the settings store is not the in-memory one, no chooser opens and
    // the result is the same as a cancel.
    if (state_->window == nullptr || !prepare_color_picker()) return std::nullopt;
    // The chooser shows the custom colours of its settings, which live in this process's
    // memory (initialize): they hold this dialog's custom colours, and the chooser's own
    // changes to them come back into the state.
    GSettings* settings = g_settings_new(kColorChooserSchema);
    GVariantBuilder custom;
    g_variant_builder_init(&custom, G_VARIANT_TYPE("a(dddd)"));
    // Custom colours are written fully opaque; for example #336699 becomes (0.2, 0.4, 0.6, 1.0).
    for (const Rgb& color : state.custom_colors) {
        g_variant_builder_add(&custom, "(dddd)", channel(color.r), channel(color.g), channel(color.b), 1.0);
    }
    g_settings_set_value(settings, "custom-colors", g_variant_builder_end(&custom));
    // The stored selected colour is set as well, with its flag TRUE, so the chooser's own record
    // matches state.current.
    g_settings_set(settings, "selected-color", "(bdddd)", TRUE, channel(state.current.r), channel(state.current.g),
                   channel(state.current.b), 1.0);

    GtkWidget* chooser = gtk_color_chooser_dialog_new("Color", GTK_WINDOW(state_->window));
    gtk_window_set_modal(GTK_WINDOW(chooser), TRUE);
    // Alpha is turned off, and the chooser opens on the current colour.
    gtk_color_chooser_set_use_alpha(GTK_COLOR_CHOOSER(chooser), FALSE);
    const GdkRGBA start{channel(state.current.r), channel(state.current.g), channel(state.current.b), 1.0};
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(chooser), &start);

    std::optional<Rgb> chosen;
    // gtk_dialog_run spins its own loop until the chooser is answered. Only OK changes
    // state.current; Cancel or closing leave it as it was.
    if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_OK) {
        GdkRGBA rgba{};
        gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(chooser), &rgba);
        chosen = Rgb{byte_of(rgba.red), byte_of(rgba.green), byte_of(rgba.blue)};
        state.current = *chosen;
    }
    gtk_widget_destroy(chooser);

    // Custom colours are read back after every answer, OK or not, so colours the chooser saved
    // while open reach the state; alpha is dropped.
    state.custom_colors.clear();
    GVariant* now = g_settings_get_value(settings, "custom-colors");
    GVariantIter iter;
    g_variant_iter_init(&iter, now);
    double r = 0, g = 0, b = 0, a = 0;
    while (g_variant_iter_next(&iter, "(dddd)", &r, &g, &b, &a))
        state.custom_colors.push_back({byte_of(r), byte_of(g), byte_of(b)});
    g_variant_unref(now);
    g_object_unref(settings);
    return chosen;
}

void GtkDialogKit::show_error(std::string_view caption, std::string_view text) {
    // Without a window, no message box is shown.
    if (state_->window == nullptr) return;
    GtkWidget* box =
        gtk_dialog_new_with_buttons(std::string(caption).c_str(), GTK_WINDOW(state_->window),
                                    static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                    "_OK", GTK_RESPONSE_OK, nullptr);
    gtk_window_set_resizable(GTK_WINDOW(box), FALSE);
    // OK is the box's default response.
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_container_set_border_width(GTK_CONTAINER(row), 12);
    GtkWidget* icon = gtk_image_new_from_icon_name("dialog-error", GTK_ICON_SIZE_DIALOG);
    gtk_widget_set_valign(icon, GTK_ALIGN_START);
    GtkWidget* message = gtk_label_new(std::string(text).c_str());
    gtk_label_set_line_wrap(GTK_LABEL(message), TRUE);
    gtk_label_set_xalign(GTK_LABEL(message), 0.0f);
    gtk_box_pack_start(GTK_BOX(row), icon, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), message, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(box))), row);
    gtk_widget_show_all(row);

    // Returns once the box is answered or closed, and the box is destroyed in either case.
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
}

void GtkDialogKit::run(const std::function<void(const DialogEvent&)>& handler) {
    State& s = *state_;
    if (s.window == nullptr) return;
    // Only the handler's address is kept, so it must outlive run. It is cleared before run
    // returns, so later events are dropped.
    s.handler = &handler;
    gtk_widget_show(s.window);
    gtk_window_present(GTK_WINDOW(s.window));
    s.loop = g_main_loop_new(nullptr, FALSE);
    // Blocks until quit is called; afterwards the loop is freed and forgotten.
    g_main_loop_run(s.loop);
    g_main_loop_unref(s.loop);
    s.loop = nullptr;
    s.handler = nullptr;
}

void GtkDialogKit::quit() {
    // Outside run there is no loop, and quit does nothing.
    if (state_->loop != nullptr) g_main_loop_quit(state_->loop);
}

void GtkDialogKit::destroy() {
    State& s = *state_;
    if (s.window != nullptr) {
        gtk_widget_destroy(s.window);
        s.window = nullptr;
        // Destroying the window destroys its children too, so the fixed and every control entry go
        // with it, and ids handed out earlier no longer refer to anything.
        s.fixed = nullptr;
        s.controls.clear();
        // Flushing sends the pending X requests at once, so the window leaves the screen now
        // rather than at some later event.
        if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
    }
    // The provider was added to the screen, not to the window, so it is removed from the screen
    // separately.
    if (s.css != nullptr) {
        if (GdkScreen* screen = gdk_screen_get_default()) {
            gtk_style_context_remove_provider_for_screen(screen, GTK_STYLE_PROVIDER(s.css));
        }
        g_clear_object(&s.css);
    }
}

// 1.0 at 96 DPI, 1.5 at 144 DPI.
double GtkDialogKit::scale() const { return state_->dpi / 96.0; }

GtkWidget* GtkDialogKit::window() const { return state_->window; }

GtkWidget* GtkDialogKit::widget(ControlId control) const {
    const Control* c = state_->find(control);
    return c != nullptr ? c->widget : nullptr;
}

}  // namespace quarvelin
