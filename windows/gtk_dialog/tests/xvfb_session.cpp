#include "xvfb_session.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "quarvelin/testing/xvfb.hpp"

namespace quarvelin::testing {
namespace {

std::string g_display;

class XvfbEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        xvfb_ = std::make_unique<Xvfb>(1024, 768);
        ASSERT_FALSE(xvfb_->display().empty()) << xvfb_->failure();
        g_display = xvfb_->display();

        std::string folder = ::testing::TempDir() + "quarvelin_gtk_XXXXXX";
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        config_folder_ = folder;
        setenv("DISPLAY", g_display.c_str(), 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        setenv("GDK_BACKEND", "x11", 1);
        setenv("GTK_CSD", "0", 1);
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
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

}  // namespace quarvelin::testing
