#include "xvfb_session.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

extern char** environ;

namespace quarvelin::testing {
namespace {

std::string g_display;

class XvfbEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // -displayfd: Xvfb picks a free display number and writes it to this descriptor
        // once it accepts connections.
        std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                         "1024x768x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            close(fds[0]);
            pid_ = -1;
            FAIL() << "Xvfb cannot be started (is the xvfb package installed?)";
        }
        std::string number;
        pollfd wait{fds[0], POLLIN, 0};
        char c = 0;
        // A hang guard only: Xvfb answers within a fraction of a second.
        while (poll(&wait, 1, 30000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not report its display";
        g_display = ":" + number;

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
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        std::error_code ignored;
        if (!config_folder_.empty()) std::filesystem::remove_all(config_folder_, ignored);
    }

private:
    pid_t pid_ = -1;
    std::string config_folder_;
};

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

}  // namespace

const std::string& xvfb_display() { return g_display; }

}  // namespace quarvelin::testing
