// Feeds arbitrary text through the face formula path (rewrite, compile with its test run,
// evaluation with and without a time, number reading) and the colour and number readers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "quarvelin/metadata/formula/face_syntax.hpp"
#include "quarvelin/metadata/formula/value_expression.hpp"
#include "quarvelin/settings/option_table.hpp"
#include "quarvelin/settings/system_time_format.hpp"

// Runs one fuzzer input through every text entry point and drops the results, so only crashes and
// sanitizer reports count. The option map is built on the first call and shared by all later
// inputs. It binds one option of each setting type. When the input compiles, it is also evaluated
// with and without a time.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarvelin;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    (void)parse_color(text);
    (void)parse_number(text);
    (void)windows_time_pattern(text);
    (void)rewrite_face_syntax(text);

    static const SettingsMap options = [] {
        SettingsMap map;
        map.insert("ballcolor", SettingValue::color({192, 192, 192}));
        map.insert("seconds", SettingValue::boolean(true));
        map.insert("size", SettingValue::number(90));
        map.insert("format", SettingValue::time_format(HourFormat::Auto));
        map.insert("theme", SettingValue::choice("dark"));
        return map;
    }();
    auto expression = ValueExpression::compile(text, options);
    if (expression) {
        const std::uint8_t seed = size > 0 ? data[0] : 0;
        // Each field stays in range; seed 255 gives year 2225, month 4, day 4, 15:15:45 and
        // millisecond 435, and day 1..28 fits every month.
        const ClockTime time{CalendarDate{1970 + seed, 1u + seed % 12, 1u + seed % 28}, seed % 24u, seed % 60u,
                             (seed * 7u) % 60u, (seed * 37u) % 1000u};
        (void)expression->evaluate(time);
        (void)expression->evaluate(std::nullopt);
        (void)expression->number_at(time);
        (void)expression->uses_variable("millisecond");
    }
    return 0;
}
