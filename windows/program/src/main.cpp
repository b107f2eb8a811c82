// The screensaver program quarvelin-vembo: full screen (no argument, /s), preview inside a
// host window (/p and its X11 window id), settings (/c), or a face file, with option
// overrides ("--size 60").
#include <gtk/gtk.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "quarvelin/app/app.hpp"
#include "quarvelin/app/sdl_shell.hpp"
#include "quarvelin/builtin_face/builtin_face.hpp"
#include "quarvelin/builtin_face/face_options.hpp"
#include "quarvelin/gtk_dialog/show_settings_dialog.hpp"
#include "quarvelin/gtk_dialog/start_gtk.hpp"
#include "quarvelin/program/about.hpp"
#include "quarvelin/program/clock_renderer_factory.hpp"
#include "quarvelin/program/gpu_work_forwarding.hpp"
#include "quarvelin/program/run_mode.hpp"
#include "quarvelin/program/settings_mode.hpp"
#include "quarvelin/settings/system_time_format.hpp"
#include "quarvelin/settings_store/settings_store.hpp"
#include "quarvelin/support/log.hpp"
#include "quarvelin/support/process.hpp"

namespace quarvelin {
namespace {

constexpr const char* kTarget = "quarvelin_windows";
constexpr std::uint64_t kUpdateIntervalMs = 1000;

bool path_exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(path), error);
}

ViewDependencies view_dependencies(std::shared_ptr<GpuWorkForwarding> forwarding, FrameRoute route) {
    ViewDependencies dependencies;
    dependencies.create_renderer = clock_renderer_factory(std::move(forwarding), route);
    return dependencies;
}

// A modal GTK message box without a parent.
void show_error_box(const std::string& caption, const std::string& text) {
    if (!start_gtk()) return;
    GtkWidget* box =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    while (gtk_events_pending()) gtk_main_iteration();
}

void run_settings() {
    SettingsModeOperations operations;
    operations.load = [] { return load_settings(kBuiltinFaceName, FACE_OPTIONS); };
    operations.show_dialog = [](const SettingsMap& current) {
        return show_settings_dialog(
            DialogRequest{kBuiltinFaceName, kProgramVersion, kProgramNotice, FACE_OPTIONS, current});
    };
    operations.save = [](const SettingsMap& settings) -> Result<void> {
        auto saved = save_settings(kBuiltinFaceName, FACE_OPTIONS, settings);
        if (!saved) return fail(saved.error().message);
        return {};
    };
    operations.show_error_box = show_error_box;
    run_settings_mode(operations);
}

// The clock modes: full screen, face file and preview. The loop and the application are
// released here, on the main thread, the loop first.
Result<void> run_clock(RunMode mode, const std::vector<std::string>& arguments) {
    if (mode == RunMode::Preview && arguments.size() < 2) {
        QV_ERROR(kTarget, "Preview mode requires window handle");
        end_process(1);
    }
    auto loop = SdlEventLoop::create();
    QV_TRY(loop);
    // GPU work that the renderer's workers hand to this thread wakes the loop and runs at once.
    auto forwarding = std::make_shared<GpuWorkForwarding>(&SdlEventLoop::wake);
    (*loop)->set_wake_handler([forwarding] { forwarding->pump(); });

    // A preview draws inside the host's window, which the host may destroy at any moment: its
    // frames go to the window through the CPU, never through a GPU surface of the window.
    std::optional<PreviewParent> preview_parent;
    if (mode == RunMode::Preview) {
        const std::optional<std::uint64_t> handle = read_window_handle(arguments[1]);
        const std::optional<WindowSize> size = handle ? (*loop)->client_size(*handle) : std::nullopt;
        if (handle && size) {
            preview_parent = PreviewParent{*handle, std::max(size->width, 1u), std::max(size->height, 1u)};
        }
    }
    const FrameRoute route = preview_parent ? FrameRoute::CopiedThroughCpu : FrameRoute::WindowSurface;

    std::unique_ptr<App> app;
    if (mode == RunMode::FaceFile) {
        auto made = App::from_file(arguments.front(), kUpdateIntervalMs, view_dependencies(forwarding, route));
        QV_TRY(made);
        app = std::move(made).value();
    } else {
        app = App::from_content(std::string(vembo_face_svg()), kUpdateIntervalMs, view_dependencies(forwarding, route));
    }
    app->set_settings(assemble_settings(load_settings(kBuiltinFaceName, FACE_OPTIONS), arguments,
                                        [] { return system_time_format(); }));

    if (mode == RunMode::Preview) {
        if (preview_parent) {
            app->set_preview_parent(preview_parent);
        } else {
            QV_ERROR(kTarget, "Invalid preview window handle: {}", arguments[1]);
        }
    } else {
        (*loop)->hide_cursor();
        app->set_full_screen(true);
        app->set_exit_on_input(true);
    }

    auto ran = (*loop)->run(*app);
    if (!ran) {
        // Nothing of the window or the GPU's surface is released after a failed loop (a
        // broken display ends the process from inside the loop, with its error line).
        static_cast<void>(app.release());
        static_cast<void>(loop->release());
        return fail(std::move(ran).error());
    }
    std::optional<std::string> failure = app->failure();
    loop->reset();
    app.reset();
    if (failure) return fail(std::move(*failure));
    return {};
}

// Large blocks (canvases of the preparation, the GPU library's frame textures) come from the
// system and go back to it when freed. Left to itself, the allocator raises its threshold
// after the first large block is freed and then keeps such blocks in each thread's heap, so
// every worker and render thread would hold its own frame-sized leftovers.
void release_large_blocks_at_once() {
    constexpr int kLargeBlock = 1 << 20;
    mallopt(M_MMAP_THRESHOLD, kLargeBlock);
    mallopt(M_TRIM_THRESHOLD, kLargeBlock);
}

int run(int argc, char** argv) {
    // Before anything opens a file or a connection, which would otherwise take the number of
    // a closed standard stream and receive what is written to it.
    open_missing_standard_streams();
    release_large_blocks_at_once();
    log::init_from_env();
    std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    const RunMode mode = select_run_mode(arguments, path_exists);
    if (mode == RunMode::Settings) {
        run_settings();
        return 0;
    }
    // Before any other thread starts, so that every thread leaves the signals to the loop.
    close_loop_on_signals();
    if (auto ran = run_clock(mode, arguments); !ran) {
        std::fprintf(stderr, "Error: %s\n", ran.error().c_str());
        return 1;
    }
    return 0;
}

}  // namespace
}  // namespace quarvelin

// Everything of the program's own has been released by now; worker threads that still run
// must not meet destroyed libraries.
int main(int argc, char** argv) { quarvelin::end_process(quarvelin::run(argc, argv)); }
