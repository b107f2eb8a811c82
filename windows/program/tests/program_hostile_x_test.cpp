// The program quarvelin-vembo under an X desktop that does not play along: the server going
// away under a running clock, a preview host that destroys its window at any moment, host
// windows the GPU cannot cover and parents that are no windows to draw in. Each case runs
// under a fresh Xvfb of its own.
#include <string>
#include <vector>

#include "program_harness.hpp"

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
    };
    const std::vector<Case> cases = {
        {false, "Resume: window creation took"},
        {false, "GPU adapter: "},
        {false, kFirstFrame},
        {false, "Full size background ready"},
        {true, "Resume: window creation took"},
        {true, kFirstFrame},
        {true, "Full size background ready"},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.preview ? "preview" : "full screen") + ", after " + c.kill_after;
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
        ASSERT_TRUE(x.kill_server()) << label;
        EXPECT_EQ(program.wait_exit(), 1) << label << "\n" << program.output();
        EXPECT_NE(program.output().find(kDisplayLost), std::string::npos) << label << "\n" << program.output();
        EXPECT_EQ(program.output().find("Sanitizer"), std::string::npos) << label << "\n" << program.output();
    }
}

}  // namespace
