// The stored settings of a face: one registry value per option of an option table, under
// the current user's key "Software\Quarvelin\<face name>" (Software\Quarvelin\Vembo).
//
//   option kind   written as                    read from
//   Boolean       REG_DWORD 1 or 0              REG_DWORD or REG_DWORD_BIG_ENDIAN, 4 bytes,
//                                               non-zero is true
//   Number        REG_DWORD, signed             the same, within the option's bounds
//   Color         REG_SZ "#rrggbb"              REG_SZ, REG_EXPAND_SZ or REG_MULTI_SZ text
//   TimeFormat    REG_SZ "auto", "12" or "24"   the same three text types
//   Choice        REG_SZ, the choice value      the same three text types
//
// Only the options of the table are read, written or deleted; every other value and key is
// left alone. The functions without a registry argument use the user's store file
// (FileRegistry::default_path). Main thread only; each call opens the key, works through
// the table in order and closes the key.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "quarvelin/settings/option_table.hpp"
#include "quarvelin/settings/settings_map.hpp"
#include "quarvelin/settings_store/registry.hpp"
#include "quarvelin/support/result.hpp"

namespace quarvelin {

// A failed save: the Windows error code of the first registry call that failed, and a
// finished sentence for the log ("Access is denied. (os error 5)", with the file and the
// failing step in front when the store knows them).
struct StoreError {
    registry::ErrorCode code = 0;
    std::string message;
};

// "Software\Quarvelin\<face name>".
std::string settings_key_path(std::string_view face_name);

// The stored values of the table's options. Never fails: a missing or unreadable key gives
// an empty map (a store that exists but cannot be read is logged as a warning); a missing
// value, or one of another type, size or range, leaves its option out.
SettingsMap load_settings(std::string_view face_name, std::span<const OptionSpec> table);
SettingsMap load_settings(registry::Registry& registry, std::string_view face_name, std::span<const OptionSpec> table);

// Writes the value of every option of the table that `settings` holds and deletes the
// value of every option it does not hold (a value that was not there is no error); values of
// other names are never touched. The key is created when missing. All or nothing: the
// changes become lasting only when every call succeeded (RegistryKey::commit).
Result<void, StoreError> save_settings(std::string_view face_name, std::span<const OptionSpec> table,
                                       const SettingsMap& settings);
Result<void, StoreError> save_settings(registry::Registry& registry, std::string_view face_name,
                                       std::span<const OptionSpec> table, const SettingsMap& settings);

// The option's value in an open key: (name, value), or nothing when the value is missing
// or does not fit the option.
std::optional<std::pair<std::string, SettingValue>> read_setting(registry::RegistryKey& key, const OptionSpec& spec);

}  // namespace quarvelin
