/*
 * Implements the settings map. Lookups go through find, and the typed getters wrap it with one
 * template that copies the content when the kind matches. merge, with_defaults and
 * resolve_auto_time_format each take a map by value, change it and return it, so calls can be
 * chained.
 */
#include "quarvelin/settings/settings_map.hpp"

#include "quarvelin/settings/system_time_format.hpp"

namespace quarvelin {
namespace {

// A copy of the value's content through one of its if_ accessors; nothing when the value is
// absent or of another kind.
template <class T>
std::optional<T> content(const SettingValue* value, const T* (SettingValue::*get)() const) {
    // A null value and a value of another kind both fall through to nothing.
    if (const T* found = value ? (value->*get)() : nullptr) return *found;
    return std::nullopt;
}

}  // namespace

const SettingValue* SettingsMap::find(std::string_view name) const {
    const auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second;
}

std::optional<SettingValue> SettingsMap::get(std::string_view name) const {
    if (const SettingValue* value = find(name)) return *value;
    return std::nullopt;
}

void SettingsMap::insert(std::string_view name, SettingValue value) {
    // Looking the name up first keeps the std::less<> lookup by string_view. A std::string key is
    // built only when the name is new.
    const auto it = entries_.find(name);
    if (it != entries_.end()) {
        it->second = std::move(value);
    } else {
        entries_.emplace(std::string(name), std::move(value));
    }
}

std::optional<bool> SettingsMap::boolean(std::string_view name) const {
    return content(find(name), &SettingValue::if_boolean);
}

std::optional<Rgb> SettingsMap::color(std::string_view name) const {
    return content(find(name), &SettingValue::if_color);
}

std::optional<HourFormat> SettingsMap::time_format(std::string_view name) const {
    return content(find(name), &SettingValue::if_time_format);
}

std::optional<std::int32_t> SettingsMap::number(std::string_view name) const {
    return content(find(name), &SettingValue::if_number);
}

std::optional<std::string> SettingsMap::choice(std::string_view name) const {
    return content(find(name), &SettingValue::if_choice);
}

SettingsMap SettingsMap::merge(SettingsMap base, SettingsMap over) {
    // The entries of over are moved out, so over is used up. For base {size 90, seconds false} and
    // over {size 60, extra x}, the result holds size 60, seconds false and extra x.
    for (auto& [name, value] : over.entries_) base.insert(name, std::move(value));
    return base;
}

SettingsMap SettingsMap::with_defaults(SettingsMap map, std::span<const OptionSpec> table) {
    for (const OptionSpec& option : table)
        if (!map.contains(option.name)) map.insert(option.name, option.default_value());
    return map;
}

SettingsMap SettingsMap::resolve_auto_time_format(SettingsMap map) {
    return resolve_auto_time_format(std::move(map), [] { return system_time_format(); });
}

SettingsMap SettingsMap::resolve_auto_time_format(SettingsMap map, const std::function<HourFormat()>& system_format) {
    for (auto& [name, value] : map.entries_) {
        const HourFormat* format = value.if_time_format();
        // The system source is called again for each Auto entry, not once per map.
        if (format && *format == HourFormat::Auto) value = SettingValue::time_format(system_format());
    }
    return map;
}

}  // namespace quarvelin
