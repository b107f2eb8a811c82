/*
 * A map from setting names to typed values. Each typed getter returns nullopt both for a missing
 * name and for a value of another kind. merge, with_defaults and resolve_auto_time_format take the
 * map by value and return a new one, so they can be chained.
 */
#include "quarvelin/settings/settings_map.hpp"

#include "quarvelin/settings/system/time_format.hpp"

namespace quarvelin {

const SettingValue* SettingsMap::find(std::string_view name) const {
    const auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second;
}

std::optional<SettingValue> SettingsMap::get(std::string_view name) const {
    if (const SettingValue* value = find(name)) return *value;
    return std::nullopt;
}

// Overwrites a value under an existing name; a string key is only built for a new name.
void SettingsMap::insert(std::string_view name, SettingValue value) {
    const auto it = entries_.find(name);
    if (it != entries_.end()) {
        it->second = std::move(value);
    } else {
        entries_.emplace(std::string(name), std::move(value));
    }
}

// Missing and differently typed settings both give nullopt and cannot be told apart here.
std::optional<bool> SettingsMap::boolean(std::string_view name) const {
    const SettingValue* value = find(name);
    if (const bool* content = value ? value->if_boolean() : nullptr) return *content;
    return std::nullopt;
}

std::optional<Rgb> SettingsMap::color(std::string_view name) const {
    const SettingValue* value = find(name);
    if (const Rgb* content = value ? value->if_color() : nullptr) return *content;
    return std::nullopt;
}

std::optional<HourFormat> SettingsMap::time_format(std::string_view name) const {
    const SettingValue* value = find(name);
    if (const HourFormat* content = value ? value->if_time_format() : nullptr) return *content;
    return std::nullopt;
}

std::optional<std::int32_t> SettingsMap::number(std::string_view name) const {
    const SettingValue* value = find(name);
    if (const std::int32_t* content = value ? value->if_number() : nullptr) return *content;
    return std::nullopt;
}

std::optional<std::string> SettingsMap::choice(std::string_view name) const {
    const SettingValue* value = find(name);
    if (const std::string* content = value ? value->if_choice() : nullptr) return *content;
    return std::nullopt;
}

// On a shared name the value from over wins. Values are moved out of over, which is a local copy.
SettingsMap SettingsMap::merge(SettingsMap base, SettingsMap over) {
    for (auto& [name, value] : over.entries_) base.insert(name, std::move(value));
    return base;
}

// Only missing names get their table default; a present value stays even if its kind differs from
// the option's.
SettingsMap SettingsMap::with_defaults(SettingsMap map, std::span<const OptionSpec> table) {
    for (const OptionSpec& option : table)
        if (!map.contains(option.name)) map.insert(option.name, option.default_value());
    return map;
}

SettingsMap SettingsMap::resolve_auto_time_format(SettingsMap map) {
    return resolve_auto_time_format(std::move(map), [] { return system_time_format(); });
}

// Replaces each Auto time format with system_format(), called once per Auto entry; other values
// are untouched.
SettingsMap SettingsMap::resolve_auto_time_format(SettingsMap map,
                                                  const std::function<HourFormat()>& system_format) {
    for (auto& [name, value] : map.entries_) {
        const HourFormat* format = value.if_time_format();
        if (format && *format == HourFormat::Auto) value = SettingValue::time_format(system_format());
    }
    return map;
}

}  // namespace quarvelin
