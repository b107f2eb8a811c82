// Test helpers for running the program quarvelin-vembo end to end: a fresh Xvfb of the test's
// own, the program spawned with its log in a temporary folder, waits on that log, and a few
// Xlib queries. Waits poll for the exact event they need with a limit that only keeps a
// broken program from hanging the suite; nothing here measures how long anything takes.
// GoogleTest comes before Xlib, whose macros (None, Bool, ...) would clash with its names.
#pragma once

#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
// clang-format on
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "quarvelin/testing/xvfb.hpp"

extern char** environ;

namespace quarvelin::program_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How long a wait may go on before the test gives up on a broken program.
// Minutes: a busy machine (sanitizers, parallel tests) may take many times as long as a
// quiet one; only a hang may reach this.
inline constexpr auto kPatience = 5min;

inline bool wait_until(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

class TempDir {
public:
    TempDir() {
        std::string name = (fs::temp_directory_path() / "quarvelin_e2e_XXXXXX").string();
        if (mkdtemp(name.data()) != nullptr) path_ = name;
    }
    ~TempDir() {
        std::error_code error;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
        fs::remove_all(path_, error);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Where a spawned program's standard streams go other than the usual: standard input left
// as this process has it, standard output and error into the output file.
struct Streams {
    bool closed = false;      // all three closed, as `<&- >&- 2>&-` leaves them
    int standard_error = -1;  // a descriptor of this process's own for standard error
};

// Spawns a program with the given environment and its output in a file; -1 on failure.
inline pid_t spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                   const fs::path& output, const Streams& streams = {}) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> env_texts;
    for (const auto& [name, value] : env) env_texts.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : env_texts) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (streams.closed) {
        for (int descriptor : {0, 1, 2}) posix_spawn_file_actions_addclose(&actions, descriptor);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, streams.standard_error >= 0 ? streams.standard_error : 1, 2);
    }
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The environment of this process without what the tests set themselves, and without
// EGL_PLATFORM: a window needs EGL's default platform (surfaceless would mean no GPU).
inline std::map<std::string, std::string> base_environment() {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const auto equals = entry.find('=');
        if (equals == std::string::npos) continue;
        const std::string name = entry.substr(0, equals);
        if (name == "DISPLAY" || name.starts_with("QUARVELIN_") || name == "XDG_CONFIG_HOME" || name == "FAKETIME" ||
            name == "LD_PRELOAD" || name == "EGL_PLATFORM")
            continue;
        env[name] = entry.substr(equals + 1);
    }
    return env;
}

class XServer {
public:
    XServer(std::uint32_t width, std::uint32_t height) : server_(width, height) {
        if (!server_.display().empty()) display_ = XOpenDisplay(server_.display().c_str());
    }
    ~XServer() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    Display* display() const { return display_; }
    const std::string& name() const { return server_.display(); }

    // Kills the server at once, as a crash would end it. The test's own connection is let go
    // of unclosed: closing a broken connection would end this process.
    bool kill_server() {
        display_ = nullptr;
        return server_.kill_now();
    }
    // Stops the server, as a hung one that answers nothing, or lets it go on.
    bool freeze_server(bool frozen) { return server_.freeze(frozen); }

    // Runs xdotool with the arguments and waits for it.
    bool xdotool(const std::vector<std::string>& arguments, const fs::path& folder) const {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        auto env = base_environment();
        env["DISPLAY"] = name();
        const pid_t pid = spawn(argv, env, folder / "xdotool.log");
        int status = 0;
        return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    quarvelin::testing::Xvfb server_;
    Display* display_ = nullptr;
};

class Program {
public:
    struct Options {
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;  // added to the defaults
        std::vector<std::string> removed;                // variables taken out of the environment
        std::vector<std::string> prefix;                 // a command that runs the program
        std::string program = QUARVELIN_PROGRAM;
        bool with_display = true;
        Streams streams;
    };

    Program(const XServer& x, const fs::path& folder, const Options& options) : folder_(folder) {
        auto env = base_environment();
        if (options.with_display) env["DISPLAY"] = x.name();
        env["QUARVELIN_LOG"] = "info";
        env["QUARVELIN_LOG_FILE"] = (folder / "program.log").string();
        env["XDG_CONFIG_HOME"] = (folder / "config").string();
        for (const auto& [name, value] : options.environment) env[name] = value;
        for (const std::string& name : options.removed) env.erase(name);
        std::vector<std::string> argv = options.prefix;
        argv.push_back(options.program);
        argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
        pid_ = spawn(argv, env, folder / "program.out", options.streams);
    }
    Program(Program&& other) noexcept : folder_(std::move(other.folder_)), pid_(std::exchange(other.pid_, -1)) {}
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // The log's lines without their timestamps: "LEVEL target] message".
    std::vector<std::string> log_lines() const {
        std::vector<std::string> lines;
        std::istringstream in(read_file(folder_ / "program.log"));
        std::string line;
        while (std::getline(in, line)) {
            const auto space = line.find(' ');
            lines.push_back(space == std::string::npos ? line : line.substr(space + 1));
        }
        return lines;
    }
    bool logged(const std::string& text) const {
        return read_file(folder_ / "program.log").find(text) != std::string::npos;
    }
    bool wait_for_log(const std::string& text) const {
        return wait_until([&] { return logged(text) || exited_now(); }) && logged(text);
    }
    std::string output() const { return read_file(folder_ / "program.out"); }

    // The exit code, or -1 when the program had to be killed or ended by a signal.
    int wait_exit() {
        const std::optional<int> status = wait_status();
        return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    }

    // How the program ended, as waitpid tells it; none when it had to be killed.
    std::optional<int> wait_status() {
        if (pid_ <= 0) return std::nullopt;
        int status = 0;
        const bool ended = wait_until([&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
        if (!ended) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            pid_ = -1;
            return std::nullopt;
        }
        pid_ = -1;
        return status;
    }

    // Whether a thread of the program is in a write to the descriptor (waiting in it, when it
    // stays there).
    bool writing_to(int descriptor) const {
        std::error_code error;
        for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid_) + "/task", error)) {
            std::istringstream call(read_file(task.path() / "syscall"));
            long number = -1;
            std::string first;
            call >> number >> first;
            if (number == SYS_write && first == "0x" + std::to_string(descriptor)) return true;
        }
        return false;
    }

    // Whether the program blocks the signal by now (its main thread does, and every thread it
    // starts from then on).
    bool blocks(int signal_number) const {
        std::istringstream status(read_file("/proc/" + std::to_string(pid_) + "/status"));
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("SigBlk:", 0) != 0) continue;
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return (mask >> (signal_number - 1) & 1) != 0;
        }
        return false;
    }

private:
    bool exited_now() const { return kill(pid_, 0) != 0 || is_zombie(); }
    bool is_zombie() const {
        const std::string stat = read_file("/proc/" + std::to_string(pid_) + "/stat");
        const auto close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
    }

    fs::path folder_;
    pid_t pid_ = -1;
};

// --- X helpers ---------------------------------------------------------------------------

inline std::vector<Window> children_of(Display* display, Window parent) {
    Window root = 0;
    Window up = 0;
    Window* list = nullptr;
    unsigned count = 0;
    std::vector<Window> result;
    if (XQueryTree(display, parent, &root, &up, &list, &count) != 0 && list != nullptr) {
        result.assign(list, list + count);
        XFree(list);
    }
    return result;
}

inline std::optional<Window> find_named(Display* display, Window from, const std::string& name) {
    char* found = nullptr;
    if (XFetchName(display, from, &found) != 0 && found != nullptr) {
        const bool match = name == found;
        XFree(found);
        if (match) return from;
    }
    for (Window child : children_of(display, from))
        if (auto hit = find_named(display, child, name)) return hit;
    return std::nullopt;
}

inline std::optional<Window> wait_for_window(Display* display, const std::string& name) {
    std::optional<Window> window;
    wait_until([&] {
        window = find_named(display, DefaultRootWindow(display), name);
        return window.has_value();
    });
    return window;
}

inline bool is_viewable(Display* display, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

inline std::pair<int, int> size_of(Display* display, Window window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    return {attributes.width, attributes.height};
}
// Checks that the expected messages appear in the log in this order (other lines between).
inline ::testing::AssertionResult in_order(const std::vector<std::string>& lines,
                                           const std::vector<std::string>& expected) {
    std::size_t at = 0;
    for (const std::string& want : expected) {
        while (at < lines.size() && lines[at].find(want) == std::string::npos) ++at;
        if (at == lines.size()) {
            std::string all;
            for (const auto& l : lines) all += "  " + l + "\n";
            return ::testing::AssertionFailure() << "\"" << want << "\" missing or out of order in:\n" << all;
        }
        ++at;
    }
    return ::testing::AssertionSuccess();
}

inline Program::Options arguments(std::vector<std::string> list) {
    Program::Options options;
    options.arguments = std::move(list);
    return options;
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(x.display(), nullptr) << "Xvfb did not start"; }

    Program start(Program::Options options) {
        Program program(x, dir.path(), options);
        EXPECT_TRUE(program.started());
        return program;
    }

    TempDir dir;
    XServer x{1024, 768};
};

inline constexpr const char* kFirstFrame = "First frame rendered";

// Lines that no run of the program may write.
inline ::testing::AssertionResult no_errors(const Program& program) {
    for (const std::string& line : program.log_lines())
        if (line.rfind("ERROR", 0) == 0) return ::testing::AssertionFailure() << line;
    const std::string output = program.output();
    for (const char* crash : {"terminate called", "Segmentation fault", "Aborted", "Sanitizer"})
        if (output.find(crash) != std::string::npos) return ::testing::AssertionFailure() << output;
    return ::testing::AssertionSuccess();
}

}  // namespace quarvelin::program_test
