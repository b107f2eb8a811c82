#include "xvfb_session.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "quarvelin/testing/xvfb.hpp"

namespace quarvelin::testing {
namespace {

// Names the process whose session this is, for the processes it starts.
constexpr const char* kOwnerVariable = "QUARVELIN_TEST_XVFB_SESSION_OF";

std::string g_display;
std::filesystem::path g_config_folder;

class XvfbEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        if (const char* owner = std::getenv(kOwnerVariable); owner != nullptr && owner == std::to_string(getppid())) {
            // This process is a test of the program re-run on its own by the program itself
            // (a test that needs GTK fresh): it works in its parent's session, which outlives it.
            g_display = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
            g_config_folder = std::getenv("XDG_CONFIG_HOME") != nullptr ? std::getenv("XDG_CONFIG_HOME") : "";
            ASSERT_FALSE(g_display.empty());
            ASSERT_FALSE(g_config_folder.empty());
        } else {
            xvfb_ = std::make_unique<Xvfb>(1024, 768);
            ASSERT_FALSE(xvfb_->display().empty()) << xvfb_->failure();
            g_display = xvfb_->display();

            std::string folder = ::testing::TempDir() + "quarvelin_gtk_XXXXXX";
            ASSERT_NE(mkdtemp(folder.data()), nullptr);
            config_folder_ = folder;
            g_config_folder = folder;
            setenv(kOwnerVariable, std::to_string(getpid()).c_str(), 1);
        }
        setenv("DISPLAY", g_display.c_str(), 1);
        // The desktop's settings of this test program: a file in its private config folder.
        setenv("GSETTINGS_BACKEND", "keyfile", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        setenv("GDK_BACKEND", "x11", 1);
        setenv("GTK_CSD", "0", 1);
        setenv("XDG_CONFIG_HOME", g_config_folder.c_str(), 1);
        unsetenv("GTK_THEME");
        unsetenv("GDK_SCALE");
        unsetenv("GDK_DPI_SCALE");
    }

    void TearDown() override {
        xvfb_.reset();
        std::error_code ignored;
        if (!config_folder_.empty()) std::filesystem::remove_all(config_folder_, ignored);
    }

private:
    std::unique_ptr<Xvfb> xvfb_;
    std::string config_folder_;
};

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

}  // namespace

const std::string& xvfb_display() { return g_display; }

std::filesystem::path desktop_settings_file() { return g_config_folder / "glib-2.0" / "settings" / "keyfile"; }

}  // namespace quarvelin::testing
