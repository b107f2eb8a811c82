// Test helper: an Xvfb of the test program's own, started before the first test and ended
// after the last, with the environment GTK needs to run in it quietly and reproducibly:
// DISPLAY, NO_AT_BRIDGE=1, GDK_BACKEND=x11, a private XDG_CONFIG_HOME (no user style sheets
// or settings) and GSETTINGS_BACKEND=keyfile, so that the desktop settings GSettings would
// write are a file in that folder (desktop_settings_file). GTK itself is not initialised here.
// A test the program re-runs in a process of its own (a death test of the "threadsafe" style)
// works in the session of the program that started it, with the same environment.
#pragma once

#include <filesystem>
#include <string>

namespace quarvelin::testing {

// The display of the running Xvfb (":N"), or empty before it runs.
const std::string& xvfb_display();

// The file that holds this test program's desktop settings (GSettings' keyfile store).
std::filesystem::path desktop_settings_file();

}  // namespace quarvelin::testing
