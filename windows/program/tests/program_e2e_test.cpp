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

#include "program_harness.hpp"

namespace {

using namespace quarvelin::program_test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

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

// The program's clock starts at the given local time of UTC and runs on from there; its
// monotonic clock stays the real one. libfaketime is preloaded into the program itself.
void fake_time(Program::Options& options, const std::string& start) {
    options.environment["TZ"] = "UTC";
    options.environment["LD_PRELOAD"] = QUARVELIN_LIBFAKETIME;
    options.environment["FAKETIME"] = "@" + start;
    options.environment["DONT_FAKE_MONOTONIC"] = "1";
}

// The built-in face at 10:30:45 with red balls: the hour ball has turned 10 x 30 + 30 x 0.5 +
// 45 / 120 degrees on its circle of 105 of the face's 492 units; the face fills 90 % of the
// screen's height.
TEST_F(ProgramTest, TheBuiltInFaceAtAFixedTimeHasTheHourBallWhereTheAnglesPutIt) {
#ifdef QUARVELIN_SANITIZED
    GTEST_SKIP() << "libfaketime cannot be preloaded before a sanitizer runtime";
#endif
    Program::Options options = arguments({"--ballcolor", "#ff0000", "--seconds", "false"});
    fake_time(options, "2024-01-01 10:30:45");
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

// Started with its standard streams closed, the program has them on /dev/null: its log lines
// (here on standard error) go nowhere instead of into a connection that took the number, and
// the clock runs and ends as usual.
TEST_F(ProgramTest, ClosedStandardStreamsAreOpenedOnDevNull) {
    Program::Options options;
    options.streams.closed = true;
    options.environment = {{"QUARVELIN_LOG", "debug"}};
    options.removed = {"QUARVELIN_LOG_FILE"};
    Program program = start(options);
    const auto window = wait_for_window(x.display(), "Quarvelin");
    ASSERT_TRUE(window);
    ASSERT_TRUE(wait_until([&] { return is_viewable(x.display(), *window); }));
    for (int descriptor : {0, 1, 2}) {
        std::error_code error;
        const fs::path target =
            fs::read_symlink("/proc/" + std::to_string(program.pid()) + "/fd/" + std::to_string(descriptor), error);
        EXPECT_EQ(target.string(), "/dev/null") << descriptor;
    }
    ASSERT_TRUE(x.xdotool({"key", "a"}, dir.path()));
    EXPECT_EQ(program.wait_exit(), 0);
}

// Without XDG_RUNTIME_DIR (no Wayland session to ask about the GPUs) a clock start writes no
// complaint about it on standard error.
TEST_F(ProgramTest, AClockStartWithoutARuntimeFolderWritesNoWaylandComplaint) {
    Program::Options options;
    options.removed = {"XDG_RUNTIME_DIR"};
    Program program = start(options);
    ASSERT_TRUE(program.wait_for_log(kFirstFrame)) << program.output();
    ASSERT_TRUE(program.logged("GPU adapter: ")) << program.output();
    ASSERT_TRUE(x.xdotool({"key", "a"}, dir.path()));
    EXPECT_EQ(program.wait_exit(), 0);
    EXPECT_EQ(program.output().find("XDG_RUNTIME_DIR"), std::string::npos) << program.output();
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
    // A window that takes input only: nothing can be drawn in it, nor a window made inside it.
    XSetWindowAttributes input_only_attributes{};
    const Window input_only = XCreateWindow(display, DefaultRootWindow(display), 0, 200, 200, 100, 0, 0, InputOnly,
                                            CopyFromParent, 0, &input_only_attributes);
    XMapWindow(display, input_only);
    XSync(display, False);
    for (const std::string& handle :
         {std::string("4x"), std::string("-42"), beyond_29_bits, std::to_string(input_only)}) {
        TempDir folder;
        Program program(x, folder.path(), arguments({"/p", handle}));
        ASSERT_TRUE(program.wait_for_log(kFirstFrame)) << program.output();
        EXPECT_TRUE(program.logged("ERROR quarvelin_windows] Invalid preview window handle: " + handle)) << handle;
        const auto window = wait_for_window(display, "Quarvelin");
        ASSERT_TRUE(window) << handle;
        EXPECT_EQ(size_of(display, *window), std::make_pair(800, 600)) << handle;
        EXPECT_TRUE(children_of(display, host).empty()) << handle;
        EXPECT_TRUE(children_of(display, input_only).empty()) << handle;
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

// Without a display the error says that the clock needs one and what DISPLAY holds.
TEST_F(ProgramTest, NoDisplayIsAnErrorThatNamesTheDisplayVariable) {
    struct Case {
        std::optional<std::string> display;
        std::string names;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "the DISPLAY variable is not set"},
        {":4093", "DISPLAY is \":4093\""},
    };
    for (const Case& c : cases) {
        TempDir folder;
        Program::Options options;
        options.with_display = false;
        if (c.display) options.environment = {{"DISPLAY", *c.display}};
        Program program(x, folder.path(), options);
        EXPECT_EQ(program.wait_exit(), 1) << c.names;
        const std::string output = program.output();
        EXPECT_EQ(output.rfind("Error: The display cannot be opened (", 0), 0u) << output;
        EXPECT_NE(output.find(c.names), std::string::npos) << output;
        EXPECT_NE(output.find("the clock needs an X display"), std::string::npos) << output;
    }
}

TEST_F(ProgramTest, ClockTimeFollowsTheLocalTime) {
#ifdef QUARVELIN_SANITIZED
    GTEST_SKIP() << "libfaketime cannot be preloaded before a sanitizer runtime";
#endif
    Program::Options options;
    options.environment = {{"QUARVELIN_LOG", "info,quarvelin_core::view=debug"}};
    fake_time(options, "2024-01-01 12:34:56");
    Program program = start(options);
    ASSERT_TRUE(program.wait_for_log(kFirstFrame)) << program.output();
    EXPECT_TRUE(program.logged("DEBUG quarvelin_core::view] Time: 12:3")) << read_file(dir.path() / "program.log");
    ASSERT_TRUE(x.xdotool({"key", "a"}, dir.path()));
    EXPECT_EQ(program.wait_exit(), 0);
}

// The settings dialog: Space unticks the first check box (seconds), Enter is OK. Option
// overrides after /c are not taken: the dialog shows and stores the stored values (here the
// defaults), so the same keys store the same settings.
TEST_F(ProgramTest, SettingsModeStoresWhatTheDialogReturns) {
    const std::vector<std::vector<std::string>> cases = {
        {"/c"},
        {"/c", "--seconds", "false", "--size", "60"},
    };
    const fs::path store_path = dir.path() / "config" / "quarvelin" / "registry.reg";
    for (const auto& list : cases) {
        const std::string name = list.size() == 1 ? "/c" : "/c with overrides";
        std::error_code ignored;
        fs::remove(store_path, ignored);
        Program program = start(arguments(list));
        const auto dialog = wait_for_window(x.display(), "Vembo Settings");
        ASSERT_TRUE(dialog) << name << ": " << program.output();
        ASSERT_TRUE(wait_until([&] { return is_viewable(x.display(), *dialog); })) << name;
        ASSERT_TRUE(x.xdotool({"windowfocus", "--sync", std::to_string(*dialog)}, dir.path())) << name;
        ASSERT_TRUE(x.xdotool({"key", "space"}, dir.path())) << name;
        ASSERT_TRUE(x.xdotool({"key", "Return"}, dir.path())) << name;
        EXPECT_EQ(program.wait_exit(), 0) << name;
        const std::string store = read_file(store_path);
        EXPECT_NE(store.find("[HKEY_CURRENT_USER\\Software\\Quarvelin\\Vembo]"), std::string::npos)
            << name << ": " << store;
        EXPECT_NE(store.find("\"seconds\"=dword:00000000"), std::string::npos) << name << ": " << store;
        EXPECT_NE(store.find("\"size\"=dword:0000005a"), std::string::npos) << name << ": " << store;
    }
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
