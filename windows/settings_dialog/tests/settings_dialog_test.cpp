// The settings dialog's layout, values and rules over a kit that records what is made and
// plays the user's part.
#include "quarvelin/settings_dialog/settings_dialog.hpp"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "quarvelin/builtin_face/face_options.hpp"

namespace quarvelin {
namespace {

// The kinds of control the fake can make, so tests can look controls up by kind.
enum class Kind { Label, CheckBox, TextBox, Button, ComboBox };

// One made control as the fake records it; the test's user edits these fields directly to stand
// for typing, ticking and picking.
struct FakeControl {
    FakeControl(Kind kind, std::string_view text, const ControlRect& rect, bool checked = false,
                std::vector<std::string> items = {}, int selected = -1)
        : kind(kind), text(text), rect(rect), checked(checked), items(std::move(items)), selected(selected) {}

    Kind kind;
    std::string text;
    ControlRect rect;
    bool checked;
    std::vector<std::string> items;
    // -1 means no item is selected, the value combo_value treats as no selection.
    int selected;
};

// Records the window and its controls; the test's `user` runs inside run().
class FakeKit final : public DialogKit {
public:
    std::string title;
    int client_width = 0;
    int client_height = 0;
    std::vector<FakeControl> controls;
    // 0 names no control, since ids start at 1.
    ControlId focus = 0;
    bool quit_called = false;
    bool destroyed = false;
    std::vector<std::pair<std::string, std::string>> errors;  // (caption, text)
    std::vector<Rgb> picker_starts;                           // state.current when each picker opened
    std::vector<std::optional<Rgb>> picker_answers;           // what the user picks, in turn
    // add fails once this many controls exist; SIZE_MAX lets every control be made.
    std::size_t fail_after = SIZE_MAX;                        // controls that can be made
    // Plays the user inside run; left empty, run returns without sending any event.
    std::function<void(FakeKit&)> user;

    Result<void> initialize() override { return {}; }
    Result<void> create_window(std::string_view text, int width, int height) override {
        title = text;
        client_width = width;
        client_height = height;
        return {};
    }
    Result<ControlId> add_label(std::string_view text, const ControlRect& rect) override {
        return add(FakeControl(Kind::Label, text, rect));
    }
    Result<ControlId> add_check_box(std::string_view text, bool checked, const ControlRect& rect) override {
        return add(FakeControl(Kind::CheckBox, text, rect, checked));
    }
    Result<ControlId> add_text_box(std::string_view text, const ControlRect& rect) override {
        return add(FakeControl(Kind::TextBox, text, rect));
    }
    Result<ControlId> add_button(std::string_view text, const ControlRect& rect) override {
        return add(FakeControl(Kind::Button, text, rect));
    }
    Result<ControlId> add_combo_box(const std::vector<std::string>& items, std::optional<std::size_t> selected,
                                    const ControlRect& rect) override {
        return add(FakeControl(Kind::ComboBox, "", rect, false, items, selected ? static_cast<int>(*selected) : -1));
    }
    void set_client_size(int width, int height) override {
        client_width = width;
        client_height = height;
    }
    Result<void> prepare_color_picker() override { return {}; }
    // Ids are one more than the index in controls, so id 1 is the first control made; at throws
    // for an id that was never made.
    std::string text(ControlId id) const override { return controls.at(id - 1).text; }
    void set_text(ControlId id, std::string_view text) override { controls.at(id - 1).text = text; }
    bool is_checked(ControlId id) const override { return controls.at(id - 1).checked; }
    int selected_index(ControlId id) const override { return controls.at(id - 1).selected; }
    void set_focus(ControlId id) override { focus = id; }
    // Records where each opening starts, then pops the next answer; an empty queue acts as a
    // cancelled picker. A picked colour is written back into state, so the next opening starts on
    // it.
    std::optional<Rgb> choose_color(ColorPickerState& state) override {
        picker_starts.push_back(state.current);
        if (picker_answers.empty()) return std::nullopt;
        const std::optional<Rgb> answer = picker_answers.front();
        picker_answers.erase(picker_answers.begin());
        if (answer) state.current = *answer;
        return answer;
    }
    void show_error(std::string_view caption, std::string_view text) override {
        errors.emplace_back(caption, text);
        focus = 0;  // the message box has it while it is open
    }
    // The handler is reachable only while run is active, so send may be called only from inside
    // user.
    void run(const std::function<void(const DialogEvent&)>& handler) override {
        handler_ = &handler;
        if (user) user(*this);
        handler_ = nullptr;
    }
    // Only records the call; run ends when user returns, not when quit is called.
    void quit() override { quit_called = true; }
    void destroy() override { destroyed = true; }

    // The user's side.
    void send(DialogEventKind kind, ControlId control = 0) { (*handler_)({kind, control}); }
    // Clicks the nth button with this caption, counting from 0 in the order made, so "Choose...",
    // 1 is the background colour row's button in the built-in table.
    void click(std::string_view button_text, std::size_t nth = 0) {
        send(DialogEventKind::ButtonClick, find(Kind::Button, button_text, nth));
    }
    ControlId find(Kind kind, std::string_view text, std::size_t nth = 0) const {
        for (std::size_t i = 0; i < controls.size(); ++i) {
            // nth counts down past earlier matches, and the match seen when it reaches 0 is
            // returned.
            if (controls[i].kind == kind && controls[i].text == text && nth-- == 0)
                return static_cast<ControlId>(i + 1);
        }
        // An unmatched search fails the test and returns 0, which no control has.
        ADD_FAILURE() << "no control " << text;
        return 0;
    }
    // The n-th control of a kind, in the order made.
    ControlId nth(Kind kind, std::size_t n) const {
        for (std::size_t i = 0; i < controls.size(); ++i) {
            if (controls[i].kind == kind && n-- == 0) return static_cast<ControlId>(i + 1);
        }
        ADD_FAILURE() << "too few controls";
        return 0;
    }
    FakeControl& at(ControlId id) { return controls.at(id - 1); }

private:
    // Refuses once fail_after controls exist, so fail_after = 3 lets exactly three be made; the
    // new id is the new size.
    Result<ControlId> add(FakeControl control) {
        if (controls.size() >= fail_after) return fail("The kit cannot make a control.");
        controls.push_back(std::move(control));
        return static_cast<ControlId>(controls.size());
    }
    const std::function<void(const DialogEvent&)>* handler_ = nullptr;
};

// The built-in option table with a given current map; the tests expect it laid out as two check
// boxes, two colour rows and one number row.
DialogRequest builtin_request(SettingsMap current = {}) {
    return DialogRequest{"Vembo", "2.15.0-1", "A notice line", FACE_OPTIONS, std::move(current)};
}

// A table with no check box or colour row, so a list takes the focus even though the number row
// comes first.
const std::array<OptionSpec, 3> kWordOptions = {{
    {NumberOption{5, 0, 10}, "count", "Count"},
    {TimeFormatOption{HourFormat::Hours24}, "clockformat", "Clock format"},
    {ChoiceOption{"dark", {{"dark", "Dark look"}, {"light", "Light look"}}}, "theme", "Theme"},
}};

TEST(SettingsDialogTest, TheBuiltInTableIsLaidOutRowByRowWithItsDefaults) {
    FakeKit kit;
    // Cancel is sent straight away; only the layout built before run is checked.
    kit.user = [](FakeKit& k) { k.send(DialogEventKind::CancelCommand); };
    ASSERT_TRUE(show_settings_dialog(builtin_request(), kit));

    struct Expected {
        Kind kind;
        std::string text;
        ControlRect rect;
    };
    const std::vector<Expected> expected = {
        {Kind::CheckBox, "Seconds", {24, 24, 332, 17}},
        {Kind::CheckBox, "Grooves", {24, 48, 332, 17}},
        {Kind::Label, "Ball color:", {24, 72, 332, 15}},
        {Kind::TextBox, "#c0c0c0", {24, 91, 100, 23}},
        {Kind::Button, "Choose...", {131, 91, 75, 23}},
        {Kind::Button, "Default", {213, 91, 75, 23}},
        {Kind::Label, "Background color:", {24, 121, 332, 15}},
        {Kind::TextBox, "#000000", {24, 140, 100, 23}},
        {Kind::Button, "Choose...", {131, 140, 75, 23}},
        {Kind::Button, "Default", {213, 140, 75, 23}},
        {Kind::Label, "Size, % (50 to 100):", {24, 170, 332, 15}},
        {Kind::TextBox, "90", {24, 189, 100, 23}},
        {Kind::Label, "Version 2.15.0-1", {24, 243, 168, 15}},
        {Kind::Label, "A notice line", {24, 258, 168, 15}},
        {Kind::Button, "OK", {199, 243, 75, 23}},
        {Kind::Button, "Cancel", {281, 243, 75, 23}},
    };
    ASSERT_EQ(kit.controls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(kit.controls[i].kind, expected[i].kind);
        EXPECT_EQ(kit.controls[i].text, expected[i].text);
        EXPECT_EQ(kit.controls[i].rect, expected[i].rect);
    }
    EXPECT_TRUE(kit.controls[0].checked);
    EXPECT_TRUE(kit.controls[1].checked);
    EXPECT_EQ(kit.title, "Vembo Settings");
    EXPECT_EQ(kit.client_width, 380);
    // 219 after the last row, plus 78.
    EXPECT_EQ(kit.client_height, 297);
    // Id 1 is the first control made.
    EXPECT_EQ(kit.focus, 1u) << "the seconds check box";
    // destroyed is set by the guard on a normal return too.
    EXPECT_TRUE(kit.destroyed);
}

TEST(SettingsDialogTest, AnEmptyTableSaysSoAndGivesAnEmptyMap) {
    FakeKit kit;
    kit.user = [](FakeKit& k) { k.send(DialogEventKind::OkCommand); };
    auto shown = show_settings_dialog(DialogRequest{"Plain", "1", "", {}, {}}, kit);
    ASSERT_TRUE(shown);
    ASSERT_TRUE(shown->has_value());
    EXPECT_TRUE(shown->value().empty());
    // The placeholder, version, notice, OK and Cancel.
    ASSERT_EQ(kit.controls.size(), 5u);
    EXPECT_EQ(kit.controls[0].text, "This clock has no settings.");
    EXPECT_EQ(kit.controls[0].rect, (ControlRect{24, 24, 332, 15}));
    // The footer starts at 46 + 24.
    EXPECT_EQ(kit.controls[1].rect, (ControlRect{24, 70, 168, 15}));
    EXPECT_EQ(kit.controls[3].rect, (ControlRect{199, 70, 75, 23}));
    // 46 + 78.
    EXPECT_EQ(kit.client_height, 124);
    EXPECT_EQ(kit.title, "Plain Settings");
    EXPECT_EQ(kit.focus, kit.find(Kind::Button, "OK"));
}

TEST(SettingsDialogTest, StoredValuesAreShownInTheirOwnForm) {
    SettingsMap current;
    current.insert("seconds", SettingValue::boolean(false));
    current.insert("ballcolor", SettingValue::color({0xab, 0xcd, 0xef}));
    // A number stored under a colour option is ignored, so the default #000000 shows.
    current.insert("backgroundcolor", SettingValue::number(5));  // another kind: the default shows
    // Out of range, yet shown unchanged, since only OK checks the range.
    current.insert("size", SettingValue::number(-7));
    FakeKit kit;
    kit.user = [](FakeKit& k) { k.send(DialogEventKind::CloseRequest); };
    auto shown = show_settings_dialog(builtin_request(current), kit);
    ASSERT_TRUE(shown);
    // Closing the window gives no map.
    EXPECT_FALSE(shown->has_value());
    EXPECT_FALSE(kit.controls[0].checked);
    EXPECT_EQ(kit.at(kit.nth(Kind::TextBox, 0)).text, "#abcdef");
    EXPECT_EQ(kit.at(kit.nth(Kind::TextBox, 1)).text, "#000000");
    EXPECT_EQ(kit.at(kit.nth(Kind::TextBox, 2)).text, "-7");
}

TEST(SettingsDialogTest, OkGivesEveryRowsValueAndLeavesOutDefaultAndEmptyColours) {
    FakeKit kit;
    kit.user = [](FakeKit& k) {
        k.at(1).checked = false;
        // Spaces and upper case still parse to the default, so the option is left out.
        k.at(k.nth(Kind::TextBox, 0)).text = "  #C0C0C0 ";  // the default, written differently
        k.at(k.nth(Kind::TextBox, 1)).text = "";
        // Spaces around the number are accepted.
        k.at(k.nth(Kind::TextBox, 2)).text = " 60 ";
        k.click("OK");
    };
    auto shown = show_settings_dialog(builtin_request(), kit);
    ASSERT_TRUE(shown && shown->has_value());
    SettingsMap expected;
    expected.insert("seconds", SettingValue::boolean(false));
    expected.insert("grooves", SettingValue::boolean(true));
    expected.insert("size", SettingValue::number(60));
    // grooves is present because every check box gives its value, changed or not.
    EXPECT_EQ(shown->value(), expected);
    EXPECT_TRUE(kit.quit_called);
    EXPECT_TRUE(kit.errors.empty());
}

// One bad-input case: the three text boxes' contents, and the caption, message and focus expected
// from the single error shown.
struct InputErrorCase {
    const char* what;
    std::string ball_color;
    std::string background_color;
    std::string size;
    std::string caption;
    std::string message;
    std::size_t focus_box;  // the text box (in order made) that gets the focus back
};

class InputErrorTest : public ::testing::TestWithParam<InputErrorCase> {};

// OK fails, the state is sampled, then Cancel closes the dialog.
TEST_P(InputErrorTest, ShowsTheFirstErrorAndKeepsTheDialogOpen) {
    const InputErrorCase& c = GetParam();
    FakeKit kit;
    ControlId focus_after_error = 0;
    bool quit_after_error = true;
    kit.user = [&](FakeKit& k) {
        k.at(k.nth(Kind::TextBox, 0)).text = c.ball_color;
        k.at(k.nth(Kind::TextBox, 1)).text = c.background_color;
        k.at(k.nth(Kind::TextBox, 2)).text = c.size;
        k.send(DialogEventKind::OkCommand);
        // Sampled right after the error and before Cancel: the fake's show_error clears the focus,
        // so a non-zero value proves it was set back.
        focus_after_error = k.focus;
        quit_after_error = k.quit_called;
        k.send(DialogEventKind::CancelCommand);
    };
    auto shown = show_settings_dialog(builtin_request(), kit);
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->has_value()) << "nothing is kept from the failed OK";
    ASSERT_EQ(kit.errors.size(), 1u);
    EXPECT_EQ(kit.errors[0].first, c.caption);
    EXPECT_EQ(kit.errors[0].second, c.message);
    EXPECT_EQ(focus_after_error, kit.nth(Kind::TextBox, c.focus_box));
    EXPECT_FALSE(quit_after_error);
}

constexpr const char* kColorMessage = "Enter the color as #rrggbb, for example #202020.";
constexpr const char* kNumberMessage = "Enter a whole number from 50 to 100.";

// Each case is named by its what field, which becomes the test name suffix.
INSTANTIATE_TEST_SUITE_P(
    Rows, InputErrorTest,
    ::testing::Values(
        InputErrorCase{"WordForAColour", "red", "#000000", "90", "Ball color:", kColorMessage, 0},
        InputErrorCase{"SecondColourRow", "#c0c0c0", "#12345", "90", "Background color:", kColorMessage, 1},
        InputErrorCase{"ColourWinsOverNumber", "#c0c0c0", "x", "abc", "Background color:", kColorMessage, 1},
        InputErrorCase{"NumberBelow", "", "", "49", "Size, % (50 to 100):", kNumberMessage, 2},
        InputErrorCase{"NumberAbove", "", "", "101", "Size, % (50 to 100):", kNumberMessage, 2},
        InputErrorCase{"NumberEmpty", "", "", "  ", "Size, % (50 to 100):", kNumberMessage, 2},
        InputErrorCase{"NumberWithFraction", "", "", "60.5", "Size, % (50 to 100):", kNumberMessage, 2}),
    [](const auto& info) { return std::string(info.param.what); });

// The number row comes first in the table, yet the colour error is the one shown and the number's
// "0" below its minimum is never reported.
TEST(SettingsDialogTest, ColoursAreExaminedBeforeNumbersWhateverTheTableOrder) {
    const std::array<OptionSpec, 2> table = {{
        {NumberOption{1, 1, 9}, "digits", "Digits"},
        {ColorOption{{0, 0, 0}}, "ink", "Ink"},
    }};
    FakeKit kit;
    kit.user = [](FakeKit& k) {
        k.at(k.nth(Kind::TextBox, 0)).text = "0";
        k.at(k.nth(Kind::TextBox, 1)).text = "ink";
        k.send(DialogEventKind::OkCommand);
        k.send(DialogEventKind::CancelCommand);
    };
    ASSERT_TRUE(show_settings_dialog(DialogRequest{"Face", "1", "", table, {}}, kit));
    ASSERT_EQ(kit.errors.size(), 1u);
    EXPECT_EQ(kit.errors[0], (std::pair<std::string, std::string>{"Ink:", kColorMessage}));
}

// A stored format picks its item; a stored choice with no matching item leaves the list
// unselected.
TEST(SettingsDialogTest, DropDownListsShowTheirItemsAndGiveThePickedValue) {
    SettingsMap current;
    current.insert("clockformat", SettingValue::time_format(HourFormat::Hours12));
    current.insert("theme", SettingValue::choice("sepia"));  // no such item
    FakeKit kit;
    kit.user = [](FakeKit& k) { k.send(DialogEventKind::OkCommand); };
    auto shown = show_settings_dialog(DialogRequest{"Face", "1", "", kWordOptions, current}, kit);
    ASSERT_TRUE(shown && shown->has_value());

    const FakeControl& format = kit.at(kit.nth(Kind::ComboBox, 0));
    EXPECT_EQ(format.items, (std::vector<std::string>{"As in the system", "12-hour", "24-hour"}));
    EXPECT_EQ(format.selected, 1);
    // The number row sits at 24, so this row's label is at 73 and its list at 73 + 19 = 92.
    EXPECT_EQ(format.rect, (ControlRect{24, 92, 160, 23}));
    EXPECT_EQ(kit.at(kit.nth(Kind::Label, 1)).text, "Clock format:");
    const FakeControl& theme = kit.at(kit.nth(Kind::ComboBox, 1));
    EXPECT_EQ(theme.items, (std::vector<std::string>{"Dark look", "Light look"}));
    // Nothing is selected for "sepia".
    EXPECT_EQ(theme.selected, -1);
    EXPECT_EQ(kit.focus, kit.nth(Kind::ComboBox, 0)) << "a drop-down list before the number box";

    SettingsMap expected;
    expected.insert("count", SettingValue::number(5));
    expected.insert("clockformat", SettingValue::time_format(HourFormat::Hours12));
    // No theme entry, since its list has no selection.
    EXPECT_EQ(shown->value(), expected) << "an unpicked list leaves its option out";
}

// Builds without show_settings_dialog so that combo_value can be called directly.
TEST(SettingsDialogTest, ComboValueTakesOnlyAnIndexOfTheRow) {
    FakeKit kit;
    kit.user = [](FakeKit& k) { k.send(DialogEventKind::CancelCommand); };
    SettingsDialog dialog(kit);
    ASSERT_TRUE(dialog.build(DialogRequest{"Face", "1", "", kWordOptions, {}}));
    const SettingsDialog::ComboRow& theme = dialog.combo_rows().at(1);
    // The default, dark, is item 0.
    EXPECT_EQ(kit.at(theme.combo_box).selected, 0) << "the default, dark";
    kit.at(theme.combo_box).selected = 1;
    EXPECT_EQ(dialog.combo_value(theme),
              (std::pair<std::string, SettingValue>{"theme", SettingValue::choice("light")}));
    // -1 is no selection; 2 and 7 are past the two items.
    for (int index : {-1, 2, 7}) {
        kit.at(theme.combo_box).selected = index;
        EXPECT_EQ(dialog.combo_value(theme), std::nullopt) << index;
    }
}

// Each table checks one step of the focus priority, whatever the row order.
TEST(SettingsDialogTest, TheFocusGoesToTheFirstControlByKind) {
    struct Case {
        std::vector<OptionSpec> table;
        Kind kind;
        std::string text;
    };
    const OptionSpec boolean{BooleanOption{true}, "b", "B"};
    const OptionSpec color{ColorOption{{0, 0, 0}}, "c", "C"};
    const OptionSpec number{NumberOption{1, 0, 2}, "n", "N"};
    // A check box beats earlier colour and number rows; a colour Choose button beats an earlier
    // number box; a lone number box gets the focus.
    const std::vector<Case> cases = {
        {{color, number, boolean}, Kind::CheckBox, "B"},
        {{number, color}, Kind::Button, "Choose..."},
        {{number}, Kind::TextBox, "1"},
    };
    for (const Case& c : cases) {
        FakeKit kit;
        kit.user = [](FakeKit& k) { k.send(DialogEventKind::CancelCommand); };
        ASSERT_TRUE(show_settings_dialog(DialogRequest{"Face", "1", "", c.table, {}}, kit));
        EXPECT_EQ(kit.focus, kit.find(c.kind, c.text)) << c.text;
    }
}

// Both colour rows share one picker state, which only a pick changes.
TEST(SettingsDialogTest, ThePickerStartsOnTheColourChosenLastAndDefaultRestores) {
    FakeKit kit;
    kit.picker_answers = {Rgb{0x33, 0x66, 0x99}, std::nullopt};
    kit.user = [](FakeKit& k) {
        k.click("Choose...", 0);  // ball colour: picks #336699
        k.click("Choose...", 1);  // background colour: cancelled
        k.click("Default", 0);
        k.click("Default", 1);
        k.at(k.nth(Kind::TextBox, 1)).text = "#102030";
        k.click("Choose...", 1);  // nothing more to pick: cancelled
        k.click("Cancel");
    };
    auto shown = show_settings_dialog(builtin_request(), kit);
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->has_value());
    // The first opening starts from the reset state, black; the second and third start on the
    // #336699 picked first, since the cancel between them changed nothing.
    EXPECT_EQ(kit.picker_starts, (std::vector<Rgb>{Rgb{0, 0, 0}, Rgb{0x33, 0x66, 0x99}, Rgb{0x33, 0x66, 0x99}}));
    // Default restored the ball colour after it had been set to #336699.
    EXPECT_EQ(kit.at(kit.nth(Kind::TextBox, 0)).text, "#c0c0c0");
    EXPECT_EQ(kit.at(kit.nth(Kind::TextBox, 1)).text, "#102030") << "a cancelled picker changes nothing";
}

// Picking writes #rrggbb into the row, and OK then reports the colour because it differs from the
// default.
TEST(SettingsDialogTest, AChosenColourIsWrittenIntoItsRow) {
    FakeKit kit;
    kit.picker_answers = {Rgb{0xff, 0x80, 0x00}};
    kit.user = [](FakeKit& k) {
        k.click("Choose...", 1);
        k.click("OK");
    };
    auto shown = show_settings_dialog(builtin_request(), kit);
    ASSERT_TRUE(shown && shown->has_value());
    EXPECT_EQ(kit.at(kit.nth(Kind::TextBox, 1)).text, "#ff8000");
    EXPECT_EQ(shown->value().color("backgroundcolor"), (Rgb{0xff, 0x80, 0x00}));
}

// CancelCommand, a click on Cancel and CloseRequest each give no map, even after an edit.
TEST(SettingsDialogTest, EscCancelAndTheCloseBoxGiveNothing) {
    for (int way = 0; way < 3; ++way) {
        FakeKit kit;
        kit.user = [way](FakeKit& k) {
            k.at(k.nth(Kind::TextBox, 2)).text = "70";
            if (way == 0) k.send(DialogEventKind::CancelCommand);
            if (way == 1) k.click("Cancel");
            if (way == 2) k.send(DialogEventKind::CloseRequest);
        };
        auto shown = show_settings_dialog(builtin_request(), kit);
        ASSERT_TRUE(shown);
        EXPECT_FALSE(shown->has_value()) << way;
        EXPECT_TRUE(kit.quit_called) << way;
    }
}

// 0 fails at the first control, 3 partway through the first colour row, and 15 at Cancel, the
// sixteenth control.
TEST(SettingsDialogTest, AControlThatCannotBeMadeEndsTheDialogWithTheKitsError) {
    for (std::size_t made : {0u, 3u, 15u}) {
        FakeKit kit;
        kit.fail_after = made;
        bool ran = false;
        kit.user = [&](FakeKit&) { ran = true; };
        auto shown = show_settings_dialog(builtin_request(), kit);
        ASSERT_FALSE(shown) << made;
        EXPECT_EQ(shown.error(), "The kit cannot make a control.");
        // Build failed, so run is never reached.
        EXPECT_FALSE(ran);
        EXPECT_TRUE(kit.destroyed) << "the controls made so far go";
    }
}

}  // namespace
}  // namespace quarvelin
