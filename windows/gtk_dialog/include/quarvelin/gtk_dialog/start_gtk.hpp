// Where this program starts GTK: the settings dialog and any message box call start_gtk()
// in place of gtk_init_check, so that GTK always starts the same way:
//
//   if (!start_gtk()) return;   // no display: nothing can be shown
//   GtkWidget* box = gtk_message_dialog_new(...);
//
// GTK runs on X11, as the clock does, whatever the session (GDK's Wayland backend is never
// tried): on X11 GTK takes the desktop's theme, fonts, cursor size and font resolution from
// XSETTINGS, while on Wayland it would read them through GSettings, which this process keeps
// in memory (GSETTINGS_BACKEND=memory, set here before GTK starts, so that GTK's colour
// chooser never writes the desktop's settings) and so would miss them.
//
// Main thread only. Once GTK runs, later calls return at once; after a failure (no display)
// a later call tries again.
#pragma once

#include "quarvelin/support/result.hpp"

namespace quarvelin {

// GTK started on the X11 display DISPLAY names, or an error text when it cannot start.
Result<void> start_gtk();

}  // namespace quarvelin
