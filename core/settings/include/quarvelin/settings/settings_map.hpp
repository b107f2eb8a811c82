// The settings of a running clock (and the option map of a face): an ordered map from option
// name to value, with typed getters, merging, defaults and the clock format of the system.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quarvelin/settings/option_table.hpp"
#include "quarvelin/settings/setting_value.hpp"

namespace quarvelin {

class SettingsMap {
public:
    using Entries = std::map<std::string, SettingValue, std::less<>>;  // names byte by byte

    std::optional<SettingValue> get(std::string_view name) const;
    // Replaces an existing value of that name.
    void insert(std::string_view name, SettingValue value);

    // Each gives nothing when the name is absent or holds a value of another kind.
    std::optional<bool> boolean(std::string_view name) const;
    std::optional<Rgb> color(std::string_view name) const;
    std::optional<HourFormat> time_format(std::string_view name) const;
    std::optional<std::int32_t> number(std::string_view name) const;
    std::optional<std::string> choice(std::string_view name) const;
    // The stored value without a copy, or nullptr.
    const SettingValue* find(std::string_view name) const;

    bool contains(std::string_view name) const { return entries_.find(name) != entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    Entries::const_iterator begin() const { return entries_.begin(); }
    Entries::const_iterator end() const { return entries_.end(); }

    // Every entry of `over` put into `base`; a name in both ends with the value of `over`.
    static SettingsMap merge(SettingsMap base, SettingsMap over);
    // The default of every option of the table whose name is missing.
    static SettingsMap with_defaults(SettingsMap map, std::span<const OptionSpec> table);
    // Every TimeFormat(Auto) replaced by the system's clock format, asked once per such entry.
    static SettingsMap resolve_auto_time_format(SettingsMap map);
    // The same with another source of the clock format (tests).
    static SettingsMap resolve_auto_time_format(SettingsMap map, const std::function<HourFormat()>& system_format);

    friend bool operator==(const SettingsMap&, const SettingsMap&) = default;

private:
    Entries entries_;
};

}  // namespace quarvelin
