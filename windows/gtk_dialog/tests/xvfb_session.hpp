// Test helper: an Xvfb of the test program's own, started before the first test and ended
// after the last, with the environment GTK needs to run in it quietly and reproducibly:
// DISPLAY, GSETTINGS_BACKEND=memory, NO_AT_BRIDGE=1, GDK_BACKEND=x11 and a private
// XDG_CONFIG_HOME (no user style sheets or settings). GTK itself is not initialised here.
#pragma once

#include <string>

namespace quarvelin::testing {

// The display of the running Xvfb (":N"), or empty before it runs.
const std::string& xvfb_display();

}  // namespace quarvelin::testing
