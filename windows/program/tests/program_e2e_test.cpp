// The program quarvelin-vembo end to end, each test under a fresh Xvfb of its own, driven with
// xdotool and plain Xlib. Waits poll the log file with a generous limit that only keeps a
// broken program from hanging the suite; no test measures how long anything takes.
// GoogleTest comes before Xlib, whose macros (None, Bool, ...) would clash with its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
// clang-format on
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "quarvelin/testing/xvfb.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How long a wait may go on before the test gives up on a broken program.
constexpr auto kPatience = 30s;

bool wait_until(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

std::string read_file(const fs::path& path) {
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

// Spawns a program with the given environment and its output in a file; -1 on failure.
pid_t spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const fs::path& output) {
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
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The environment of this process without what the tests set themselves, and without
// EGL_PLATFORM: a window needs EGL's default platform (surfaceless would mean no GPU).
std::map<std::string, std::string> base_environment() {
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
        pid_ = spawn(argv, env, folder / "program.out");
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
        if (pid_ <= 0) return -1;
        int status = 0;
        const bool ended = wait_until([&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
        if (!ended) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            pid_ = -1;
            return -1;
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

std::vector<Window> children_of(Display* display, Window parent) {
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

std::optional<Window> find_named(Display* display, Window from, const std::string& name) {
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

std::optional<Window> wait_for_window(Display* display, const std::string& name) {
    std::optional<Window> window;
    wait_until([&] {
        window = find_named(display, DefaultRootWindow(display), name);
        return window.has_value();
    });
    return window;
}

bool is_viewable(Display* display, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

std::pair<int, int> size_of(Display* display, Window window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    return {attributes.width, attributes.height};
}

// True when the cursor shown now has no visible pixel.
bool cursor_is_hidden(Display* display) {
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (image == nullptr) return false;
    bool hidden = true;
    for (int i = 0; i < image->width * image->height; ++i)
        if ((image->pixels[i] >> 24) != 0) hidden = false;
    XFree(image);
    return hidden;
}

struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    // Pixels of the rectangle within `tolerance` of the colour in every channel.
    int count(std::uint32_t colour, int tolerance, int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::uint32_t p = at(x, y);
                bool near = true;
                for (int shift : {16, 8, 0})
                    if (std::abs(static_cast<int>((p >> shift) & 0xff) - static_cast<int>((colour >> shift) & 0xff)) >
                        tolerance)
                        near = false;
                if (near) ++n;
            }
        return n;
    }
};

Screenshot screenshot(Display* display) {
    const Window root = DefaultRootWindow(display);
    const auto [width, height] = size_of(display, root);
    Screenshot shot{width, height, {}};
    XImage* image =
        XGetImage(display, root, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return shot;
    shot.pixels.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            shot.pixels[static_cast<std::size_t>(y) * width + x] =
                static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xffffff);
    XDestroyImage(image);
    return shot;
}

// Asks a window to close as a window manager does.
void send_delete_window(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

// Checks that the expected messages appear in the log in this order (other lines between).
testing::AssertionResult in_order(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
    std::size_t at = 0;
    for (const std::string& want : expected) {
        while (at < lines.size() && lines[at].find(want) == std::string::npos) ++at;
        if (at == lines.size()) {
            std::string all;
            for (const auto& l : lines) all += "  " + l + "\n";
            return testing::AssertionFailure() << "\"" << want << "\" missing or out of order in:\n" << all;
        }
        ++at;
    }
    return testing::AssertionSuccess();
}

Program::Options arguments(std::vector<std::string> list) {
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

constexpr const char* kFirstFrame = "First frame rendered";

// Lines that no run of the program may write.
testing::AssertionResult no_errors(const Program& program) {
    for (const std::string& line : program.log_lines())
        if (line.rfind("ERROR", 0) == 0) return testing::AssertionFailure() << line;
    const std::string output = program.output();
    for (const char* crash : {"terminate called", "Segmentation fault", "Aborted", "Sanitizer"})
        if (output.find(crash) != std::string::npos) return testing::AssertionFailure() << output;
    return testing::AssertionSuccess();
}

TEST_F(ProgramTest, FullScreenLogsInOrderDrawsTheClockHidesTheCursorAndEndsOnAKey) {
    Program program = start({});
    ASSERT_TRUE(program.wait_for_log("Full size background ready")) << program.output();
    const auto window = wait_for_window(x.display(), "Quarvelin");
    ASSERT_TRUE(window);
    ASSERT_TRUE(wait_until([&] { return is_viewable(x.display(), *window); }));
    EXPECT_EQ(size_of(x.display(), *window), std::make_pair(1024, 768));
    EXPECT_TRUE(in_order(
        program.log_lines(),
        {"INFO  quarvelin_core::view] Detected format: SVG Clock (metadata-driven)",
         "INFO  quarvelin_core::app] Update interval: 1000 ms",
         "INFO  quarvelin_core::timing] Resume: window creation took ",
         "INFO  quarvelin_core::renderer::svg::renderer] Found 6 clock elements in metadata",
         "INFO  quarvelin_core::timing] Startup: metadata parse took ",
         "INFO  quarvelin_core::renderer::svg::renderer] GPU adapter: ",
         "INFO  quarvelin_core::timing] Startup: gpu setup took ",
         "INFO  quarvelin_core::timing] Startup: pipeline creation took ",
         "INFO  quarvelin_core::timing] Resume: renderer setup took ", "INFO  quarvelin_core::timing] Resume: total ",
         "INFO  quarvelin_core::timing] Startup: preview preparation took ",
         "INFO  quarvelin_core::timing] Startup: total ", "INFO  quarvelin_core::view] First frame rendered ",
         "INFO  quarvelin_core::renderer::svg::renderer] Full size background ready "}));
    EXPECT_FALSE(program.logged("No GPU"));
    EXPECT_TRUE(wait_until([&] { return cursor_is_hidden(x.display()); }));

    // The clock on its black background: the silver balls in the face's square.
    Screenshot shot;
    EXPECT_TRUE(wait_until([&] {
        shot = screenshot(x.display());
        return shot.count(0xa0a0a0, 0x60, 166, 38, 858, 730) > 1000;
    }));
    EXPECT_EQ(shot.at(10, 10), 0u);
    EXPECT_EQ(shot.at(1013, 757), 0u);

    ASSERT_TRUE(x.xdotool({"key", "a"}, dir.path()));
    EXPECT_EQ(program.wait_exit(), 0);
    EXPECT_TRUE(program.logged("Exiting: key pressed"));
    EXPECT_TRUE(no_errors(program));
}

// Where the red pixels lie between two distances from the screen's middle: their centre.
std::optional<std::pair<double, double>> red_centre(const Screenshot& shot, double inner, double outer) {
    const double cx = shot.width / 2.0;
    const double cy = shot.height / 2.0;
    double sx = 0.0;
    double sy = 0.0;
    int count = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const double r = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            if (r < inner || r > outer) continue;
            const std::uint32_t p = shot.at(x, y);
            const int red = static_cast<int>(p >> 16 & 0xff);
            const int green = static_cast<int>(p >> 8 & 0xff);
            const int blue = static_cast<int>(p & 0xff);
            if (red > 60 && red > 2 * green && red > 2 * blue) {
                sx += x + 0.5;
                sy += y + 0.5;
                ++count;
            }
        }
    if (count == 0) return std::nullopt;
    return std::make_pair(sx / count, sy / count);
}

// The built-in face at 10:30:45 with red balls: the hour ball has turned 10 x 30 + 30 x 0.5 +
// 45 / 120 degrees on its circle of 105 of the face's 492 units; the face fills 90 % of the
// screen's height.
TEST_F(ProgramTest, TheBuiltInFaceAtAFixedTimeHasTheHourBallWhereTheAnglesPutIt) {
#ifdef QUARVELIN_SANITIZED
    GTEST_SKIP() << "faketime cannot preload its library before a sanitizer runtime";
#endif
    Program::Options options = arguments({"--ballcolor", "#ff0000", "--seconds", "false"});
    options.environment = {{"TZ", "UTC"}, {"DONT_FAKE_MONOTONIC", "1"}};
    options.prefix = {"faketime", "2024-01-01 10:30:45"};
    Program program = start(options);
    ASSERT_TRUE(program.wait_for_log("Full size background ready")) << program.output();

    const double unit = 768 * 0.9 / 492.0;
    const double angle = (300.0 + 15.0 + 45.0 / 120.0) * std::numbers::pi / 180.0;
    const double want_x = 512.0 + 105.0 * unit * std::sin(angle);
    const double want_y = 384.0 - 105.0 * unit * std::cos(angle);
    // A presented frame may reach the screen a little later.
    std::optional<std::pair<double, double>> got;
    Screenshot shot;
    wait_until([&] {
        shot = screenshot(x.display());
        got = red_centre(shot, 80.0 * unit, 130.0 * unit);
        return got && std::abs(got->first - want_x) <= 4.0 && std::abs(got->second - want_y) <= 4.0;
    });
    ASSERT_TRUE(got) << "no hour ball on the screen";
    EXPECT_NEAR(got->first, want_x, 4.0);
    EXPECT_NEAR(got->second, want_y, 4.0);
    EXPECT_EQ(shot.at(10, 10), 0u);

    // faketime runs the program as its child: a key ends it.
    ASSERT_TRUE(x.xdotool({"key", "a"}, dir.path()));
    EXPECT_EQ(program.wait_exit(), 0);
    EXPECT_TRUE(no_errors(program));
}

// A copy of the program in a folder without the WebGPU library: no GPU, so the message.
TEST_F(ProgramTest, WithoutTheGpuLibraryTheMessageIsShown) {
    const fs::path folder = dir.path() / "no_gpu";
    fs::create_directories(folder);
    const fs::path copy = folder / "quarvelin-vembo";
    fs::copy_file(QUARVELIN_PROGRAM, copy);
    fs::permissions(copy, fs::perms::owner_all);
    Program::Options options;
    options.program = copy.string();
    options.removed = {"LD_LIBRARY_PATH"};
    Program program = start(options);
    ASSERT_TRUE(program.wait_for_log(kFirstFrame)) << program.output();
    EXPECT_TRUE(in_order(
        program.log_lines(),
        {"INFO  quarvelin_core::timing] Resume: window creation took ",
         "ERROR quarvelin_core::view] No GPU, showing a message instead of the clock: Failed to find adapter: "
         "The WebGPU library libwebgpu_wrapper.so cannot be loaded",
         "INFO  quarvelin_core::timing] Resume: renderer setup took ", "INFO  quarvelin_core::timing] Resume: total ",
         "INFO  quarvelin_core::view] First frame rendered "}));

    // The message: the logo above the middle line, the title's light grey below it.
    Screenshot shot;
    ASSERT_TRUE(wait_until([&] {
        shot = screenshot(x.display());
        return shot.count(0x1c7592, 24, 412, 230, 612, 384) > 200;
    }));
    EXPECT_GT(shot.count(0xe0e0e0, 24, 200, 400, 824, 440), 100);
    EXPECT_EQ(shot.at(10, 10), 0u);

    ASSERT_TRUE(x.xdotool({"key", "a"}, dir.path()));
    EXPECT_EQ(program.wait_exit(), 0);
    EXPECT_TRUE(program.logged("Exiting: key pressed"));
}

// A face whose one element takes many seconds to rasterise: its preparation is still at work
// whenever the program is ended soon after its start.
void write_slow_face(const fs::path& path) {
    std::ofstream out(path);
    out << R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" width="100" height="100">)svg"
        << R"svg(<defs><filter id="slow" x="-0.5" y="-0.5" width="2" height="2">)svg";
    for (int i = 0; i < 30; ++i)
        out << "<feGaussianBlur stdDeviation=\"" << 3 + i % 5 << "\"/><feMorphology operator=\"dilate\" radius=\""
            << 1 + i % 3 << "\"/>";
    out << R"svg(</filter></defs><rect width="100" height="100" fill="#203040"/>)svg"
        << R"svg(<g id="hand" filter="url(#slow)"><rect x="45" y="10" width="10" height="40" fill="#ffffff"/></g>)svg"
        << R"svg(<circle id="pivot" cx="50" cy="50" r="1"/>)svg"
        << R"svg(<metadata><quarvelin><rotate id="hand" value="$second * 6" pivot="pivot"/></quarvelin></metadata>)svg"
        << "</svg>";
}

// Ended at once after its start, while the workers of the preparation or of the full-size
// layers still run, the program releases its application, writes its last line and ends
// with exit code 0, whatever the workers were doing.
TEST_F(ProgramTest, EndingWhileWorkersStillRunIsClean) {
    const fs::path slow_face = dir.path() / "slow.svg";
    write_slow_face(slow_face);
    struct Case {
        std::vector<std::string> arguments;
        const char* end_after;  // the log line after which the program is ended
        bool by_key;            // else SIGTERM
        bool preparing;         // the preparation cannot have delivered yet
    };
    const Case cases[] = {
        {{}, "Resume: total", false, false},
        {{}, "Resume: total", false, false},
        {{}, "Resume: total", false, false},
        {{}, kFirstFrame, false, false},
        {{slow_face.string()}, "Resume: total", false, true},
        {{slow_face.string()}, "Resume: total", true, true},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.arguments.empty() ? "built-in face" : "slow face") + " after " +
                                  c.end_after + (c.by_key ? ", key" : ", SIGTERM");
        TempDir folder;
        Program program(x, folder.path(), arguments(c.arguments));
        ASSERT_TRUE(program.wait_for_log(c.end_after)) << label << "\n" << program.output();
        if (c.by_key) {
            const auto window = wait_for_window(x.display(), "Quarvelin");
            ASSERT_TRUE(window) << label;
            ASSERT_TRUE(wait_until([&] { return is_viewable(x.display(), *window); })) << label;
            ASSERT_TRUE(x.xdotool({"key", "a"}, folder.path())) << label;
        } else {
            kill(program.pid(), SIGTERM);
        }
        EXPECT_EQ(program.wait_exit(), 0) << label << "\n" << program.output();
        EXPECT_TRUE(program.logged(c.by_key ? "INFO  quarvelin_core::app] Exiting: key pressed"
                                            : "INFO  quarvelin_core::app] Window closed"))
            << label;
        if (c.preparing) {
            EXPECT_FALSE(program.logged("Startup: preview preparation took ")) << label;
        }
        EXPECT_TRUE(no_errors(program)) << label;
    }
}

TEST_F(ProgramTest, FullScreenEndsOnAMouseMove) {
    Program program = start({});
    ASSERT_TRUE(program.wait_for_log(kFirstFrame)) << program.output();
    ASSERT_TRUE(x.xdotool({"mousemove", "100", "100"}, dir.path()));
    ASSERT_TRUE(x.xdotool({"mousemove", "400", "400"}, dir.path()));
    EXPECT_EQ(program.wait_exit(), 0);
    EXPECT_TRUE(program.logged("Exiting: mouse moved"));
}

TEST_F(ProgramTest, TerminationSignalsEndLikeAClosedWindow) {
    for (int signal_number : {SIGTERM, SIGINT}) {
        TempDir folder;
        Program program(x, folder.path(), {});
        ASSERT_TRUE(program.wait_for_log(kFirstFrame)) << program.output();
        kill(program.pid(), signal_number);
        EXPECT_EQ(program.wait_exit(), 0) << signal_number;
        EXPECT_TRUE(program.logged("INFO  quarvelin_core::app] Window closed")) << signal_number;
    }
}

TEST_F(ProgramTest, PreviewLivesInsideTheHostWindowAndEndsWithIt) {
    Display* display = x.display();
    const Window host = XCreateSimpleWindow(display, DefaultRootWindow(display), 50, 50, 320, 240, 0, 0, 0);
    XMapWindow(display, host);
    XSync(display, False);

    Program program = start(arguments({"/p", std::to_string(host)}));
    ASSERT_TRUE(program.wait_for_log(kFirstFrame)) << program.output();
    std::vector<Window> inside;
    ASSERT_TRUE(wait_until([&] {
        inside = children_of(display, host);
        return inside.size() == 1 && is_viewable(display, inside[0]);
    }));
    EXPECT_EQ(size_of(display, inside[0]), std::make_pair(320, 240));
    // No window of the program's own besides the one inside the host.
    for (Window top : children_of(display, DefaultRootWindow(display))) {
        if (top != host) {
            EXPECT_FALSE(find_named(display, top, "Quarvelin"));
        }
    }

    // Input does not end a preview.
    ASSERT_TRUE(x.xdotool({"mousemove", "100", "100"}, dir.path()));
    ASSERT_TRUE(x.xdotool({"mousemove", "300", "250"}, dir.path()));
    ASSERT_TRUE(x.xdotool({"click", "1"}, dir.path()));
    ASSERT_TRUE(x.xdotool({"key", "a"}, dir.path()));

    XDestroyWindow(display, host);
    XSync(display, False);
    EXPECT_EQ(program.wait_exit(), 0);
    EXPECT_TRUE(program.logged("INFO  quarvelin_core::app] Window closed"));
    EXPECT_FALSE(program.logged("Exiting:"));
    EXPECT_EQ(program.output().find("X Error"), std::string::npos) << program.output();
}

TEST_F(ProgramTest, InvalidPreviewHandleGivesAPlainWindow) {
    Display* display = x.display();
    const Window host = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0, 0, 0);
    XMapWindow(display, host);
    XSync(display, False);
    // Cut to 32 bits this number would be the host's id.
    const std::string beyond_29_bits = std::to_string((std::uint64_t{1} << 32) | host);
    for (const std::string& handle : {std::string("4x"), std::string("-42"), beyond_29_bits}) {
        TempDir folder;
        Program program(x, folder.path(), arguments({"/p", handle}));
        ASSERT_TRUE(program.wait_for_log(kFirstFrame)) << program.output();
        EXPECT_TRUE(program.logged("ERROR quarvelin_windows] Invalid preview window handle: " + handle)) << handle;
        const auto window = wait_for_window(display, "Quarvelin");
        ASSERT_TRUE(window) << handle;
        EXPECT_EQ(size_of(display, *window), std::make_pair(800, 600)) << handle;
        EXPECT_TRUE(children_of(display, host).empty()) << handle;
        send_delete_window(display, *window);
        EXPECT_EQ(program.wait_exit(), 0) << handle;
        EXPECT_TRUE(program.logged("Window closed")) << handle;
    }
}

TEST_F(ProgramTest, PreviewWithoutAHandleEndsAtOnce) {
    for (const char* sw : {"/p", "/p:4711", "-P"}) {
        TempDir folder;
        Program program(x, folder.path(), arguments({sw}));
        EXPECT_EQ(program.wait_exit(), 1) << sw;
        EXPECT_TRUE(program.logged("ERROR quarvelin_windows] Preview mode requires window handle")) << sw;
    }
}

TEST_F(ProgramTest, FaceFiles) {
    // A face file is shown full screen and ends on input.
    const fs::path face = dir.path() / "clock.svg";
    std::ofstream(face) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>";
    {
        TempDir folder;
        Program program(x, folder.path(), arguments({face.string()}));
        ASSERT_TRUE(program.wait_for_log(kFirstFrame)) << program.output();
        EXPECT_TRUE(program.logged("Detected format: SVG Clock (metadata-driven)"));
        ASSERT_TRUE(x.xdotool({"key", "Escape"}, dir.path()));
        EXPECT_EQ(program.wait_exit(), 0);
    }
    // A missing face file fails when it is read, and the program ends normally.
    {
        TempDir folder;
        Program program(x, folder.path(), arguments({(dir.path() / "missing.svg").string()}));
        EXPECT_EQ(program.wait_exit(), 0);
        EXPECT_TRUE(program.logged("ERROR quarvelin_core::app] Renderer creation failed: Failed to load SVG: "));
    }
    // An existing file of another kind is refused by its name.
    {
        const fs::path text = dir.path() / "face.txt";
        std::ofstream(text) << "hello";
        TempDir folder;
        Program program(x, folder.path(), arguments({text.string()}));
        EXPECT_EQ(program.wait_exit(), 1);
        EXPECT_NE(program.output().find("Error: Unsupported file format: " + text.string() +
                                        ". Supported: .svg, .swf, .json"),
                  std::string::npos)
            << program.output();
    }
}

TEST_F(ProgramTest, NoDisplayIsAnError) {
    Program::Options options;
    options.with_display = false;
    Program program = start(options);
    EXPECT_EQ(program.wait_exit(), 1);
    EXPECT_EQ(program.output().rfind("Error: ", 0), 0u) << program.output();
}

TEST_F(ProgramTest, ClockTimeFollowsTheLocalTime) {
#ifdef QUARVELIN_SANITIZED
    GTEST_SKIP() << "faketime cannot preload its library before a sanitizer runtime";
#endif
    Program::Options options;
    options.environment = {
        {"QUARVELIN_LOG", "info,quarvelin_core::view=debug"}, {"TZ", "UTC"}, {"DONT_FAKE_MONOTONIC", "1"}};
    options.prefix = {"faketime", "2024-01-01 12:34:56"};
    Program program = start(options);
    ASSERT_TRUE(program.wait_for_log(kFirstFrame)) << program.output();
    EXPECT_TRUE(program.logged("DEBUG quarvelin_core::view] Time: 12:3")) << read_file(dir.path() / "program.log");
    ASSERT_TRUE(x.xdotool({"key", "a"}, dir.path()));
    EXPECT_EQ(program.wait_exit(), 0);
}

// The settings dialog: Space unticks the first check box (seconds), Enter is OK.
TEST_F(ProgramTest, SettingsModeStoresWhatTheDialogReturns) {
    Program program = start(arguments({"/c"}));
    const auto dialog = wait_for_window(x.display(), "Vembo Settings");
    ASSERT_TRUE(dialog) << program.output();
    ASSERT_TRUE(wait_until([&] { return is_viewable(x.display(), *dialog); }));
    ASSERT_TRUE(x.xdotool({"windowfocus", "--sync", std::to_string(*dialog)}, dir.path()));
    ASSERT_TRUE(x.xdotool({"key", "space"}, dir.path()));
    ASSERT_TRUE(x.xdotool({"key", "Return"}, dir.path()));
    EXPECT_EQ(program.wait_exit(), 0);
    const std::string store = read_file(dir.path() / "config" / "quarvelin" / "registry.reg");
    EXPECT_NE(store.find("[HKEY_CURRENT_USER\\Software\\Quarvelin\\Vembo]"), std::string::npos) << store;
    EXPECT_NE(store.find("\"seconds\"=dword:00000000"), std::string::npos) << store;
    EXPECT_NE(store.find("\"size\"=dword:0000005a"), std::string::npos) << store;
}

// A store that cannot be written: the failure is logged and shown in a message box.
TEST_F(ProgramTest, FailedSaveShowsAnErrorBox) {
    const fs::path blocked = dir.path() / "blocked";
    std::ofstream(blocked) << "a file where the settings folder would go";
    Program::Options options = arguments({"/c"});
    options.environment = {{"XDG_CONFIG_HOME", blocked.string()}};
    Program program = start(options);
    const auto dialog = wait_for_window(x.display(), "Vembo Settings");
    ASSERT_TRUE(dialog) << program.output();
    ASSERT_TRUE(wait_until([&] { return is_viewable(x.display(), *dialog); }));
    ASSERT_TRUE(x.xdotool({"windowfocus", "--sync", std::to_string(*dialog)}, dir.path()));
    ASSERT_TRUE(x.xdotool({"key", "Return"}, dir.path()));
    ASSERT_TRUE(program.wait_for_log("ERROR quarvelin_windows] Cannot save settings: ")) << program.output();
    // The message box is a new window of that caption; the program waits for it.
    std::optional<Window> box;
    ASSERT_TRUE(wait_until([&] {
        box = std::nullopt;
        for (Window top : children_of(x.display(), DefaultRootWindow(x.display()))) {
            if (top == *dialog || !is_viewable(x.display(), top)) continue;
            if (auto named = find_named(x.display(), top, "Vembo Settings")) box = named;
        }
        return box.has_value();
    }));
    ASSERT_TRUE(x.xdotool({"windowfocus", "--sync", std::to_string(*box)}, dir.path()));
    ASSERT_TRUE(x.xdotool({"key", "Return"}, dir.path()));
    EXPECT_EQ(program.wait_exit(), 0);
}

}  // namespace
