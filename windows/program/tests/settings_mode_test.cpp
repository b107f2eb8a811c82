/*
 * Tests the settings mode of the program through fakes. assemble_settings layers command-line
 * overrides over stored values over defaults. run_settings_mode calls the load, show_dialog, save
 * and show_error_box operations in turn, and the fakes record each call as a line in Calls so its
 * order can be compared. The dialog's result decides whether save runs at all, and a failed show
 * or save is written to the error log.
 */
#include "quarvelin/program/settings_mode.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarvelin/testing/log_capture.hpp"

namespace quarvelin {
namespace {

// The log target under which run_settings_mode reports its errors, used to filter captured
// messages.
constexpr const char* kTarget = "quarvelin_windows";

TEST(AssembleSettings, OverridesOverStoredOverDefaults) {
    SettingsMap stored;
    stored.insert("size", SettingValue::number(70));
    stored.insert("seconds", SettingValue::boolean(false));
    const std::vector<std::string> arguments = {"/s", "--size", "60", "--ballcolor", "#ff0000"};
    // size is stored as 70 and overridden to 60 by the arguments, while seconds keeps its stored
    // false. grooves and backgroundcolor come from the defaults, which gives five entries in all.
    // The "/s" switch adds nothing.
    const SettingsMap settings = assemble_settings(stored, arguments, [] { return HourFormat::Hours24; });
    EXPECT_EQ(settings.size(), 5u);
    EXPECT_EQ(settings.number("size"), 60);
    EXPECT_EQ(settings.boolean("seconds"), false);
    EXPECT_EQ(settings.color("ballcolor"), (Rgb{255, 0, 0}));
    EXPECT_EQ(settings.boolean("grooves"), true);
    EXPECT_EQ(settings.color("backgroundcolor"), (Rgb{0, 0, 0}));
}

// An empty optional for dialog means the user cancelled, and a default saved means the save
// succeeds.
struct Calls {
    std::vector<std::string> log;
    Result<std::optional<SettingsMap>> dialog = std::optional<SettingsMap>();
    Result<void> saved;
};

// The lambdas hold calls by reference, so calls must outlive the returned operations.
SettingsModeOperations operations(Calls& calls) {
    SettingsModeOperations ops;
    ops.load = [&calls] {
        calls.log.push_back("load");
        SettingsMap map;
        map.insert("size", SettingValue::number(70));
        return map;
    };
    ops.show_dialog = [&calls](const SettingsMap& current) {
        // -1 is logged when the map has no size, so a missing value shows up in the log.
        calls.log.push_back("dialog size " + std::to_string(current.number("size").value_or(-1)));
        return calls.dialog;
    };
    ops.save = [&calls](const SettingsMap& settings) {
        calls.log.push_back("save size " + std::to_string(settings.number("size").value_or(-1)));
        return calls.saved;
    };
    ops.show_error_box = [&calls](const std::string& caption, const std::string& text) {
        calls.log.push_back("box " + caption + ": " + text);
    };
    return ops;
}

TEST(SettingsMode, StoresWhatTheDialogReturns) {
    Calls calls;
    SettingsMap chosen;
    chosen.insert("size", SettingValue::number(55));
    calls.dialog = std::optional<SettingsMap>(chosen);
    run_settings_mode(operations(calls));
    EXPECT_EQ(calls.log, (std::vector<std::string>{"load", "dialog size 70", "save size 55"}));
}

TEST(SettingsMode, CancelStoresNothing) {
    Calls calls;
    run_settings_mode(operations(calls));
    EXPECT_EQ(calls.log, (std::vector<std::string>{"load", "dialog size 70"}));
}

TEST(SettingsMode, DialogThatCannotBeShownIsLogged) {
    testing::LogCapture capture("error");
    Calls calls;
    calls.dialog = fail("no display");
    run_settings_mode(operations(calls));
    EXPECT_EQ(calls.log, (std::vector<std::string>{"load", "dialog size 70"}));
    EXPECT_EQ(capture.messages(log::Level::Error, kTarget),
              (std::vector<std::string>{"Cannot show settings dialog: no display"}));
}

// A save that fails is not only logged: the user is told in a message box, since the
// dialog has already closed as if all went well.
TEST(SettingsMode, FailedSaveIsLoggedAndShownInAnErrorBox) {
    testing::LogCapture capture("error");
    Calls calls;
    // An empty map is still a result, so save runs and fails.
    calls.dialog = std::optional<SettingsMap>(SettingsMap{});
    calls.saved = fail("Access is denied. (os error 5)");
    run_settings_mode(operations(calls));
    EXPECT_EQ(capture.messages(log::Level::Error, kTarget),
              (std::vector<std::string>{"Cannot save settings: Access is denied. (os error 5)"}));
    // The four expected entries are load, dialog, save and, last, the error box.
    ASSERT_EQ(calls.log.size(), 4u);
    EXPECT_EQ(calls.log[3], "box Vembo Settings: The settings were not saved: Access is denied. (os error 5)");
}

}  // namespace
}  // namespace quarvelin
