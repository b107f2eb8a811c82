// The program quarvelin-vembo under an X desktop that does not play along: the server going
// away under a running clock, a preview host that destroys its window at any moment, host
// windows the GPU cannot cover and parents that are no windows to draw in. Each case runs
// under a fresh Xvfb of its own.
#include <fcntl.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "program_harness.hpp"
// clang-format off
#include <X11/Xutil.h>
// clang-format on

namespace {

using namespace quarvelin::program_test;
namespace fs = std::filesystem;

constexpr const char* kDisplayLost = "Error: The connection to the X display was lost";

// Kills the X server under a running clock, full screen and in a preview, at several steps of
// its start and while it draws: the program ends by itself with exit code 1 and the error
// line, never by a signal and never hanging.
TEST(HostileXTest, TheServerGoingAwayEndsTheProgramWithAnError) {
    struct Case {
        bool preview;
        const char* kill_after;  // the log line after which the server is killed
        bool frozen = false;     // the program is stopped meanwhile: the server is gone before its next step
    };
    const std::vector<Case> cases = {
        {false, "Update interval: "},
        {false, "Resume: window creation took"},
        {false, "GPU adapter: "},
        {false, "GPU adapter: ", true},
        {false, kFirstFrame},
        {false, kFirstFrame, true},
        {false, "Full size background ready"},
        {true, "Update interval: "},
        {true, "Resume: window creation took"},
        {true, "Resume: window creation took", true},
        {true, kFirstFrame},
        {true, "Full size background ready"},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.preview ? "preview" : "full screen") + ", after " + c.kill_after +
                                  (c.frozen ? ", frozen" : "");
        TempDir dir;
        XServer x(640, 480);
        ASSERT_NE(x.display(), nullptr) << "Xvfb did not start";
        Program::Options options;
        if (c.preview) {
            Display* display = x.display();
            const Window host = XCreateSimpleWindow(display, DefaultRootWindow(display), 20, 20, 320, 240, 0, 0, 0);
            XMapWindow(display, host);
            XSync(display, False);
            options.arguments = {"/p", std::to_string(host)};
        }
        Program program(x, dir.path(), options);
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(program.wait_for_log(c.kill_after)) << label << "\n" << program.output();
        if (c.frozen) kill(program.pid(), SIGSTOP);
        ASSERT_TRUE(x.kill_server()) << label;
        if (c.frozen) kill(program.pid(), SIGCONT);
        EXPECT_EQ(program.wait_exit(), 1) << label << "\n" << program.output();
        EXPECT_NE(program.output().find(kDisplayLost), std::string::npos) << label << "\n" << program.output();
        EXPECT_EQ(program.output().find("Sanitizer"), std::string::npos) << label << "\n" << program.output();
    }
}

// SIGTERM and SIGINT end the program (exit code 0) even while its main thread is stuck: in
// its connection to a server that answers nothing (stopped while the clock connects), or in a
// write of its log to a pipe that nobody reads. The wait only catches a program that never ends.
TEST(HostileXTest, TerminationSignalsEndTheProgramWhileItIsStuck) {
    struct Case {
        int signal_number;
        bool server_stopped;  // else the log goes to a full pipe
    };
    const std::vector<Case> cases = {{SIGTERM, true}, {SIGINT, true}, {SIGTERM, false}, {SIGINT, false}};
    for (const Case& c : cases) {
        const std::string label = std::string(c.signal_number == SIGTERM ? "SIGTERM" : "SIGINT") +
                                  (c.server_stopped ? ", server stopped" : ", log into a full pipe");
        TempDir dir;
        XServer x(640, 480);
        ASSERT_NE(x.display(), nullptr) << "Xvfb did not start";
        int ends[2] = {-1, -1};
        Program::Options options;
        if (c.server_stopped) {
            ASSERT_TRUE(x.freeze_server(true)) << label;
        } else {
            ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0) << label;
            fcntl(ends[1], F_SETPIPE_SZ, 4096);  // the smallest: full after a few lines
            options.streams.standard_error = ends[1];
            options.environment = {{"QUARVELIN_LOG", "debug"}};
            options.removed = {"QUARVELIN_LOG_FILE"};
        }
        Program program(x, dir.path(), options);
        ASSERT_TRUE(program.started()) << label;
        if (ends[1] >= 0) close(ends[1]);
        // A signal before the program blocks it would end the program the default way.
        ASSERT_TRUE(wait_until([&] { return program.blocks(c.signal_number); })) << label;
        if (!c.server_stopped) {
            ASSERT_TRUE(wait_until([&] { return program.writing_to(2); })) << label;
        }
        kill(program.pid(), c.signal_number);
        const std::optional<int> status = program.wait_status();
        x.freeze_server(false);
        if (ends[0] >= 0) close(ends[0]);
        ASSERT_TRUE(status) << label << ": still running\n" << program.output();
        EXPECT_TRUE(WIFEXITED(*status)) << label << ": status " << *status;
        EXPECT_EQ(WIFEXITED(*status) ? WEXITSTATUS(*status) : -1, 0) << label << "\n" << program.output();
    }
}

// A fault of the program's own code stays a crash after the server has hung up, and so does a
// SIGSEGV that another process sends: the program ends by the signal (or by a sanitizer's
// report of it), never with the lost display's line and exit code 1.
TEST(HostileXTest, FaultsOfOurOwnAndSentOnesStayCrashes) {
    struct Case {
        const char* label;
        bool own_fault;  // a fault in our code at the hang-up; else SIGSEGV sent while it runs
    };
    const std::vector<Case> cases = {{"own fault after the hang-up", true}, {"SIGSEGV sent", false}};
    // No core files of the crashes.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    for (const Case& c : cases) {
        TempDir dir;
        XServer x(640, 480);
        ASSERT_NE(x.display(), nullptr) << "Xvfb did not start";
        Program::Options options;
        if (c.own_fault) options.environment = {{"QUARVELIN_TEST_FAULT_ON_DISPLAY_LOSS", "1"}};
        Program program(x, dir.path(), options);
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(program.wait_for_log(kFirstFrame)) << c.label << "\n" << program.output();
        if (c.own_fault) {
            ASSERT_TRUE(x.kill_server()) << c.label;
        } else {
            kill(program.pid(), SIGSEGV);
        }
        const std::optional<int> status = program.wait_status();
        ASSERT_TRUE(status) << c.label << ": still running\n" << program.output();
        const std::string output = program.output();
        EXPECT_EQ(output.find(kDisplayLost), std::string::npos) << c.label << "\n" << output;
#ifdef QUARVELIN_SANITIZED
        // The sanitizer's own handler reports it and ends the process.
        EXPECT_NE(output.find("SEGV"), std::string::npos) << c.label << "\n" << output;
#else
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGSEGV) << c.label << ": status " << *status << "\n"
                                                                          << output;
#endif
    }
}

// Makes a mapped host window as a screensaver settings panel does.
Window make_host(Display* display, int x, int y, unsigned width, unsigned height) {
    const Window host = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, width, height, 0, 0, 0);
    XMapWindow(display, host);
    XSync(display, False);
    return host;
}

// Pixels of the screen's rectangle that are near the built-in face's silver.
int silver_pixels(Display* display, int x0, int y0, int width, int height) {
    XImage* image = XGetImage(display, DefaultRootWindow(display), x0, y0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return 0;
    int count = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            const int r = static_cast<int>(p >> 16 & 0xff);
            const int g = static_cast<int>(p >> 8 & 0xff);
            const int b = static_cast<int>(p & 0xff);
            if (r > 0x60 && std::abs(r - g) < 24 && std::abs(r - b) < 24) ++count;
        }
    XDestroyImage(image);
    return count;
}

// The preview's frames reach the host's window: the clock is seen inside it.
TEST(HostileXTest, PreviewShowsTheClockInsideTheHost) {
    TempDir dir;
    XServer x(640, 480);
    ASSERT_NE(x.display(), nullptr) << "Xvfb did not start";
    const Window host = make_host(x.display(), 40, 30, 320, 240);
    Program program(x, dir.path(), arguments({"/p", std::to_string(host)}));
    ASSERT_TRUE(program.wait_for_log("Full size background ready")) << program.output();
    EXPECT_TRUE(wait_until([&] { return silver_pixels(x.display(), 40, 30, 320, 240) > 100; }));
    // Nothing of it outside the host.
    EXPECT_EQ(silver_pixels(x.display(), 380, 30, 240, 240), 0);
    XDestroyWindow(x.display(), host);
    XSync(x.display(), False);
    EXPECT_EQ(program.wait_exit(), 0) << program.output();
    EXPECT_TRUE(program.logged("Window closed"));
    EXPECT_TRUE(no_errors(program));
}

// The host destroys its window at any moment after the preview's window is made inside it:
// while the GPU is set up, while the first frames are drawn, while the clock runs. The
// program ends with "Window closed" and exit code 0 every time.
TEST(HostileXTest, TheHostDestroyingItsWindowAtAnyMomentEndsThePreviewCleanly) {
    struct Case {
        const char* after;  // the log line after which the host's window is destroyed
        int delay_ms;       // and how long after it
        bool frozen;        // the program is stopped meanwhile: the window is gone before its next step
    };
    std::vector<Case> cases;
    for (const char* after : {"Resume: window creation took", "GPU adapter: ", "Startup: gpu setup took"}) {
        cases.push_back({after, 0, false});
        cases.push_back({after, 0, true});
    }
    for (int delay_ms : {50, 150, 300, 500, 700, 900})
        cases.push_back({"Resume: window creation took", delay_ms, false});
    cases.push_back({kFirstFrame, 0, false});
    cases.push_back({"Full size background ready", 0, false});
    for (const Case& c : cases) {
        const std::string label =
            std::string(c.after) + " + " + std::to_string(c.delay_ms) + " ms" + (c.frozen ? ", frozen" : "");
        TempDir dir;
        XServer x(640, 480);
        ASSERT_NE(x.display(), nullptr) << "Xvfb did not start";
        const Window host = make_host(x.display(), 20, 20, 320, 240);
        Program program(x, dir.path(), arguments({"/p", std::to_string(host)}));
        ASSERT_TRUE(program.wait_for_log(c.after)) << label << "\n" << program.output();
        if (c.frozen) kill(program.pid(), SIGSTOP);
        std::this_thread::sleep_for(std::chrono::milliseconds(c.delay_ms));
        XDestroyWindow(x.display(), host);
        XSync(x.display(), False);
        if (c.frozen) kill(program.pid(), SIGCONT);
        EXPECT_EQ(program.wait_exit(), 0) << label << "\n" << program.output();
        EXPECT_TRUE(program.logged("INFO  quarvelin_core::app] Window closed")) << label;
        EXPECT_EQ(program.output().find("Sanitizer"), std::string::npos) << label << "\n" << program.output();
    }
}

// Windows wider than the GPU's largest texture (8192 texels a side): a preview host and a
// full screen. The clock is drawn in their top left part; the cut is logged once, and the
// GPU reports no error at any frame.
TEST(HostileXTest, WindowsLargerThanTheGpuDrawsAreCutToItOnce) {
    struct Case {
        const char* label;
        std::uint32_t screen_width;
        std::uint32_t screen_height;
        bool preview;  // a host window of 9000 x 200 pixels, else full screen
    };
    const std::vector<Case> cases = {
        {"preview host of 9000x200", 640, 480, true},
        {"full screen of 8400x240", 8400, 240, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        XServer x(c.screen_width, c.screen_height);
        ASSERT_NE(x.display(), nullptr) << "Xvfb did not start";
        Program::Options options;
        Window host = 0;
        if (c.preview) {
            host = make_host(x.display(), 0, 0, 9000, 200);
            options.arguments = {"/p", std::to_string(host)};
        }
        Program program(x, dir.path(), options);
        ASSERT_TRUE(program.wait_for_log("Full size background ready")) << c.label << "\n" << program.output();
        // Every loading frame and the clock's first frames were drawn by now.
        int cuts = 0;
        for (const std::string& line : program.log_lines())
            if (line.find("is larger than the GPU draws") != std::string::npos) ++cuts;
        EXPECT_EQ(cuts, 1) << c.label;
        EXPECT_TRUE(program.logged("pixels a side at most); drawing 8192x")) << c.label;
        EXPECT_FALSE(program.logged("exceeded")) << c.label;
        EXPECT_FALSE(program.logged("is not configured")) << c.label;
        EXPECT_TRUE(no_errors(program)) << c.label;
        if (c.preview) {
            XDestroyWindow(x.display(), host);
            XSync(x.display(), False);
        } else {
            ASSERT_TRUE(x.xdotool({"key", "a"}, dir.path())) << c.label;
        }
        EXPECT_EQ(program.wait_exit(), 0) << c.label << "\n" << program.output();
    }
}

}  // namespace
