/*
 * Builds a settings map from command-line overrides written as "--name value", looks each name up
 * in an option table, and parses each value with that option's parser.
 */
#include "quarvelin/settings/args.hpp"

#include "quarvelin/support/log.hpp"

namespace quarvelin {
namespace {

constexpr const char* kTarget = "quarvelin_core::settings";

const OptionSpec* find_option(std::span<const OptionSpec> table, std::string_view name) {
    for (const OptionSpec& option : table)
        if (option.name == name) return &option;
    return nullptr;
}

}  // namespace

SettingsMap settings_from_args(std::span<const std::string> arguments, std::span<const OptionSpec> table) {
    SettingsMap map;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // Names match exactly and case-sensitively, so "--Size" and "--size=80" are passed over,
        // as is anything without the "--" prefix.
        if (!argument.starts_with("--")) continue;
        const OptionSpec* option = find_option(table, argument.substr(2));
        if (option == nullptr) continue;
        // A known override always takes the next argument, whatever it looks like.
        std::optional<SettingValue> value;
        if (i + 1 < arguments.size()) {
            ++i;
            value = option->parse_value(arguments[i]);
        }
        // A missing or unreadable value is reported and dropped. A later valid repeat of the same
        // name still wins, because insert overwrites.
        if (!value) {
            QV_WARN(kTarget, "{} needs {}", argument, option->expected_text());
            continue;
        }
        map.insert(option->name, std::move(*value));
    }
    return map;
}

}  // namespace quarvelin
