#include "quarvelin/gtk_dialog/start_gtk.hpp"

#include <fmt/format.h>
#include <gtk/gtk.h>

#include <cstdlib>

namespace quarvelin {

Result<void> start_gtk() {
    static const bool chosen = [] {
        // GTK's colour chooser saves its custom colours and its selected colour in GSettings
        // whenever they change. This process keeps GSettings in memory, set before GTK or
        // anything else opens the desktop's settings, so that the picker never writes them.
        g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
        // X11 alone: on X11 the desktop's look comes through XSETTINGS, not GSettings.
        gdk_set_allowed_backends("x11");
        return true;
    }();
    static_cast<void>(chosen);
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = std::getenv("DISPLAY");
        return fail(fmt::format("Cannot open the display {}: GTK cannot be initialised.",
                                display != nullptr ? display : "(DISPLAY is not set)"));
    }
    return {};
}

}  // namespace quarvelin
