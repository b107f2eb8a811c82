// Time and memory from a face's text to its first clock frame: the parse and the first style
// update (as the renderer set-up does them), then the preparation worker on the headless
// device with the event-loop thread pumping the device's thread. One face per run, so that
// the peak resident memory printed is this face's:
//
//   first_frame_driver flat <elements>            shapes straight in the drawing, three hands
//   first_frame_driver parts <elements>           shapes and 64 hands in see-through groups
//   first_frame_driver layered <elements>         empty groups, and 64 hands each over a shape
//   first_frame_driver sprite <frames> [wrapped|see-through]
//                                                 a sprite over a dial of 5000 shapes, each
//                                                 frame alone or inside a wrapper group
//                                                 (plain, or with an opacity)
//   first_frame_driver file <face.svg>
//
// Prints one line: elements, bytes, seconds for parse + style, for the preparation and in
// all, and the peak resident memory in MiB. QUARVELIN_LOG sets the log levels (errors only
// without it); with QUARVELIN_PHASES set, the raster steps of the preparation are then
// timed one by one.
#include <fmt/format.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "quarvelin/metadata/parser.hpp"
#include "quarvelin/metadata/style.hpp"
#include "quarvelin/renderer/gpu/setup.hpp"
#include "quarvelin/renderer/svg/preparation/layers.hpp"
#include "quarvelin/renderer/svg/preparation/workers.hpp"
#include "quarvelin/svg/raster.hpp"
#include "quarvelin/support/log.hpp"
#include "quarvelin/svg/xml.hpp"

namespace {

using namespace quarvelin;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;

std::string face(std::string_view drawing, std::string_view items) {
    std::string text =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"1000\" viewBox=\"0 0 1000 1000\">";
    text += drawing;
    text += "<metadata><quarvelin>";
    text += items;
    text += "</quarvelin></metadata></svg>";
    return text;
}

std::string rect(long i, std::string_view fill = "#369") {
    return fmt::format("<rect x=\"{}\" y=\"{}\" width=\"3\" height=\"3\" fill=\"{}\"/>", i % 997, i % 991, fill);
}

// About `elements` elements: shapes straight in the drawing and three hands.
std::string flat(long elements) {
    std::string drawing;
    for (long i = 0; i < elements - 10; ++i) drawing += rect(i);
    for (const char* hand : {"hours", "minutes", "seconds"}) {
        drawing += fmt::format("<g id=\"{}\">{}</g>", hand, rect(1, "#000"));
    }
    return face(drawing,
                "<rotate id=\"hours\" value=\"$hour * 30\" center-x=\"500\" center-y=\"500\"/>"
                "<rotate id=\"minutes\" value=\"$minute * 6\" center-x=\"500\" center-y=\"500\"/>"
                "<rotate id=\"seconds\" value=\"$second * 6\" center-x=\"500\" center-y=\"500\"/>");
}

// About `elements` elements: shapes, and 64 hands (as many moving parts as a face may have)
// each in a see-through group of its own.
std::string parts(long elements) {
    std::string drawing;
    std::string items;
    for (long i = 0; i < elements - 200; ++i) drawing += rect(i);
    for (int p = 0; p < 64; ++p) {
        drawing += fmt::format("<g opacity=\"0.9\"><g id=\"hand{}\">{}</g></g>", p, rect(p, "#000"));
        items +=
            fmt::format("<rotate id=\"hand{}\" value=\"$second * 6 + {}\" center-x=\"500\" center-y=\"500\"/>", p, p);
    }
    return face(drawing, items);
}

// About `elements` elements, nearly all groups without shapes (which every layer keeps), and
// 64 hands with a shape before each, so that the face has 65 layers.
std::string layered(long elements) {
    std::string drawing;
    std::string items;
    for (long i = 0; i < elements - 200; ++i) drawing += "<g/>";
    for (int p = 0; p < 64; ++p) {
        drawing += rect(p) + fmt::format("<g id=\"hand{}\">{}</g>", p, rect(p, "#000"));
        items +=
            fmt::format("<rotate id=\"hand{}\" value=\"$second * 6 + {}\" center-x=\"500\" center-y=\"500\"/>", p, p);
    }
    return face(drawing, items);
}

// A dial of 5000 shapes and a sprite of `frames` frames, each frame alone or in a wrapper
// group ("<g>", or one that is see-through, "<g opacity=\"0.9\">").
std::string sprite(long frames, std::string_view wrapper) {
    std::string drawing;
    for (long i = 0; i < 5000; ++i) drawing += rect(i);
    for (long f = 0; f < frames; ++f) {
        const std::string frame = fmt::format("<g id=\"frame_{}\">{}</g>", f, rect(f, "#000"));
        drawing += wrapper.empty() ? frame : std::string(wrapper) + frame + "</g>";
    }
    return face(drawing, "<sprite id=\"s\" value=\"$second\" glyphs=\"frame\"/>");
}

std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

int usage() {
    std::fprintf(stderr,
                 "usage: first_frame_driver flat|parts|layered <elements> | sprite <frames> [wrapped|see-through] | "
                 "file <face.svg>\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const char* filter = std::getenv("QUARVELIN_LOG");
    log::configure(filter != nullptr ? filter : "error", "never", "");
    std::string text;
    const std::string shape = argv[1];
    if (shape == "flat") {
        text = flat(std::atol(argv[2]));
    } else if (shape == "parts") {
        text = parts(std::atol(argv[2]));
    } else if (shape == "layered") {
        text = layered(std::atol(argv[2]));
    } else if (shape == "sprite") {
        std::string_view wrapper;
        if (argc > 3 && std::strcmp(argv[3], "wrapped") == 0) wrapper = "<g>";
        if (argc > 3 && std::strcmp(argv[3], "see-through") == 0) wrapper = "<g opacity=\"0.9\">";
        text = sprite(std::atol(argv[2]), wrapper);
    } else if (shape == "file") {
        text = read_file(argv[2]);
    } else {
        return usage();
    }
    std::size_t elements = 0;
    if (auto document = xml::read(text)) elements = document->elements.size();

    setenv("EGL_PLATFORM", "surfaceless", 0);
    auto gpu = gpu::create_gpu();
    if (!gpu) {
        std::fprintf(stderr, "no headless GPU: %s\n", gpu.error().c_str());
        return 1;
    }
    auto pipelines = std::make_shared<const ClockPipelines>(create_clock_pipelines(*gpu, WGPUTextureFormat_BGRA8Unorm));

    const auto start = Clock::now();
    Result<LoadedFace> loaded = load_face(text, SettingsMap{});
    if (!loaded) {
        std::fprintf(stderr, "refused: %s\n", loaded.error().substr(0, 300).c_str());
        return 1;
    }
    ClockStyle style(std::move(*loaded));
    StyleChange change = style.update(ClockTime::test_time());
    auto* changed = std::get_if<StyleChanged>(&change);
    if (changed == nullptr) {
        std::fprintf(stderr, "the first update changed nothing\n");
        return 1;
    }
    const double parsed = seconds_since(start);

    const auto preparing = Clock::now();
    PreparationHandle handle = spawn_preparation(
        Preparation::create(PreparationGpu(gpu->device.share(), gpu->queue.share(), pipelines, gpu->device_thread),
                            changed->svg, changed->layers, changed->elements, kWidth, kHeight, changed->size));
    for (;;) {
        auto polled = handle.try_receive();
        if (polled.index() == 1) {
            gpu->device_thread->pump();
            auto& message = std::get<1>(polled);
            if (!message) {
                std::fprintf(stderr, "preparation failed: %s\n", message.error().substr(0, 300).c_str());
                return 1;
            }
            break;
        }
        if (polled.index() == 2) {
            std::fprintf(stderr, "the preparation sent nothing\n");
            return 1;
        }
        if (gpu->device_thread->pump() == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    const double prepared = seconds_since(preparing);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf(
        "%s %s: elements %zu, bytes %zu, parse+style %.2f s, preparation %.2f s, first frame %.2f s, peak %.0f MiB\n",
        argv[1], argv[2], elements, text.size(), parsed, prepared, parsed + prepared,
        static_cast<double>(usage.ru_maxrss) / 1024.0);
    if (std::getenv("QUARVELIN_PHASES") != nullptr) {
        // The raster steps one by one, each timed on its own.
        const PixelSize box = face_box_size(kWidth, kHeight, changed->size);
        auto phase = [](const char* name, auto&& run) {
            const auto begin = Clock::now();
            run();
            std::printf("  %-28s %.2f s\n", name, seconds_since(begin));
        };
        phase("xml::read", [&] { (void)xml::read(changed->svg); });
        phase("fitted_face_size", [&] { (void)fitted_face_size(changed->layers, box.width, box.height); });
        phase("rasterize_svg layer 0",
              [&] { (void)rasterize_svg(*changed->layers[0], preview_size(box).width, preview_size(box).height); });
        std::optional<RenderTree> tree;
        phase("parse_svg_tree", [&] {
            if (auto parsed_tree = parse_svg_tree(changed->svg)) tree.emplace(std::move(parsed_tree).value());
        });
        for (const ClockElement& element : tree ? changed->elements : std::vector<ClockElement>{}) {
            phase(element.id.c_str(),
                  [&] { (void)rasterize_element_in_place(*tree, element.id, box.width, box.height); });
        }
    }

    return 0;
}
