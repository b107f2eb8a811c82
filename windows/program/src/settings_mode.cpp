/*
 * Builds the settings a face runs with and drives the settings dialog. assemble_settings hands
 * SettingsMap::merge the stored map first and the map parsed from the arguments second, fills the
 * defaults of FACE_OPTIONS, and then resolves the automatic time format through the system_format
 * callback. run_settings_mode loads the current settings, shows the dialog, and saves only a value
 * the dialog returned. Failures are logged, and a failed save is also shown in a message box.
 */
#include "quarvelin/program/settings_mode.hpp"

#include <fmt/format.h>

#include "quarvelin/builtin_face/builtin_face.hpp"
#include "quarvelin/builtin_face/face_options.hpp"
#include "quarvelin/settings/args.hpp"
#include "quarvelin/support/log.hpp"

namespace quarvelin {

namespace {
constexpr const char* kTarget = "quarvelin_windows";
}  // namespace

SettingsMap assemble_settings(SettingsMap stored, std::span<const std::string> arguments,
                              const std::function<HourFormat()>& system_format) {
    SettingsMap overrides = settings_from_args(arguments, FACE_OPTIONS);
    SettingsMap merged = SettingsMap::merge(std::move(stored), std::move(overrides));
    // The defaults are filled before the automatic time format is resolved, so the resolution
    // works on the complete map.
    return SettingsMap::resolve_auto_time_format(SettingsMap::with_defaults(std::move(merged), FACE_OPTIONS),
                                                 system_format);
}

void run_settings_mode(const SettingsModeOperations& operations) {
    const SettingsMap current = operations.load();
    auto chosen = operations.show_dialog(current);
    if (!chosen) {
        QV_ERROR(kTarget, "Cannot show settings dialog: {}", chosen.error());
        return;
    }
    // An empty optional means the dialog closed without a result; nothing is saved and no error is
    // reported.
    if (!chosen->has_value()) return;
    // A save is attempted only after the dialog both opened and returned settings.
    if (auto saved = operations.save(**chosen); !saved) {
        QV_ERROR(kTarget, "Cannot save settings: {}", saved.error());
        operations.show_error_box(fmt::format("{} Settings", kBuiltinFaceName),
                                  fmt::format("The settings were not saved: {}", saved.error()));
    }
}

}  // namespace quarvelin
