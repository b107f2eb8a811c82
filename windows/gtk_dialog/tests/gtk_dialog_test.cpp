// The settings dialog on GTK, driven in-process on this test program's own Xvfb: a script
// plays the user from inside the dialog's event loop (keys through GTK's event handling,
// button clicks, the colour chooser's and message boxes' answers).
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "quarvelin/builtin_face/face_options.hpp"
#include "quarvelin/gtk_dialog/gtk_dialog_kit.hpp"
#include "quarvelin/gtk_dialog/show_settings_dialog.hpp"
#include "quarvelin/gtk_dialog/start_gtk.hpp"
#include "quarvelin/settings_store/file_registry.hpp"
#include "quarvelin/settings_store/settings_store.hpp"
#include "x11_display.hpp"
#include "xvfb_session.hpp"

namespace quarvelin {
namespace {

// The controls of the built-in table, in the order they are made.
enum BuiltinControl : ControlId {
    // Ids follow the order in which the dialog makes its controls, starting at 1 as the kit counts
    // them.
    kSeconds = 1,
    kGrooves,
    kBallLabel,
    kBallBox,
    kBallChoose,
    kBallDefault,
    kBackgroundLabel,
    kBackgroundBox,
    kBackgroundChoose,
    kBackgroundDefault,
    kSizeLabel,
    kSizeBox,
    kVersionLabel,
    kNoticeLabel,
    kOk,
    kCancel,
};

// The built-in face's request. The stored settings are empty by default, so the defaults show.
DialogRequest builtin_request(SettingsMap current = {}) {
    return DialogRequest{"Vembo", "2.15.0-1", "Free to use", FACE_OPTIONS, std::move(current)};
}

// Plays the user's part from inside the dialog's event loop: each step runs on a timer tick
// until it returns true, then the next one begins.
class UserScript {
public:
    using Step = std::function<bool()>;

    // Steps run on a 10 ms GLib timeout. The script moves only while some main loop runs, such as
    // the dialog's or the loop of a modal chooser or message box.
    explicit UserScript(std::vector<Step> steps) : steps_(std::move(steps)) {
        // The whole script has sixty seconds; after that, tick gives up and answers every window.
        deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        source_ = g_timeout_add(10, &UserScript::tick, this);
    }
    ~UserScript() {
        // The timeout is removed so that it never fires on a destroyed script.
        if (source_ != 0) g_source_remove(source_);
        // Checked when the script goes out of scope: every step must have completed.
        EXPECT_EQ(next_, steps_.size()) << "the dialog ended before the script did";
    }
    UserScript(const UserScript&) = delete;
    UserScript& operator=(const UserScript&) = delete;

private:
    // At most one step moves on per tick. A step that returns false is tried again 10 ms later.
    static gboolean tick(gpointer data) {
        auto* self = static_cast<UserScript*>(data);
        if (std::chrono::steady_clock::now() > self->deadline_) {
            // A hang guard, not a time limit on the dialog: answer every open window and leave.
            ADD_FAILURE() << "step " << self->next_ << " never completed";
            self->abandon();
            // The timeout stays on: each later tick is still past the deadline and answers any
            // window that opened in the meantime.
            return G_SOURCE_CONTINUE;
        }
        if (self->next_ < self->steps_.size() && self->steps_[self->next_]()) ++self->next_;
        return G_SOURCE_CONTINUE;
    }

    // Dialogs get a delete-event response, which ends their gtk_dialog_run. Other visible
    // top-level windows get a close request, which the kit turns into CloseRequest.
    void abandon() {
        next_ = steps_.size();
        GList* windows = gtk_window_list_toplevels();
        for (GList* item = windows; item != nullptr; item = item->next) {
            if (GTK_IS_DIALOG(item->data)) {
                gtk_dialog_response(GTK_DIALOG(item->data), GTK_RESPONSE_DELETE_EVENT);
            } else if (gtk_widget_get_visible(GTK_WIDGET(item->data))) {
                gtk_window_close(GTK_WINDOW(item->data));
            }
        }
        g_list_free(windows);
    }

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    guint source_ = 0;
    std::chrono::steady_clock::time_point deadline_;
};

// A key press and release as the X server would deliver them to the window.
void press(GtkWidget* window, guint keyval, guint state = 0) {
    // The keycode is the first one the keymap gives for the keyval, or 0 when it has none.
    GdkDisplay* display = gtk_widget_get_display(window);
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    guint16 keycode = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count) && count > 0) {
        keycode = static_cast<guint16>(keys[0].keycode);
    }
    g_free(keys);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        // The event holds its own reference to the GDK window, which gdk_event_free releases.
        event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.state = state;
        event->key.keyval = keyval;
        event->key.hardware_keycode = keycode;
        // The seat's keyboard is set as the event's device, so the event looks like one from the
        // real keyboard.
        gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
        // GTK handles the event inside this call, so its effects are in place when press returns.
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
}

// The visible top-level window that passes the test, or nullptr.
GtkWidget* find_window(const std::function<bool(GtkWidget*)>& test) {
    // Returns the first visible match in GTK's list of top-level windows.
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr && found == nullptr; item = item->next) {
        auto* widget = GTK_WIDGET(item->data);
        if (gtk_widget_get_visible(widget) && test(widget)) found = widget;
    }
    g_list_free(windows);
    return found;
}

GtkWidget* window_titled(std::string_view title) {
    return find_window([&](GtkWidget* window) {
        const char* text = gtk_window_get_title(GTK_WINDOW(window));
        // A window without a title never matches.
        return text != nullptr && title == text;
    });
}

GtkWidget* color_chooser() {
    return find_window([](GtkWidget* window) { return GTK_IS_COLOR_CHOOSER_DIALOG(window); });
}

// The texts of every label inside a widget.
void collect_labels(GtkWidget* widget, std::vector<std::string>& texts) {
    // Walks the whole widget tree depth-first, collecting labels at every level.
    if (GTK_IS_LABEL(widget)) texts.emplace_back(gtk_label_get_text(GTK_LABEL(widget)));
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* child = children; child != nullptr; child = child->next)
            collect_labels(GTK_WIDGET(child->data), texts);
        g_list_free(children);
    }
}

bool focus_is_in(GtkWidget* window, GtkWidget* control) {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
    // The control counts as focused when the focus is on it or inside it, as when a combo box puts
    // the focus on its inner button.
    return focus != nullptr && (focus == control || gtk_widget_is_ancestor(focus, control));
}

const char* entry_text(GtkDialogKit& kit, ControlId id) { return gtk_entry_get_text(GTK_ENTRY(kit.widget(id))); }

Rgb rgb_of(const GdkRGBA& rgba) {
    // Rounds the same way as the kit's byte_of, so 0x33 / 255.0 comes back as 0x33.
    auto byte = [](double v) { return static_cast<std::uint8_t>(std::lround(v * 255)); };
    return {byte(rgba.red), byte(rgba.green), byte(rgba.blue)};
}

gboolean note_drawn(GtkWidget*, cairo_t*, gpointer flag) {
    *static_cast<bool*>(flag) = true;
    // Returning FALSE lets the normal drawing go on.
    return FALSE;
}

// Waits until the window is on screen and has been drawn once more after it was found.
UserScript::Step shown_and_drawn(std::function<GtkWidget*()> window) {
    // Shared pointers keep the flag and the watched widget the same across the copies
    // std::function makes of this step.
    auto drawn = std::make_shared<bool>(false);
    auto watched = std::make_shared<GtkWidget*>(nullptr);
    return [=]() {
        GtkWidget* widget = window();
        // Not on screen yet: the step is tried again on the next tick.
        if (widget == nullptr || !gtk_widget_get_mapped(widget)) return false;
        // When a mapped window is first seen, the step hooks its draw signal and asks for a
        // redraw. It completes only after that draw, so later steps read sizes and pixels from a
        // finished frame.
        if (*watched != widget) {
            *watched = widget;
            g_signal_connect_after(widget, "draw", G_CALLBACK(note_drawn), drawn.get());
            gtk_widget_queue_draw(widget);
            return false;
        }
        return *drawn;
    };
}

// Runs an action from the main loop once, outside the script's step: an action that opens
// a modal window returns only when that window is answered, which a later step does.
void later(std::function<void()> action) {
    // The action runs from an idle callback, so the step that queues it can return. The script
    // then keeps ticking inside the loop of any modal window the action opens.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(action)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

TEST(GtkDialogTest, WithoutADisplayTheDialogIsAnError) {
    // The test needs a process in which GTK has no display yet, because once GTK has started it
    // keeps its display.
    if (gdk_display_get_default() != nullptr) GTEST_SKIP() << "GTK already has a display in this process";
    const std::string display = quarvelin::testing::xvfb_display();
    // DISPLAY is put back right after the call, so later tests still reach the test X server.
    unsetenv("DISPLAY");
    auto shown = show_settings_dialog(builtin_request());
    setenv("DISPLAY", display.c_str(), 1);
    ASSERT_FALSE(shown);
    EXPECT_EQ(shown.error(), "Cannot open the display (DISPLAY is not set): GTK cannot be initialised.");
}

TEST(GtkDialogTest, DefaultsAtTheirPlacesInAWindowOfTheRightSize) {
    // The kit is passed in, so the script can reach each widget by its id.
    GtkDialogKit kit;
    UserScript script({
        shown_and_drawn([&] { return kit.window(); }),
        [&] {
            GtkWidget* window = kit.window();
            // Expected lengths here are unscaled, so the scale must be 1.
            EXPECT_DOUBLE_EQ(kit.scale(), 1.0);
            EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "Vembo Settings");
            EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(kit.widget(kSeconds))));
            EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(kit.widget(kGrooves))));
            EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(kit.widget(kSeconds))), "Seconds");
            EXPECT_STREQ(entry_text(kit, kBallBox), "#c0c0c0");
            EXPECT_STREQ(entry_text(kit, kBackgroundBox), "#000000");
            EXPECT_STREQ(entry_text(kit, kSizeBox), "90");
            EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(kit.widget(kSizeLabel))), "Size, % (50 to 100):");
            EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(kit.widget(kVersionLabel))), "Version 2.15.0-1");
            EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(kit.widget(kNoticeLabel))), "Free to use");
            // The focus starts on the first control.
            EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window)), kit.widget(kSeconds));

            int width = 0, height = 0;
            gtk_window_get_size(GTK_WINDOW(window), &width, &height);
            EXPECT_EQ(width, 380);
            EXPECT_EQ(height, 297);

            // Each allocation must equal the rect the dialog asked for, to the pixel; the style
            // sheet's reduced minimum sizes are what make this possible.
            const std::vector<std::pair<ControlId, GdkRectangle>> expected = {
                {kSeconds, {24, 24, 332, 17}},
                {kGrooves, {24, 48, 332, 17}},
                {kBallLabel, {24, 72, 332, 15}},
                {kBallBox, {24, 91, 100, 23}},
                {kBallChoose, {131, 91, 75, 23}},
                {kBallDefault, {213, 91, 75, 23}},
                {kBackgroundLabel, {24, 121, 332, 15}},
                {kBackgroundBox, {24, 140, 100, 23}},
                {kSizeLabel, {24, 170, 332, 15}},
                {kSizeBox, {24, 189, 100, 23}},
                {kVersionLabel, {24, 243, 168, 15}},
                {kNoticeLabel, {24, 258, 168, 15}},
                {kOk, {199, 243, 75, 23}},
                {kCancel, {281, 243, 75, 23}},
            };
            for (const auto& [id, rect] : expected) {
                GtkAllocation allocation;
                gtk_widget_get_allocation(kit.widget(id), &allocation);
                EXPECT_EQ(allocation.x, rect.x) << id;
                EXPECT_EQ(allocation.y, rect.y) << id;
                EXPECT_EQ(allocation.width, rect.width) << id;
                EXPECT_EQ(allocation.height, rect.height) << id;
            }

            // The picture: each text box and button has its edges where it was put, with the
            // window's background just outside them.
            gdk_display_sync(gtk_widget_get_display(window));
            // A screenshot of the client area, saved as a PNG in the build folder so a failing
            // check can be looked at.
            GdkPixbuf* shot = gdk_pixbuf_get_from_window(gtk_widget_get_window(window), 0, 0, width, height);
            EXPECT_NE(shot, nullptr);
            if (shot == nullptr) return true;
            const std::string path =
                std::string(QUARVELIN_BINARY_DIR) + "/windows/gtk_dialog/settings_dialog_96dpi.png";
            gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr);
            const guchar* pixels = gdk_pixbuf_get_pixels(shot);
            const int stride = gdk_pixbuf_get_rowstride(shot);
            const int channels = gdk_pixbuf_get_n_channels(shot);
            auto pixel = [&](int x, int y) {
                const guchar* p = pixels + y * stride + x * channels;
                return Rgb{p[0], p[1], p[2]};
            };
            // The pixel at (4, 4) lies in the margin, left of and above every control (they start
            // at 24), so it gives the window's background.
            const Rgb background = pixel(4, 4);
            // Near: the theme's soft shadows may tint the pixels around a button by a shade.
            auto near = [&](Rgb a) {
                return std::abs(a.r - background.r) <= 4 && std::abs(a.g - background.g) <= 4 &&
                       std::abs(a.b - background.b) <= 4;
            };
            auto distinct = [&](Rgb a) {
                return std::abs(a.r - background.r) + std::abs(a.g - background.g) + std::abs(a.b - background.b) > 24;
            };
            for (ControlId id : {kBallBox, kBallChoose, kBallDefault, kBackgroundBox, kSizeBox, kOk, kCancel}) {
                const auto rect =
                    std::find_if(expected.begin(), expected.end(), [&](auto& e) { return e.first == id; })->second;
                const int middle = rect.y + rect.height / 2;
                // Three pixels to the left and two to the right of the rect must be background,
                // and the rect's first and last columns must not be, so the drawn control starts
                // and ends where it was placed.
                EXPECT_TRUE(near(pixel(rect.x - 3, middle))) << "left of control " << id << " in " << path;
                EXPECT_TRUE(near(pixel(rect.x + rect.width + 2, middle))) << "right of control " << id;
                EXPECT_TRUE(distinct(pixel(rect.x, middle))) << "left edge of control " << id << " in " << path;
                EXPECT_TRUE(distinct(pixel(rect.x + rect.width - 1, middle))) << "right edge of control " << id;
            }
            // Row 285 lies below the bottom row of controls, which ends at 243 + 23 = 266.
            EXPECT_TRUE(near(pixel(24, 285))) << "nothing below the bottom row";
            g_object_unref(shot);
            // Esc cancels, so the dialog returns no settings.
            press(window, GDK_KEY_Escape);
            return true;
        },
    });
    auto shown = show_settings_dialog(builtin_request(), kit);
    ASSERT_TRUE(shown) << shown.error();
    EXPECT_FALSE(shown->has_value());
    // The kit's window is destroyed by the time the dialog returns.
    EXPECT_EQ(kit.window(), nullptr) << "the window is gone";
}

TEST(GtkDialogTest, StoredValuesShowNormalisedAndEnterInATextBoxAccepts) {
    // The store is a registry file in a new temporary folder, removed at the end of the test.
    std::string folder_pattern = ::testing::TempDir() + "quarvelin_dialog_store_XXXXXX";
    ASSERT_NE(mkdtemp(folder_pattern.data()), nullptr);
    const std::filesystem::path file = std::filesystem::path(folder_pattern) / "registry.reg";
    {
        std::ofstream out(file);
        // The ball colour is stored in capitals and the size as 0x78 = 120, outside its range of
        // 50 to 100.
        out << "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Quarvelin\\Vembo]\n"
               "\"ballcolor\"=\"#ABCDEF\"\n\"size\"=dword:00000078\n";
    }
    registry::FileRegistry store(file);
    const SettingsMap stored = load_settings(store, "Vembo", FACE_OPTIONS);

    GtkWidget* window = nullptr;
    // This test goes through the public show_settings_dialog, which makes its own kit, so the
    // window is found by its title.
    auto settings_window = [&] { return window = window_titled("Vembo Settings"); };
    UserScript script({
        shown_and_drawn(settings_window),
        [&] {
            std::vector<GtkWidget*> entries;
            // The window's only child is the fixed that holds the controls; its entries come in
            // the order they were made: ball, background, size.
            GtkWidget* fixed = gtk_bin_get_child(GTK_BIN(window));
            GList* children = gtk_container_get_children(GTK_CONTAINER(fixed));
            for (GList* child = children; child != nullptr; child = child->next) {
                if (GTK_IS_ENTRY(child->data)) entries.push_back(GTK_WIDGET(child->data));
            }
            g_list_free(children);
            EXPECT_EQ(entries.size(), 3u);
            if (entries.size() != 3) return true;
            // The stored #ABCDEF shows in lowercase, and the stored 120, being out of range, shows
            // as the default 90.
            EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entries[0])), "#abcdef");
            EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entries[2])), "90");
            // The spaces around the number must not stop it being read as 75.
            gtk_entry_set_text(GTK_ENTRY(entries[2]), " 75 ");
            gtk_widget_grab_focus(entries[2]);
            // Return with the focus in a text box is caught by the window's key handler first and
            // counts as OK.
            press(window, GDK_KEY_Return);
            return true;
        },
    });
    auto shown = show_settings_dialog(builtin_request(stored));
    ASSERT_TRUE(shown) << shown.error();
    ASSERT_TRUE(shown->has_value()) << "Enter in a text box is OK";
    EXPECT_EQ(shown->value().color("ballcolor"), (Rgb{0xab, 0xcd, 0xef}));
    EXPECT_EQ(shown->value().number("size"), 75);

    ASSERT_TRUE(save_settings(store, "Vembo", FACE_OPTIONS, shown->value()));
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"ballcolor\"=\"#abcdef\"\n"), std::string::npos) << text;
    // The size is saved as a DWORD: 75 is 0x4b.
    EXPECT_NE(text.find("\"size\"=dword:0000004b\n"), std::string::npos) << text;
    std::filesystem::remove_all(folder_pattern);
}

TEST(GtkDialogTest, ABadColourWinsOverABadNumberAndTheFocusComesBack) {
    GtkDialogKit kit;
    bool focus_back = false;
    UserScript script({
        shown_and_drawn([&] { return kit.window(); }),
        [&] {
            // Both values are bad, but only the colour's message is expected.
            gtk_entry_set_text(GTK_ENTRY(kit.widget(kBallBox)), "red");
            gtk_entry_set_text(GTK_ENTRY(kit.widget(kSizeBox)), "49");
            // OK is clicked from idle, because it opens a modal message box whose loop blocks
            // until a later step answers the box.
            later([&] { gtk_button_clicked(GTK_BUTTON(kit.widget(kOk))); });
            return true;
        },
        [&] {
            // The message box is titled with the field's label.
            GtkWidget* box = window_titled("Ball color:");
            if (box == nullptr) return false;
            EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(box)));
            EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(box)), GTK_WINDOW(kit.window()));
            std::vector<std::string> labels;
            collect_labels(box, labels);
            EXPECT_NE(std::find(labels.begin(), labels.end(), "Enter the color as #rrggbb, for example #202020."),
                      labels.end());
            gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
            return true;
        },
        [&] {
            if (window_titled("Ball color:") != nullptr) return false;
            // Read only after the box has gone: the focus must be back on the ball colour's text
            // box.
            focus_back = focus_is_in(kit.window(), kit.widget(kBallBox));
            // Now the number: a good colour, a size above its bound, Enter from a check box.
            gtk_entry_set_text(GTK_ENTRY(kit.widget(kBallBox)), "#102030");
            gtk_entry_set_text(GTK_ENTRY(kit.widget(kSizeBox)), "101");
            gtk_widget_grab_focus(kit.widget(kGrooves));
            // Keypad Enter is sent with the focus on a check box.
            later([&] { press(kit.window(), GDK_KEY_KP_Enter); });
            return true;
        },
        [&] {
            GtkWidget* box = window_titled("Size, % (50 to 100):");
            if (box == nullptr) return false;
            std::vector<std::string> labels;
            collect_labels(box, labels);
            EXPECT_NE(std::find(labels.begin(), labels.end(), "Enter a whole number from 50 to 100."), labels.end());
            gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
            return true;
        },
        [&] {
            if (window_titled("Size, % (50 to 100):") != nullptr) return false;
            // After the size message, the focus goes to the size box.
            EXPECT_TRUE(focus_is_in(kit.window(), kit.widget(kSizeBox)));
            press(kit.window(), GDK_KEY_Escape);
            return true;
        },
    });
    auto shown = show_settings_dialog(builtin_request(), kit);
    ASSERT_TRUE(shown) << shown.error();
    EXPECT_FALSE(shown->has_value()) << "the dialog stayed open until Esc";
    EXPECT_TRUE(focus_back) << "the ball colour's text box has the focus after the message";
}

// A table with one option of each kind, used by the Tab order and drop-down tests.
const std::array<OptionSpec, 5> kMixedOptions = {{
    {BooleanOption{false}, "flag", "Flag"},
    {ColorOption{{1, 2, 3}}, "ink", "Ink"},
    {TimeFormatOption{HourFormat::Auto}, "clockformat", "Clock format"},
    {ChoiceOption{"dark", {{"dark", "Dark"}, {"light", "Light"}}}, "theme", "Theme"},
    {NumberOption{3, 1, 9}, "digits", "Digits"},
}};

TEST(GtkDialogTest, TabFollowsTheOrderMadeAndEnterOnADropDownAccepts) {
    GtkDialogKit kit;
    // Focusable controls in the order made: flag, ink box, Choose..., Default, two lists,
    // digits box, OK, Cancel.
    const std::vector<ControlId> order = {1, 3, 4, 5, 7, 9, 11, 14, 15};
    std::vector<ControlId> forward, backward;
    // Returns the id whose widget holds the focus, found by walking ids from 1 until the kit has
    // no widget; 0 when none holds it.
    auto focused = [&]() -> ControlId {
        for (ControlId id = 1; kit.widget(id) != nullptr; ++id) {
            if (focus_is_in(kit.window(), kit.widget(id))) return id;
        }
        return 0;
    };
    UserScript script({
        shown_and_drawn([&] { return kit.window(); }),
        [&] {
            forward.push_back(focused());
            // One Tab for each focusable control: the last Tab leaves Cancel and wraps round to
            // the first control.
            for (std::size_t i = 0; i < order.size(); ++i) {
                press(kit.window(), GDK_KEY_Tab);
                forward.push_back(focused());
            }
            for (int i = 0; i < 3; ++i) {
                // Shift+Tab arrives as ISO_Left_Tab with Shift held. Three steps back from control
                // 1 reach 15, then 14, then 11.
                press(kit.window(), GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
                backward.push_back(focused());
            }
            // Picks index 2 of the clock format list; the expected map gives it as Hours24.
            gtk_combo_box_set_active(GTK_COMBO_BOX(kit.widget(7)), 2);
            gtk_widget_grab_focus(kit.widget(9));
            // Enter with a drop-down list focused still counts as OK, because the window's handler
            // sees the key first.
            press(kit.window(), GDK_KEY_Return);
            return true;
        },
    });
    auto shown = show_settings_dialog(DialogRequest{"Mixed", "1", "", kMixedOptions, {}}, kit);
    ASSERT_TRUE(shown) << shown.error();
    EXPECT_EQ(forward.front(), 1u) << "the check box has the focus first";
    EXPECT_EQ(std::vector<ControlId>(forward.begin() + 1, forward.end()),
              (std::vector<ControlId>{3, 4, 5, 7, 9, 11, 14, 15, 1}));
    EXPECT_EQ(backward, (std::vector<ControlId>{15, 14, 11}));
    ASSERT_TRUE(shown->has_value()) << "Enter on a drop-down list is OK";
    SettingsMap expected;
    expected.insert("flag", SettingValue::boolean(false));
    expected.insert("clockformat", SettingValue::time_format(HourFormat::Hours24));
    expected.insert("theme", SettingValue::choice("dark"));
    expected.insert("digits", SettingValue::number(3));
    EXPECT_EQ(shown->value(), expected);
}

TEST(GtkDialogTest, TheCloseBoxGivesNothing) {
    GtkDialogKit kit;
    UserScript script({
        shown_and_drawn([&] { return kit.window(); }),
        [&] {
            // A change made before closing must not be returned.
            gtk_entry_set_text(GTK_ENTRY(kit.widget(kSizeBox)), "60");
            // gtk_window_close raises the same delete-event as the close box.
            gtk_window_close(GTK_WINDOW(kit.window()));
            return true;
        },
    });
    auto shown = show_settings_dialog(builtin_request(), kit);
    ASSERT_TRUE(shown) << shown.error();
    EXPECT_FALSE(shown->has_value());
}

// The custom colours GTK's colour chooser shows, from its settings (the process's own).
std::vector<Rgb> chooser_custom_colors() {
    std::vector<Rgb> colors;
    // Opens the process's in-memory store, the same one the kit's chooser reads and writes.
    GSettings* settings = g_settings_new("org.gtk.Settings.ColorChooser");
    GVariant* custom = g_settings_get_value(settings, "custom-colors");
    GVariantIter iter;
    g_variant_iter_init(&iter, custom);
    GdkRGBA rgba{};
    while (g_variant_iter_next(&iter, "(dddd)", &rgba.red, &rgba.green, &rgba.blue, &rgba.alpha)) {
        colors.push_back(rgb_of(rgba));
    }
    g_variant_unref(custom);
    g_object_unref(settings);
    return colors;
}

TEST(GtkDialogTest, TheColourChooserStartsOnTheColourChosenLast) {
    GtkDialogKit kit;
    std::vector<Rgb> starts;
    // Records the colour each chooser opens on.
    auto start_of = [&](GtkWidget* chooser) {
        GdkRGBA rgba;
        gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(chooser), &rgba);
        starts.push_back(rgb_of(rgba));
    };
    UserScript script({
        shown_and_drawn([&] { return kit.window(); }),
        [&] {
            later([&] { gtk_button_clicked(GTK_BUTTON(kit.widget(kBallChoose))); });
            return true;
        },
        [&] {
            GtkWidget* chooser = color_chooser();
            if (chooser == nullptr) return false;
            EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(chooser)), GTK_WINDOW(kit.window()));
            start_of(chooser);
            // The bytes 0x33, 0x66 and 0x99 as fractions; rgb_of rounds them back to the same
            // bytes.
            const GdkRGBA chosen{0x33 / 255.0, 0x66 / 255.0, 0x99 / 255.0, 1.0};
            gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(chooser), &chosen);
            gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_OK);
            return true;
        },
        [&] {
            if (color_chooser() != nullptr) return false;
            EXPECT_STREQ(entry_text(kit, kBallBox), "#336699");
            later([&] { gtk_button_clicked(GTK_BUTTON(kit.widget(kBackgroundChoose))); });
            return true;
        },
        [&] {
            GtkWidget* chooser = color_chooser();
            if (chooser == nullptr) return false;
            start_of(chooser);
            // The colour made in the first chooser is among this dialog's custom colours.
            EXPECT_EQ(chooser_custom_colors(), (std::vector<Rgb>{Rgb{0x33, 0x66, 0x99}}));
            gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
            return true;
        },
        [&] {
            if (color_chooser() != nullptr) return false;
            EXPECT_STREQ(entry_text(kit, kBackgroundBox), "#000000") << "a cancelled chooser changes nothing";
            // The Default button puts the ball colour back without opening a chooser.
            gtk_button_clicked(GTK_BUTTON(kit.widget(kBallDefault)));
            EXPECT_STREQ(entry_text(kit, kBallBox), "#c0c0c0");
            press(kit.window(), GDK_KEY_Escape);
            return true;
        },
    });
    auto shown = show_settings_dialog(builtin_request(), kit);
    ASSERT_TRUE(shown) << shown.error();
    EXPECT_FALSE(shown->has_value());
    // The first chooser opens on black; the second opens on the colour accepted in the first,
    // although it is for a different field.
    EXPECT_EQ(starts, (std::vector<Rgb>{Rgb{0, 0, 0}, Rgb{0x33, 0x66, 0x99}}));

    // Nothing went to the desktop's settings.
    EXPECT_FALSE(std::filesystem::exists(testing::desktop_settings_file()));
}

std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The user's own custom colours stay in the desktop's settings, untouched while the picker is
// open (a program killed then loses nothing) and after it; the picker shows the dialog's.
TEST(GtkDialogTest, TheColourPickerNeverWritesTheDesktopSettings) {
    const std::filesystem::path desktop = testing::desktop_settings_file();
    std::filesystem::create_directories(desktop.parent_path());
    // The user's own custom colours and selected colour, in the GSettings keyfile format.
    const std::string users =
        "[org/gtk/settings/color-chooser]\n"
        "custom-colors=[(0.25, 0.5, 0.75, 1.0), (1.0, 0.0, 0.0, 1.0)]\n"
        "selected-color=(true, 0.25, 0.5, 0.75, 1.0)\n";
    std::ofstream(desktop, std::ios::binary) << users;
    // Removes the file however the test ends.
    struct RemoveAtEnd {
        std::filesystem::path path;
        ~RemoveAtEnd() { std::filesystem::remove(path); }
    } remove_at_end{desktop};

    GtkDialogKit kit;
    std::vector<std::vector<Rgb>> shown_custom;
    // Each pick is three steps: click the Choose button from idle; check the file and answer the
    // chooser, with OK and the colour or with Cancel when there is none; then wait until the
    // chooser has closed.
    auto pick = [&](ControlId choose, std::optional<GdkRGBA> colour) {
        return std::vector<UserScript::Step>{
            [&, choose] {
                later([&, choose] { gtk_button_clicked(GTK_BUTTON(kit.widget(choose))); });
                return true;
            },
            [&, colour] {
                GtkWidget* chooser = color_chooser();
                if (chooser == nullptr) return false;
                // The file is read while the chooser is open, so any write made during that time
                // would show here.
                EXPECT_EQ(file_bytes(desktop), users) << "while the picker is open";
                shown_custom.push_back(chooser_custom_colors());
                if (colour) gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(chooser), &*colour);
                gtk_dialog_response(GTK_DIALOG(chooser), colour ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL);
                return true;
            },
            [] { return color_chooser() == nullptr; },
        };
    };
    std::vector<UserScript::Step> steps{shown_and_drawn([&] { return kit.window(); })};
    for (auto& step : pick(kBallChoose, GdkRGBA{0x33 / 255.0, 0x66 / 255.0, 0x99 / 255.0, 1.0})) steps.push_back(step);
    for (auto& step : pick(kBackgroundChoose, GdkRGBA{0x11 / 255.0, 0x22 / 255.0, 0x33 / 255.0, 1.0}))
        steps.push_back(step);
    // The third pick cancels; it is there only to record the custom colours the chooser shows.
    for (auto& step : pick(kBallChoose, std::nullopt)) steps.push_back(step);
    steps.push_back([&] {
        press(kit.window(), GDK_KEY_Return);
        return true;
    });
    UserScript script(std::move(steps));
    auto shown = show_settings_dialog(builtin_request(), kit);
    ASSERT_TRUE(shown) << shown.error();
    ASSERT_TRUE(shown->has_value());
    EXPECT_EQ((*shown)->color("ballcolor"), (Rgb{0x33, 0x66, 0x99}));
    EXPECT_EQ((*shown)->color("backgroundcolor"), (Rgb{0x11, 0x22, 0x33}));
    // Each picker shows the custom colours made before it in this dialog, newest first, and
    // none of the user's.
    EXPECT_EQ(shown_custom, (std::vector<std::vector<Rgb>>{
                                {},
                                {Rgb{0x33, 0x66, 0x99}},
                                {Rgb{0x11, 0x22, 0x33}, Rgb{0x33, 0x66, 0x99}},
                            }));
    // The file is unchanged after the dialog has ended, too.
    EXPECT_EQ(file_bytes(desktop), users);
}

// GTK starts once in a process, and a test that needs it fresh runs in a process of its own:
// its death tests re-run this program for that test alone, in this program's session (a
// fork would carry this process's GTK along).
void run_death_tests_in_fresh_processes() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

// In a process of its own: ends it with the code, the line on stderr.
[[noreturn]] void end_process(int code, const std::string& line) {
    // Flushed before _Exit, which skips stdio cleanup, so that the death test sees the line.
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    std::_Exit(code);
}

// When GSettings was opened on the desktop's store before the kit could keep it in memory,
// the chooser would write there: the picker is refused instead (and with it the dialog).
TEST(GtkDialogTest, WithTheDesktopSettingsAlreadyOpenThePickerIsRefused) {
    run_death_tests_in_fresh_processes();
    auto refused = [] {
        // The exit codes tell the cases apart: 3 means GTK had already started, 2 that it could
        // not start, 1 that the picker was made, and 0 that it was refused, with the refusal text.
        if (gdk_display_get_default() != nullptr) end_process(3, "GTK had started before the test");
        // Opened before initialize sets the memory backend, so this GSettings gets its backend
        // from the environment as it stands.
        GSettings* desktop = g_settings_new("org.gtk.Settings.ColorChooser");
        GtkDialogKit kit;
        if (auto ready = kit.initialize(); !ready) end_process(2, ready.error());
        auto picker = kit.prepare_color_picker();
        // Released only after the check, so the early store stays in use throughout it.
        g_object_unref(desktop);
        end_process(picker ? 1 : 0, picker ? "made" : picker.error());
    };
    // EXPECT_EXIT matches the regex against what the child wrote to stderr.
    EXPECT_EXIT(refused(), ::testing::ExitedWithCode(0),
                "Cannot make the color picker: its settings would go to the desktop's settings, as GSettings was "
                "opened before the dialog\\.");
    EXPECT_FALSE(std::filesystem::exists(testing::desktop_settings_file()));
}

// A Wayland compositor's socket that takes each connection and hangs up at once, counting
// them: a client that tries Wayland connects here, finds no compositor and may fall back.
class WaylandSocket {
public:
    explicit WaylandSocket(const std::filesystem::path& path) {
        // Close-on-exec, so child processes do not inherit the socket.
        listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string name = path.string();
        // Any failure leaves the server thread unstarted, and listening() then reports false.
        if (listener_ < 0 || name.size() >= sizeof(address.sun_path) || pipe2(stop_, O_CLOEXEC) != 0) return;
        // No terminator is copied; the zeroed address supplies it, and the length check left room
        // for one.
        name.copy(address.sun_path, name.size());
        if (bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(listener_, 8) != 0) {
            return;
        }
        server_ = std::thread([this] { serve(); });
    }
    ~WaylandSocket() {
        if (server_.joinable()) {
            const char stop = 0;
            // A byte on the stop pipe wakes poll. The thread is joined only if that byte was
            // written.
            if (write(stop_[1], &stop, 1) == 1) server_.join();
        }
        for (int fd : {listener_, stop_[0], stop_[1]}) {
            if (fd >= 0) close(fd);
        }
    }
    WaylandSocket(const WaylandSocket&) = delete;
    WaylandSocket& operator=(const WaylandSocket&) = delete;

    bool listening() const { return server_.joinable(); }
    int connections() const { return connections_.load(); }

private:
    void serve() {
        for (;;) {
            pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            // Blocks until a connection or the stop byte arrives; an error or the stop byte ends
            // the thread.
            if (poll(fds, 2, -1) < 0 || fds[1].revents != 0) return;
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                // Each connection is counted and closed at once, so the client finds no
                // compositor.
                ++connections_;
                close(client);
            }
        }
    }

    int listener_ = -1;
    int stop_[2] = {-1, -1};
    std::atomic<int> connections_{0};
    std::thread server_;
};

// What starts GTK in the program: the settings dialog, and the start a message box makes.
struct GtkStart {
    const char* name;
    // Starts GTK and gives the display of what it opened, or an error text.
    Result<GdkDisplay*> (*open)();
};

// Shows the dialog, notes the display its window is on, and cancels with Esc.
Result<GdkDisplay*> open_the_settings_dialog() {
    GtkDialogKit kit;
    GdkDisplay* display = nullptr;
    UserScript script({
        shown_and_drawn([&] { return kit.window(); }),
        [&] {
            display = gtk_widget_get_display(kit.window());
            press(kit.window(), GDK_KEY_Escape);
            return true;
        },
    });
    auto shown = show_settings_dialog(builtin_request(), kit);
    if (!shown) return fail(shown.error());
    // No display means the script never reached its second step.
    if (display == nullptr) return fail("the dialog never showed");
    return display;
}

// Starts GTK with start_gtk and then takes the default display, as a message box does.
Result<GdkDisplay*> start_as_a_message_box_does() {
    if (auto started = start_gtk(); !started) return fail(started.error());
    return gdk_display_get_default();
}

void PrintTo(const GtkStart& start, std::ostream* out) { *out << start.name; }

class GtkOnX11Test : public ::testing::TestWithParam<GtkStart> {};

// In a Wayland session (WAYLAND_DISPLAY set, GDK_BACKEND not), GTK runs on X11 like the clock,
// so that the desktop's look reaches it through XSETTINGS: it never even connects to Wayland.
TEST_P(GtkOnX11Test, InAWaylandSessionGtkRunsOnX11) {
    run_death_tests_in_fresh_processes();
    auto opened = [] {
        // Runs in a child process of its own, so GTK must not have started yet.
        if (gdk_display_get_default() != nullptr) end_process(3, "GTK had started before the test");
        std::string runtime = ::testing::TempDir() + "quarvelin_wayland_XXXXXX";
        if (mkdtemp(runtime.data()) == nullptr) end_process(4, "no runtime folder");
        std::string outcome;
        {
            WaylandSocket wayland(std::filesystem::path(runtime) / "wayland-1");
            // A Wayland session as GDK sees it: a runtime folder holding a live socket,
            // WAYLAND_DISPLAY naming that socket, and no GDK_BACKEND.
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            setenv("WAYLAND_DISPLAY", "wayland-1", 1);
            unsetenv("GDK_BACKEND");
            if (!wayland.listening()) {
                outcome = "no Wayland socket";
            } else if (const Result<GdkDisplay*> display = GetParam().open(); !display) {
                outcome = display.error();
            } else {
                // The outcome names the display's type and the number of connections the socket
                // took; the expected line is an X11 display with 0 connections.
                outcome = fmt::format("{} display, {} Wayland connections",
                                      testing::is_x11_display(*display) ? "X11" : G_OBJECT_TYPE_NAME(*display),
                                      wayland.connections());
            }
        }
        // The socket has already been stopped and closed at the end of the block above, before its
        // folder is removed.
        std::error_code ignored;
        std::filesystem::remove_all(runtime, ignored);
        // The exit code is always 0; the stderr regex decides whether the test passes.
        end_process(0, outcome);
    };
    EXPECT_EXIT(opened(), ::testing::ExitedWithCode(0), "^X11 display, 0 Wayland connections\n$");
}

// The cases take their names from the parameter: TheSettingsDialog and TheMessageBoxStart.
INSTANTIATE_TEST_SUITE_P(, GtkOnX11Test,
                         ::testing::Values(GtkStart{"TheSettingsDialog", &open_the_settings_dialog},
                                           GtkStart{"TheMessageBoxStart", &start_as_a_message_box_does}),
                         [](const ::testing::TestParamInfo<GtkStart>& info) { return std::string(info.param.name); });

TEST(GtkDialogTest, EverythingScalesWithTheScreensResolution) {
    GtkDialogKit kit;
    ASSERT_TRUE(kit.initialize());
    // gtk-xft-dpi is dots per inch times 1024, so this sets 144 DPI, a scale of 1.5.
    g_object_set(gtk_settings_get_default(), "gtk-xft-dpi", 144 * 1024, nullptr);
    UserScript script({
        shown_and_drawn([&] { return kit.window(); }),
        [&] {
            EXPECT_DOUBLE_EQ(kit.scale(), 1.5);
            int width = 0, height = 0;
            gtk_window_get_size(GTK_WINDOW(kit.window()), &width, &height);
            EXPECT_EQ(width, 570);
            EXPECT_EQ(height, 446);  // 297 * 1.5, rounded
            gdk_display_sync(gtk_widget_get_display(kit.window()));
            if (GdkPixbuf* shot =
                    gdk_pixbuf_get_from_window(gtk_widget_get_window(kit.window()), 0, 0, width, height)) {
                const std::string path =
                    std::string(QUARVELIN_BINARY_DIR) + "/windows/gtk_dialog/settings_dialog_144dpi.png";
                gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr);
                g_object_unref(shot);
            }
            const std::vector<std::pair<ControlId, GdkRectangle>> expected = {
                {kSeconds, {36, 36, 498, 26}},   // 17 * 1.5 = 25.5 -> 26
                {kBallBox, {36, 137, 150, 35}},  // 91 * 1.5 = 136.5 -> 137, 23 * 1.5 = 34.5 -> 35
                {kBallChoose, {197, 137, 113, 35}},
                {kOk, {299, 365, 113, 35}},
            };
            for (const auto& [id, rect] : expected) {
                GtkAllocation allocation;
                gtk_widget_get_allocation(kit.widget(id), &allocation);
                EXPECT_EQ(allocation.x, rect.x) << id;
                EXPECT_EQ(allocation.y, rect.y) << id;
                EXPECT_EQ(allocation.width, rect.width) << id;
                EXPECT_EQ(allocation.height, rect.height) << id;
            }
            PangoFontDescription* font = nullptr;
            GtkStyleContext* style = gtk_widget_get_style_context(kit.widget(kBallBox));
            gtk_style_context_get(style, gtk_style_context_get_state(style), "font", &font, nullptr);
            // GTK gives the size in points at the screen's resolution: 12 px at 96 DPI is 18 px here.
            const double points = static_cast<double>(pango_font_description_get_size(font)) / PANGO_SCALE;
            EXPECT_FALSE(pango_font_description_get_size_is_absolute(font));
            // A point is 1/72 inch, so points * 144 / 72 gives pixels: 9 pt gives 18 px.
            EXPECT_DOUBLE_EQ(points * 144.0 / 72.0, 18.0);
            EXPECT_STREQ(pango_font_description_get_family(font), "sans-serif");
            pango_font_description_free(font);
            press(kit.window(), GDK_KEY_Escape);
            return true;
        },
    });
    auto shown = show_settings_dialog(builtin_request(), kit);
    // -1 removes the override, so later tests no longer run at 144 DPI.
    g_object_set(gtk_settings_get_default(), "gtk-xft-dpi", -1, nullptr);
    ASSERT_TRUE(shown) << shown.error();
}

TEST(GtkDialogTest, AnEmptyTableShowsItsLineAndGivesAnEmptyMap) {
    GtkDialogKit kit;
    UserScript script({
        shown_and_drawn([&] { return kit.window(); }),
        [&] {
            // With no options, the first control is the line that says so.
            EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(kit.widget(1))), "This clock has no settings.");
            int width = 0, height = 0;
            gtk_window_get_size(GTK_WINDOW(kit.window()), &width, &height);
            EXPECT_EQ(height, 124);
            // The focus starts on OK, which is id 4 in this dialog.
            EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(kit.window())), kit.widget(4)) << "OK";
            press(kit.window(), GDK_KEY_Return);
            return true;
        },
    });
    auto shown = show_settings_dialog(DialogRequest{"Plain", "1", "", {}, {}}, kit);
    ASSERT_TRUE(shown) << shown.error();
    ASSERT_TRUE(shown->has_value());
    EXPECT_TRUE(shown->value().empty());
}

}  // namespace
}  // namespace quarvelin
