// Run-time evaluations of the parsed face and the debug texts of its element records.
#include <algorithm>
#include <cmath>

#include "quarvelin/metadata/clock_metadata.hpp"
#include "quarvelin/support/debug.hpp"
#include "quarvelin/support/numbers.hpp"

namespace quarvelin {

namespace {

// True when the formula cannot be evaluated without a time.
bool needs_time(const ValueExpression& expression) { return !expression.formula().evaluate(std::nullopt).has_value(); }

}  // namespace

// A rule follows the time when its formula cannot be evaluated without one; a formula that fails
// with no time for any other reason counts as well.
bool StyleRule::follows_time() const { return needs_time(value); }

// The returned value is rebuilt from the converted truth value or colour, so a stored value always
// has the kind its rule asks for; Tint and Fill both ask for a colour.
StyleValue StyleRule::evaluate(const ClockTime& time) const {
    Result<FormulaValue> result = value.formula().evaluate(time);
    if (!result) return std::nullopt;
    if (kind.code == StyleKind::Code::Show) {
        if (std::optional<bool> shown = result->as_bool()) return FormulaValue::boolean(*shown);
        return std::nullopt;
    }
    if (std::optional<Rgb> color = result->as_color()) return FormulaValue::color(*color);
    return std::nullopt;
}

// One rule or the size formula that needs the time is enough; with no rules and no size formula
// the answer is false.
bool ClockMetadata::follows_time() const {
    for (const StyleRule& rule : style_rules) {
        if (rule.follows_time()) return true;
    }
    return size && needs_time(*size);
}

std::optional<float> ClockMetadata::size_at(const ClockTime& time) const {
    if (!size) return std::nullopt;
    // A failing formula gives none, just like a missing one.
    Result<FormulaValue> result = size->formula().evaluate(time);
    if (!result) return std::nullopt;
    const std::optional<double> percent = result->as_number();
    // A size that is not a number counts as no size: it would never compare equal to the
    // last size and so restart the restyle at every frame.
    if (!percent || std::isnan(*percent)) return std::nullopt;
    // Examples: 45 gives 0.45, 150 clamps to 1.0 and 5 to 0.1; an infinite size clamps the same
    // way, and only NaN is dropped above.
    const double clamped = std::clamp(*percent, 10.0, 100.0);
    return static_cast<float>(clamped) / 100.0f;
}

namespace {

// Some(...) around the debug form of a record, or None.
template <class T>
std::string optional_form(const std::optional<T>& value) {
    // T needs a debug_form overload; debug_option wraps the text as Some(...) or None.
    return debug_option(value ? std::optional<std::string>(debug_form(*value)) : std::nullopt);
}

std::string optional_text(const std::optional<std::string>& text) {
    // Texts go through debug_text instead, since none of the debug_form overloads takes a string.
    return debug_option(text ? std::optional<std::string>(debug_text(*text)) : std::nullopt);
}

}  // namespace

std::string debug_form(const Point& point) { return debug_pair(debug_f32(point.x), debug_f32(point.y)); }

// A fade prints as a duration through format_duration, not as its bare millisecond count.
std::string debug_form(const Fade& fade) { return format_duration(fade.duration()); }

std::string debug_form(const Vembo& vembo) {
    return debug_record("Vembo", {{"anchor", optional_text(vembo.anchor)}, {"point", optional_form(vembo.point)}});
}

std::string debug_form(const Motion& motion) {
    return debug_record("Motion", {{"angle_expr", motion.angle_expr.debug()},
                                   {"center", optional_form(motion.center)},
                                   {"vembo_point", optional_form(motion.vembo_point)},
                                   {"absolute_angle", debug_bool(motion.absolute_angle)}});
}

std::string debug_form(const Carrier& carrier) {
    std::vector<std::string> chain;
    // The chain prints as a list of Motion records, nearest carrier first.
    for (const Motion& motion : carrier.chain) chain.push_back(debug_form(motion));
    return debug_record("Carrier", {{"parent", debug_text(carrier.parent)},
                                    {"absolute_angle", debug_bool(carrier.absolute_angle)},
                                    {"chain", debug_list(chain)}});
}

std::string debug_form(const GlyphPlacement& placement) {
    return debug_record("GlyphPlacement", {{"prefix", debug_text(placement.prefix)},
                                           {"marker", debug_text(placement.marker)},
                                           {"position", optional_form(placement.position)},
                                           {"fade", optional_form(placement.fade)}});
}

std::string debug_form(const ElementTransform& transform) {
    if (const auto* rotate = std::get_if<Rotate>(&transform)) {
        return debug_record("Rotate", {{"angle_expr", rotate->angle_expr.debug()},
                                       {"center", optional_form(rotate->center)},
                                       {"pivot", optional_text(rotate->pivot)},
                                       {"vembo", optional_form(rotate->vembo)},
                                       {"carrier", optional_form(rotate->carrier)}});
    }
    // Anything that is not a Rotate is a Sprite, the only other alternative of ElementTransform.
    const Sprite& sprite = std::get<Sprite>(transform);
    return debug_record("Sprite", {{"value_expr", sprite.value_expr.debug()},
                                   {"frames", debug_text(sprite.frames)},
                                   {"glyphs", optional_form(sprite.glyphs)}});
}

}  // namespace quarvelin
