// The parsed face: its moving parts (in drawing order), style rules, size formula, bounds
// rectangle and background colour, with the small evaluations the running clock asks of them.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quarvelin/color/color.hpp"
#include "quarvelin/metadata/formula/value_expression.hpp"
#include "quarvelin/svg/bounds.hpp"
#include "quarvelin/timing/duration.hpp"

namespace quarvelin {

// A point in canvas units of the bounded drawing.
struct Point {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const Point&, const Point&) = default;
};

// A crossfade length in whole milliseconds.
struct Fade {
    std::uint64_t milliseconds = 0;
    Duration duration() const { return Duration::from_millis(milliseconds); }
    friend auto operator<=>(const Fade&, const Fade&) = default;
};

// A part that circles the centre and keeps upright.
struct Vembo {
    std::optional<std::string> anchor;  // marker whose centre travels; none: the group itself
    std::optional<Point> point;         // that centre, filled after the markers are resolved
};

// One step of a carrier chain: the motion of one carrying part.
struct Motion {
    ValueExpression angle_expr;
    std::optional<Point> center;
    std::optional<Point> vembo_point;
    bool absolute_angle = false;
};

// The part rides on another turning or circling part.
struct Carrier {
    std::string parent;
    bool absolute_angle = true;  // keeps its own angle, only its centre is carried
    std::vector<Motion> chain;   // nearest carrier first
};

// Where the frames of a sprite are drawn: on the centre of a marker.
struct GlyphPlacement {
    std::string prefix;
    std::string marker;
    std::optional<Point> position;
    std::optional<Fade> fade;
};

struct Rotate {
    ValueExpression angle_expr;
    std::optional<Point> center;
    std::optional<std::string> pivot;
    std::optional<Vembo> vembo;
    std::optional<Carrier> carrier;
};

struct Sprite {
    ValueExpression value_expr;
    std::string frames;  // frame groups are named frames + "_" + digits
    std::optional<GlyphPlacement> glyphs;
};

using ElementTransform = std::variant<Rotate, Sprite>;

struct ClockElement {
    std::string id;
    ElementTransform transform;
};

// The kind of a style rule; a tint also carries the colour the groups are drawn in.
struct StyleKind {
    enum class Code : std::uint8_t { Show = 0, Tint = 1, Fill = 2 };
    Code code = Code::Show;
    Rgb from{};  // Tint only

    static StyleKind show() { return {Code::Show, {}}; }
    static StyleKind tint(Rgb from) { return {Code::Tint, from}; }
    static StyleKind fill() { return {Code::Fill, {}}; }
};

// The value of one style rule at one time: none when its formula failed.
using StyleValue = std::optional<FormulaValue>;

struct StyleRule {
    std::vector<std::string> ids;
    ValueExpression value;
    std::optional<Fade> fade;
    StyleKind kind;

    // True when the value cannot be evaluated without a time.
    bool follows_time() const;
    // A Show rule gives a truth value, a Tint or Fill rule a colour; anything else, or a
    // failing formula, gives none. Never logs.
    StyleValue evaluate(const ClockTime& time) const;
};

struct ClockMetadata {
    std::vector<ClockElement> elements;   // drawing order
    std::vector<StyleRule> style_rules;   // document order
    std::optional<ValueExpression> size;  // percent of the window
    std::optional<BoundsRect> bounds;
    std::optional<Rgb> background;

    // True when a style rule or the size formula reads the time.
    bool follows_time() const;
    // The size as a fraction of the window (0.1 to 1.0), or none when there is no size
    // formula, it fails, or it gives no number (NaN included).
    std::optional<float> size_at(const ClockTime& time) const;
};

// Debug texts of the element records, as log lines and error texts quote them:
// Rotate { angle_expr: ValueExpression("0"), center: Some((1.0, 2.0)), pivot: None, ... }.
std::string debug_form(const Point& point);
std::string debug_form(const Fade& fade);
std::string debug_form(const Vembo& vembo);
std::string debug_form(const Motion& motion);
std::string debug_form(const Carrier& carrier);
std::string debug_form(const GlyphPlacement& placement);
std::string debug_form(const ElementTransform& transform);

}  // namespace quarvelin
