// How loading a face (the parse) and its first style update grow with the face: generated
// faces of about 1k, 10k and 60k elements (the last, with the items of the shapes that have
// one per group, near the limit of elements a face may hold), ordinary and in several
// hostile shapes. Each figure is one load plus one first update, as the renderer set-up does
// them; the ordinary face of the same size is the yardstick, and near-linear growth shows as
// a time per element that stays about the same from one size to the next (the counter
// "per_element").
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <string>

#include "quarvelin/metadata/parser.hpp"
#include "quarvelin/metadata/style.hpp"
#include "quarvelin/support/log.hpp"

namespace {

using namespace quarvelin;

constexpr int kParts = 64;  // moving parts in the faces that have many: as many as a face may have

std::string face(std::string_view drawing, std::string_view items) {
    std::string text =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
        "width=\"1000\" height=\"1000\" viewBox=\"0 0 1000 1000\">";
    text += drawing;
    text += "<metadata><quarvelin>";
    text += items;
    text += "</quarvelin></metadata></svg>";
    return text;
}

std::string rect(int i, std::string_view fill = "#336699") {
    return fmt::format("<rect x=\"{}\" y=\"{}\" width=\"3\" height=\"3\" fill=\"{}\"/>", i % 997, i % 991, fill);
}

// Three hands and a dial of n / 2 groups with one shape each; a tint and a show rule
// that follow the time.
std::string ordinary(int n) {
    std::string drawing;
    for (int i = 0; i < n / 2; ++i) drawing += fmt::format("<g id=\"d{}\">{}</g>", i, rect(i));
    for (const char* hand : {"hours", "minutes", "seconds"}) {
        drawing += fmt::format("<g id=\"{}\">{}</g>", hand, rect(1, "#000"));
    }
    return face(drawing,
                "<rotate id=\"hours\" value=\"$hour * 30\" center-x=\"500\" center-y=\"500\"/>"
                "<rotate id=\"minutes\" value=\"$minute * 6\" center-x=\"500\" center-y=\"500\"/>"
                "<rotate id=\"seconds\" value=\"$second * 6\" center-x=\"500\" center-y=\"500\"/>"
                "<tint id=\"d0 d1\" from=\"#336699\" value=\"if($hour lt 12, #993366, #669933)\"/>"
                "<show id=\"d2\" value=\"$second % 2 == 0\"/>");
}

// n / 2 gradients, each referring to the next, the last with stops; n / 2 shapes, shape
// i filled with gradient i; the group of the shapes is tinted.
std::string gradient_chain(int n) {
    std::string drawing = "<defs>";
    const int count = n / 2;
    for (int i = 0; i + 1 < count; ++i) {
        drawing += fmt::format("<linearGradient id=\"lg{}\" xlink:href=\"#lg{}\"/>", i, i + 1);
    }
    drawing += fmt::format(
        "<linearGradient id=\"lg{}\"><stop offset=\"0\" stop-color=\"#ff0000\"/>"
        "<stop offset=\"1\" stop-color=\"#0000ff\"/></linearGradient></defs><g id=\"shapes\">",
        count - 1);
    for (int i = 0; i < count; ++i) drawing += rect(i, fmt::format("url(#lg{})", i));
    drawing += "</g>";
    return face(drawing, "<tint id=\"shapes\" from=\"#ff0000\" value=\"if($hour lt 12, #00ff00, #ffff00)\"/>");
}

// n / 2 gradients in one loop of references, none with stops; n / 2 shapes using them.
std::string gradient_loop(int n) {
    std::string drawing = "<defs>";
    const int count = n / 2;
    for (int i = 0; i < count; ++i) {
        drawing += fmt::format("<linearGradient id=\"lg{}\" href=\"#lg{}\"/>", i, (i + 1) % count);
    }
    drawing += "</defs><g id=\"shapes\">";
    for (int i = 0; i < count; ++i) drawing += rect(i, fmt::format("url(#lg{})", i));
    drawing += "</g>";
    return face(drawing, "<fill id=\"shapes\" value=\"if($hour lt 12, #00ff00, #ffff00)\"/>");
}

// n shapes in n / 5 groups; a fill names every group and as many ids that name nothing.
std::string many_ids(int n) {
    std::string drawing;
    std::string ids;
    for (int g = 0; g < n / 5; ++g) {
        drawing += fmt::format("<g id=\"g{}\">", g);
        for (int k = 0; k < 4; ++k) drawing += rect(g * 4 + k);
        drawing += "</g>";
        ids += fmt::format("g{} missing{} ", g, g);
    }
    return face(drawing, fmt::format("<fill id=\"{}\" value=\"if($hour lt 12, #00ff00, #ffff00)\"/>", ids));
}

// Stacks of 250 nested groups, a shape and a moving part at the bottom of some; a show
// rule hides the outermost group of every other stack.
std::string deep_nesting(int n) {
    constexpr int depth = 250;
    std::string drawing;
    std::string hidden;
    std::string items;
    const int stacks = std::max(1, n / (depth + 1));
    for (int s = 0; s < stacks; ++s) {
        for (int d = 0; d < depth; ++d) drawing += fmt::format("<g id=\"s{}_{}\">", s, d);
        drawing += rect(s);
        if (s < kParts) {
            drawing += fmt::format("<g id=\"part{}\">{}</g>", s, rect(s, "#000"));
            items += fmt::format("<rotate id=\"part{}\" value=\"$second * 6\"/>", s);
        }
        for (int d = 0; d < depth; ++d) drawing += "</g>";
        if (s % 2 == 0) hidden += fmt::format("s{}_0 ", s);
    }
    items += fmt::format("<show id=\"{}\" value=\"$second % 2 == 1\"/>", hidden);
    return face(drawing, items);
}

// 64 moving parts with shapes between each two; each part turns about a pivot.
std::string many_parts(int n) {
    std::string drawing;
    std::string items;
    const int between = std::max(1, n / kParts - 3);
    for (int p = 0; p < kParts; ++p) {
        for (int k = 0; k < between; ++k) drawing += rect(p * between + k);
        drawing += fmt::format("<g id=\"hand{}\">{}</g><circle id=\"pin{}\" cx=\"{}\" cy=\"{}\" r=\"1\"/>", p,
                               rect(p, "#000"), p, p * 9, p * 7);
        items += fmt::format("<rotate id=\"hand{}\" value=\"$second * 6 + {}\" pivot=\"pin{}\"/>", p, p, p);
    }
    return face(drawing, items);
}

// 64 moving parts, each riding on the one before it, over n shapes.
std::string carrier_chain(int n) {
    std::string drawing;
    std::string items;
    for (int i = 0; i < n - 2 * kParts; ++i) drawing += rect(i);
    for (int p = 0; p < kParts; ++p) {
        drawing += fmt::format("<g id=\"arm{}\">{}</g>", p, rect(p, "#000"));
        items += fmt::format("<rotate id=\"arm{}\" value=\"$second * 6\" center-x=\"500\" center-y=\"500\"{}/>", p,
                             p == 0 ? std::string() : fmt::format(" parent=\"arm{}\"", p - 1));
    }
    return face(drawing, items);
}

// n / 2 groups, each shown by a rule of its own that follows the time.
std::string many_rules(int n) {
    std::string drawing;
    std::string items;
    for (int i = 0; i < n / 2; ++i) {
        drawing += fmt::format("<g id=\"d{}\">{}</g>", i, rect(i));
        items += fmt::format("<show id=\"d{}\" value=\"$second % 2 == {}\"/>", i, i % 2);
    }
    return face(drawing, items);
}

// 64 parts that circle and keep upright, each the group of 1 / 64 of the drawing: the
// markers to measure hold everything.
std::string big_markers(int n) {
    std::string drawing;
    std::string items;
    const int shapes = std::max(1, n / kParts - 1);
    for (int p = 0; p < kParts; ++p) {
        drawing += fmt::format("<g id=\"ball{}\">", p);
        for (int k = 0; k < shapes; ++k) drawing += rect(p * shapes + k);
        drawing += "</g>";
        items += fmt::format("<vembo id=\"ball{}\" value=\"$second * 6\" center-x=\"500\" center-y=\"500\"/>", p);
    }
    return face(drawing, items);
}

void parse_and_update(benchmark::State& state, std::string (*make)(int)) {
    // The hostile faces warn (missing ids, gradients without stops): the lines are written,
    // to nowhere.
    log::configure("warn", "never", "/dev/null");
    const int n = static_cast<int>(state.range(0));
    const std::string text = make(n);
    const SettingsMap settings;
    for (auto _ : state) {
        Result<LoadedFace> face = load_face(text, settings);
        if (!face) {
            state.SkipWithError(face.error().substr(0, 200).c_str());
            return;
        }
        ClockStyle style(std::move(*face));
        StyleChange change = style.update(ClockTime::test_time());
        if (!std::holds_alternative<StyleChanged>(change)) state.SkipWithError("the first update changed nothing");
        benchmark::DoNotOptimize(change);
    }
    state.counters["bytes"] = static_cast<double>(text.size());
    state.counters["per_element"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

#define GROWTH(name, make)                                                \
    void name(benchmark::State& state) { parse_and_update(state, make); } \
    BENCHMARK(name)->Arg(1000)->Arg(10000)->Arg(60000)->Unit(benchmark::kMillisecond)->UseRealTime()

GROWTH(BM_Growth_Ordinary, ordinary);
GROWTH(BM_Growth_GradientChain, gradient_chain);
GROWTH(BM_Growth_GradientLoop, gradient_loop);
GROWTH(BM_Growth_FillNamingManyIds, many_ids);
GROWTH(BM_Growth_DeepNesting, deep_nesting);
GROWTH(BM_Growth_ManyMovingParts, many_parts);
GROWTH(BM_Growth_CarrierChain, carrier_chain);
GROWTH(BM_Growth_ManyStyleRules, many_rules);
GROWTH(BM_Growth_BigMarkers, big_markers);

}  // namespace
