// The style of a running face: tells at any moment whether the look (shown and hidden
// groups, colours, size) has changed and, if so, builds the new drawing.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quarvelin/metadata/clock_metadata.hpp"
#include "quarvelin/metadata/parser.hpp"

namespace quarvelin {

struct StyleUnchanged {};
struct StyleFailed {
    std::string error;
};
struct StyleChanged {
    std::string svg;                                 // recoloured; hidden groups still in it
    std::vector<std::optional<std::string>> layers;  // one per visible element, plus one
    std::vector<ClockElement> elements;              // the visible elements, drawing order
    std::optional<Fade> fade;                        // longest fade among changed rules
    float size = 0.9f;                               // fraction of the window
};
using StyleChange = std::variant<StyleUnchanged, StyleFailed, StyleChanged>;

class ClockStyle {
public:
    // `svg` is the face text as the renderer holds it (already cropped to the bounds); it is
    // read at the first update, once.
    ClockStyle(std::string svg, ClockMetadata metadata);
    // A face as loaded, whose text was read already.
    explicit ClockStyle(LoadedFace face);

    // The first call always builds the look; later calls evaluate only when the style
    // follows the time, and build only when a value or the size changed.
    StyleChange update(const ClockTime& time);
    // Forgets the last evaluation, so that the next update evaluates and builds again.
    void forget_last_values() { last_values_.reset(); }

    const std::string& svg() const { return svg_; }
    const ClockMetadata& metadata() const { return metadata_; }
    const std::optional<std::vector<StyleValue>>& last_values() const { return last_values_; }

private:
    // The tree of the text, read at the first call (or the reading's error).
    const Result<SharedSvg>& parsed();

    std::string svg_;
    ClockMetadata metadata_;
    std::optional<std::vector<StyleValue>> last_values_;
    float last_size_ = 0.9f;
    std::optional<Result<SharedSvg>> parsed_;
    std::optional<bool> follows_time_;  // the formulas never change, so asked once
};

// Steps of the update, open for tests and benchmarks.
bool style_values_equal(const std::vector<StyleValue>& a, const std::vector<StyleValue>& b);
std::optional<Fade> longest_changed_fade(const std::vector<StyleRule>& rules, const std::vector<StyleValue>& old_values,
                                         const std::vector<StyleValue>& new_values);

}  // namespace quarvelin
