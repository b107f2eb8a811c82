// Run-time evaluations of the parsed face and the debug texts of its element records.
#include <algorithm>
#include <cmath>
#include <functional>

#include "formula_access.hpp"
#include "quarvelin/metadata/clock_metadata.hpp"
#include "quarvelin/support/debug.hpp"
#include "quarvelin/support/numbers.hpp"

namespace quarvelin {

using namespace metadata_parser;

// A rule follows the time when its formula fails to evaluate without one. Any such failure counts,
// not only an unbound time variable.
bool StyleRule::follows_time() const { return !evaluate_bare(value, std::nullopt).has_value(); }

// A formula that fails, or yields the wrong kind (no boolean for a Show rule, no color for any
// other), gives no style value rather than an error.
StyleValue StyleRule::evaluate(const ClockTime& time) const {
    Result<FormulaValue> result = evaluate_bare(value, time);
    if (!result) return std::nullopt;
    if (kind.code == StyleKind::Code::Show) {
        if (std::optional<bool> shown = value_as_bool(*result)) return boolean_value(*shown);
        return std::nullopt;
    }
    if (std::optional<Rgb> color = value_as_color(*result)) return color_value(*color);
    return std::nullopt;
}

// True as soon as one style rule, or the size formula, cannot be evaluated without a time. A face
// with neither is static.
bool ClockMetadata::follows_time() const {
    for (const StyleRule& rule : style_rules) {
        if (rule.follows_time()) return true;
    }
    return size && !evaluate_bare(*size, std::nullopt).has_value();
}

std::optional<float> ClockMetadata::size_at(const ClockTime& time) const {
    if (!size) return std::nullopt;
    Result<FormulaValue> result = evaluate_bare(*size, time);
    if (!result) return std::nullopt;
    const std::optional<double> percent = value_as_number(*result);
    // A size that is not a number counts as no size: it would never compare equal to the
    // last size and so restart the restyle at every frame.
    if (!percent || std::isnan(*percent)) return std::nullopt;
    // The percent is kept between 10 and 100 and then made a fraction: 150 gives 1.0, 5 gives 0.1,
    // 55 gives 0.55.
    const double clamped = std::clamp(*percent, 10.0, 100.0);
    return static_cast<float>(clamped) / 100.0f;
}

namespace {

// Formats a present value with form and hands the text, or nothing, to debug_option, so every
// optional field prints the same way.
template <class T>
std::string optional_form(const std::optional<T>& value,
                          const std::function<std::string(const T&)>& form) {
    return debug_option(value ? std::optional<std::string>(form(*value)) : std::nullopt);
}

std::string optional_point(const std::optional<Point>& point) {
    return optional_form<Point>(point, [](const Point& p) { return debug_form(p); });
}

std::string optional_text(const std::optional<std::string>& text) {
    return optional_form<std::string>(text, [](const std::string& t) { return debug_text(t); });
}

}  // namespace

std::string debug_form(const Point& point) {
    return debug_pair(debug_f32(point.x), debug_f32(point.y));
}

std::string debug_form(const Fade& fade) { return format_duration(fade.duration()); }

std::string debug_form(const Vembo& vembo) {
    return debug_record("Vembo", {{"anchor", optional_text(vembo.anchor)},
                                  {"point", optional_point(vembo.point)}});
}

std::string debug_form(const Motion& motion) {
    return debug_record("Motion", {{"angle_expr", debug_expression(motion.angle_expr)},
                                   {"center", optional_point(motion.center)},
                                   {"vembo_point", optional_point(motion.vembo_point)},
                                   {"absolute_angle", debug_bool(motion.absolute_angle)}});
}

// Each motion in the chain is formatted in order and listed.
std::string debug_form(const Carrier& carrier) {
    std::vector<std::string> chain;
    for (const Motion& motion : carrier.chain) chain.push_back(debug_form(motion));
    return debug_record("Carrier", {{"parent", debug_text(carrier.parent)},
                                    {"absolute_angle", debug_bool(carrier.absolute_angle)},
                                    {"chain", debug_list(chain)}});
}

std::string debug_form(const GlyphPlacement& placement) {
    return debug_record(
        "GlyphPlacement",
        {{"prefix", debug_text(placement.prefix)},
         {"marker", debug_text(placement.marker)},
         {"position", optional_point(placement.position)},
         {"fade", optional_form<Fade>(placement.fade, [](const Fade& f) { return debug_form(f); })}});
}

// A Rotate prints its angle, center, pivot and optional vembo and carrier; any other alternative
// is read as a Sprite below.
std::string debug_form(const ElementTransform& transform) {
    if (const auto* rotate = std::get_if<Rotate>(&transform)) {
        return debug_record(
            "Rotate",
            {{"angle_expr", debug_expression(rotate->angle_expr)},
             {"center", optional_point(rotate->center)},
             {"pivot", optional_text(rotate->pivot)},
             {"vembo", optional_form<Vembo>(rotate->vembo, [](const Vembo& v) { return debug_form(v); })},
             {"carrier",
              optional_form<Carrier>(rotate->carrier, [](const Carrier& c) { return debug_form(c); })}});
    }
    const Sprite& sprite = std::get<Sprite>(transform);
    return debug_record(
        "Sprite", {{"value_expr", debug_expression(sprite.value_expr)},
                   {"frames", debug_text(sprite.frames)},
                   {"glyphs", optional_form<GlyphPlacement>(sprite.glyphs, [](const GlyphPlacement& g) {
                        return debug_form(g);
                    })}});
}

}  // namespace quarvelin
