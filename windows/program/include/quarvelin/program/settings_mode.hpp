// The settings of the program: what the clock modes assemble from the store, the command
// line and the defaults, and the settings mode (the dialog, then the store).
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>

#include "quarvelin/settings/settings_map.hpp"
#include "quarvelin/support/result.hpp"

namespace quarvelin {

// The stored values, with the command-line overrides over them, then the built-in face's
// defaults for what is missing, then a clock format that follows the system replaced by the
// system's. `arguments` are all the arguments after the program path.
SettingsMap assemble_settings(SettingsMap stored, std::span<const std::string> arguments,
                              const std::function<HourFormat()>& system_format);

// What the settings mode works with: the store, the dialog and a message box.
struct SettingsModeOperations {
    std::function<SettingsMap()> load;
    // The new settings after OK, nothing after Cancel; an error text when it cannot be shown.
    std::function<Result<std::optional<SettingsMap>>(const SettingsMap& current)> show_dialog;
    // An error text when the settings cannot be written.
    std::function<Result<void>(const SettingsMap& settings)> save;
    // Shows an error message box with a caption and a text, and returns when it is closed.
    std::function<void(const std::string& caption, const std::string& text)> show_error_box;
};

// Loads, shows the dialog and saves what it returns. Failures are logged; a failed save is
// also shown in a message box, so the user does not take the settings for stored.
void run_settings_mode(const SettingsModeOperations& operations);

}  // namespace quarvelin
