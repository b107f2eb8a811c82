#include "quarvelin/testing/xvfb.hpp"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace quarvelin::testing {

Xvfb::Xvfb(std::uint32_t width, std::uint32_t height) {
    int fds[2];
    if (pipe(fds) != 0) {
        failure_ = "Xvfb cannot be started: no pipe for its display number";
        return;
    }
    // -displayfd: Xvfb picks a free display number and writes it to this descriptor, with a
    // newline, once it accepts connections.
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten",
                                     "tcp",  "-noreset"};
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
        pid_ = -1;
        close(fds[0]);
        failure_ = "Xvfb cannot be started (is the xvfb package installed?)";
        return;
    }
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    char c = 0;
    // A hang guard only (minutes: a busy machine may be slow to start it).
    while (poll(&wait, 1, 300000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
        failure_ = "Xvfb did not report its display";
        return;
    }
    display_ = ":" + number;
}

bool Xvfb::kill_now() {
    if (pid_ <= 0) return false;
    const bool killed = kill(pid_, SIGKILL) == 0;
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    if (!display_.empty()) {
        const std::string number = display_.substr(1);
        unlink(("/tmp/.X11-unix/X" + number).c_str());
        unlink(("/tmp/.X" + number + "-lock").c_str());
    }
    return killed;
}

bool Xvfb::freeze(bool frozen) { return pid_ > 0 && kill(pid_, frozen ? SIGSTOP : SIGCONT) == 0; }

Xvfb::~Xvfb() {
    if (pid_ > 0) {
        kill(pid_, SIGCONT);  // a frozen server would never act on the end
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

}  // namespace quarvelin::testing
