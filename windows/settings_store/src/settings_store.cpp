/*
 * Loads and saves a face's settings as values under Software\Quarvelin\<face>, following a table
 * of option specs. Loading opens the key, reads each spec's value, and keeps it only when its
 * registry type, size and content fit the option's kind. Saving creates the key, deletes the value
 * of each spec missing from the map, writes the rest, and then calls commit. The overloads without
 * a Registry build a FileRegistry at its default path.
 */
#include "quarvelin/settings_store/settings_store.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "quarvelin/color/color.hpp"
#include "quarvelin/settings_store/file_registry.hpp"
#include "quarvelin/support/log.hpp"
#include "utf16.hpp"

// GCC 12 with -fsanitize=address,undefined takes the text alternative of SettingValue's
// variant for uninitialised wherever the factories of the other kinds are inlined; it never is.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace quarvelin {
namespace {

using namespace registry;

constexpr std::string_view kTarget = "quarvelin_windows";
constexpr std::string_view kBasePath = "Software\\Quarvelin";

// Codes of a deletion that count as done: the value (or its key) was not there.
constexpr std::array<ErrorCode, 6> kAbsentCodes = {kSuccess,      kFileNotFound, kPathNotFound,
                                                   kInvalidDrive, kBadNetPath,   kBadNetName};

std::string failure_message(ErrorCode code, const std::string& detail) {
    return detail.empty() ? error_text(code) : detail + ": " + error_text(code);
}

// A 32-bit number: REG_DWORD (little-endian) or REG_DWORD_BIG_ENDIAN, exactly 4 bytes.
std::optional<std::int32_t> read_number(ValueType type, const std::vector<std::uint8_t>& data) {
    if (data.size() != 4) return std::nullopt;
    std::uint32_t bits = 0;
    if (type == kRegDword) {
        // Example: bytes 2a 00 00 00 read as REG_DWORD give 42, but read as REG_DWORD_BIG_ENDIAN
        // give 0x2a000000.
        bits = data[0] | (data[1] << 8) | (data[2] << 16) | (std::uint32_t(data[3]) << 24);
    } else if (type == kRegDwordBigEndian) {
        bits = data[3] | (data[2] << 8) | (data[1] << 16) | (std::uint32_t(data[0]) << 24);
    } else {
        return std::nullopt;
    }
    // The cast turns the bit pattern into a signed number, so ff ff ff ff gives -1.
    return static_cast<std::int32_t>(bits);
}

// The text of REG_SZ, REG_EXPAND_SZ (not expanded) or REG_MULTI_SZ (strings joined by line
// feeds): UTF-16LE, trailing NULs removed.
std::optional<std::string> read_text(ValueType type, const std::vector<std::uint8_t>& data) {
    if (type != kRegSz && type != kRegExpandSz && type != kRegMultiSz) return std::nullopt;
    std::string text = utf8_from_utf16le_lossy(data);
    while (!text.empty() && text.back() == '\0') text.pop_back();
    if (type == kRegMultiSz) std::replace(text.begin(), text.end(), '\0', '\n');
    return text;
}

// Little-endian, the same layout read_number expects for REG_DWORD.
std::vector<std::uint8_t> dword_bytes(std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
            static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
}

std::string_view time_format_text(HourFormat format) {
    switch (format) {
        case HourFormat::Hours12:
            return "12";
        case HourFormat::Hours24:
            return "24";
        case HourFormat::Auto:
            break;
    }
    // Auto, and any value outside the listed cases, is written as "auto".
    return "auto";
}

// The registry type and data of a value, chosen by its own kind.
std::pair<ValueType, std::vector<std::uint8_t>> encode(const SettingValue& value) {
    // A boolean is stored as the number 1 or 0, which read_setting turns back into true for any
    // nonzero value.
    if (const bool* flag = value.if_boolean()) return {kRegDword, dword_bytes(*flag ? 1 : 0)};
    if (const std::int32_t* number = value.if_number()) return {kRegDword, dword_bytes(*number)};
    if (const Rgb* color = value.if_color()) return {kRegSz, utf16le_from_utf8(format_color(*color), true)};
    if (const HourFormat* format = value.if_time_format()) {
        return {kRegSz, utf16le_from_utf8(time_format_text(*format), true)};
    }
    // A value of none of the kinds above is taken to be a choice and stored as its text.
    return {kRegSz, utf16le_from_utf8(*value.if_choice(), true)};
}

}  // namespace

std::string settings_key_path(std::string_view face_name) {
    return std::string(kBasePath) + "\\" + std::string(face_name);
}

std::optional<std::pair<std::string, SettingValue>> read_setting(RegistryKey& key, const OptionSpec& spec) {
    // The 64-byte buffer is a first guess, grown when the value does not fit.
    std::vector<std::uint8_t> data(64);
    ValueType type = kRegNone;
    while (true) {
        std::size_t size = 0;
        const ErrorCode code = key.query_value(spec.name, type, data, size);
        if (code == kMoreData) {
            // The buffer grows to the size the key reports, or by at least one byte, so each retry
            // makes progress.
            data.resize(std::max(size, data.size() + 1));
            continue;
        }
        // Any other failure, including a value that is not there, leaves the setting out.
        if (code != kSuccess) return std::nullopt;
        data.resize(size);
        break;
    }

    using Setting = std::pair<std::string, SettingValue>;
    const std::string name(spec.name);
    if (std::holds_alternative<BooleanOption>(spec.kind)) {
        const auto number = read_number(type, data);
        if (!number) return std::nullopt;
        // Either DWORD form is accepted, and any nonzero number means true.
        return Setting{name, SettingValue::boolean(*number != 0)};
    }
    if (const auto* option = std::get_if<NumberOption>(&spec.kind)) {
        const auto number = read_number(type, data);
        // A number outside the spec's min..max range is dropped rather than clamped.
        if (!number || *number < option->min || *number > option->max) return std::nullopt;
        return Setting{name, SettingValue::number(*number)};
    }
    // Colors, time formats and choices all need one of the three string types.
    const auto text = read_text(type, data);
    if (!text) return std::nullopt;
    if (std::holds_alternative<ColorOption>(spec.kind)) {
        const auto color = parse_color(*text);
        if (!color) return std::nullopt;
        return Setting{name, SettingValue::color(*color)};
    }
    if (std::holds_alternative<TimeFormatOption>(spec.kind)) {
        const auto format = parse_time_format(*text);
        if (!format) return std::nullopt;
        return Setting{name, SettingValue::time_format(*format)};
    }
    // A choice: the trimmed text equal to one of the choice values.
    auto choice = spec.parse_value(*text);
    if (!choice) return std::nullopt;
    return Setting{name, std::move(*choice)};
}

SettingsMap load_settings(Registry& registry, std::string_view face_name, std::span<const OptionSpec> table) {
    SettingsMap settings;
    OpenedKey opened = registry.open_key(settings_key_path(face_name));
    if (opened.code != kSuccess) {
        // A key that is not there is the usual case; anything else means a store that is there
        // but unreadable, which a later save will refuse to replace.
        if (opened.code != kFileNotFound && opened.code != kPathNotFound) {
            QV_WARN(kTarget, "Cannot read the stored settings: {}",
                    failure_message(opened.code, registry.failure_detail()));
        }
        return settings;
    }
    for (const OptionSpec& spec : table) {
        // Settings that are missing or unreadable are simply absent from the map.
        if (auto setting = read_setting(*opened.key, spec)) settings.insert(setting->first, std::move(setting->second));
    }
    return settings;
}

Result<void, StoreError> save_settings(Registry& registry, std::string_view face_name,
                                       std::span<const OptionSpec> table, const SettingsMap& settings) {
    OpenedKey opened = registry.create_key(settings_key_path(face_name));
    if (opened.code != kSuccess) {
        return fail(StoreError{opened.code, failure_message(opened.code, registry.failure_detail())});
    }
    RegistryKey& key = *opened.key;
    // Wraps a code with the key's own failure detail into a StoreError.
    auto failed = [&](ErrorCode code) { return fail(StoreError{code, failure_message(code, key.failure_detail())}); };

    for (const OptionSpec& spec : table) {
        const SettingValue* value = settings.find(spec.name);
        if (value == nullptr) {
            // A setting that is not in the map is removed from the store.
            const ErrorCode code = key.delete_value(spec.name);
            // Deleting a value that is already gone counts as success.
            if (std::find(kAbsentCodes.begin(), kAbsentCodes.end(), code) == kAbsentCodes.end()) return failed(code);
            continue;
        }
        const auto [type, data] = encode(*value);
        // Returns at the first failing write, without calling commit.
        if (const ErrorCode code = key.set_value(spec.name, type, data); code != kSuccess) return failed(code);
    }
    if (const ErrorCode code = key.commit(); code != kSuccess) return failed(code);
    return {};
}

SettingsMap load_settings(std::string_view face_name, std::span<const OptionSpec> table) {
    auto path = FileRegistry::default_path();
    if (!path) {
        // Without a path, loading gives an empty map after a warning.
        QV_WARN(kTarget, "Cannot read the stored settings: {}", path.error());
        return {};
    }
    FileRegistry registry(*path);
    return load_settings(registry, face_name, table);
}

Result<void, StoreError> save_settings(std::string_view face_name, std::span<const OptionSpec> table,
                                       const SettingsMap& settings) {
    auto path = FileRegistry::default_path();
    // Saving without a path fails with kPathNotFound and the path's own error text.
    if (!path) return fail(StoreError{kPathNotFound, path.error()});
    FileRegistry registry(*path);
    return save_settings(registry, face_name, table, settings);
}

}  // namespace quarvelin
