/*
 * Runs the shared settings dialog on a new GTK kit; the kit's destructor removes any window still
 * left.
 */
#include "quarvelin/gtk_dialog/show_settings_dialog.hpp"

#include "quarvelin/gtk_dialog/gtk_dialog_kit.hpp"

namespace quarvelin {

Result<std::optional<SettingsMap>> show_settings_dialog(const DialogRequest& request) {
    GtkDialogKit kit;
    return show_settings_dialog(request, kit);
}

}  // namespace quarvelin
