// The settings dialog shown with GTK: what the program's settings mode calls.
//
//   auto shown = show_settings_dialog(DialogRequest{"Vembo", "2.15.0-1", notice, FACE_OPTIONS,
//                                                   load_settings("Vembo", FACE_OPTIONS)});
//   if (!shown)                 -> log "Cannot show settings dialog: {}" with shown.error()
//   else if (shown.value())     -> save_settings("Vembo", FACE_OPTIONS, *shown.value())
//   else                        -> cancelled or closed: store nothing
//
// Needs a display (GTK is initialised on first use; without one the result is an error).
// Modal: returns when the user ends the dialog. Main thread only.
#pragma once

#include <optional>

#include "quarvelin/settings/settings_map.hpp"
#include "quarvelin/settings_dialog/settings_dialog.hpp"
#include "quarvelin/support/result.hpp"

namespace quarvelin {

// The new settings after OK, nothing after Cancel, Esc or the close box, or an error text
// when the dialog cannot be shown.
Result<std::optional<SettingsMap>> show_settings_dialog(const DialogRequest& request);

}  // namespace quarvelin
