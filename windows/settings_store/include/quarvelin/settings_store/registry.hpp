// The store layer under the settings store: the operations of the Windows registry of the
// current user (open or create a key by path, read a value's type and bytes, write, delete)
// with Windows error codes, so that the store logic can run over the store file or over a
// fake that fails on purpose. Keys and registries are used from one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace quarvelin::registry {

// A Windows error code; 0 is success.
using ErrorCode = std::uint32_t;

inline constexpr ErrorCode kSuccess = 0;
inline constexpr ErrorCode kFileNotFound = 2;
inline constexpr ErrorCode kPathNotFound = 3;
inline constexpr ErrorCode kAccessDenied = 5;
inline constexpr ErrorCode kNotEnoughMemory = 8;
inline constexpr ErrorCode kInvalidDrive = 15;
inline constexpr ErrorCode kBadNetPath = 53;
inline constexpr ErrorCode kBadNetName = 67;
inline constexpr ErrorCode kInvalidParameter = 87;
inline constexpr ErrorCode kDiskFull = 112;
inline constexpr ErrorCode kFileTooLarge = 223;
inline constexpr ErrorCode kMoreData = 234;
inline constexpr ErrorCode kBadDatabase = 1009;  // the store cannot be read as a registry

// Value types, with the registry's numbers. Any other number is a valid type as well.
using ValueType = std::uint32_t;
inline constexpr ValueType kRegNone = 0;
inline constexpr ValueType kRegSz = 1;
inline constexpr ValueType kRegExpandSz = 2;
inline constexpr ValueType kRegBinary = 3;
inline constexpr ValueType kRegDword = 4;
inline constexpr ValueType kRegDwordBigEndian = 5;
inline constexpr ValueType kRegMultiSz = 7;

// The system's message for a code, as "Access is denied. (os error 5)".
std::string error_text(ErrorCode code);

// The Windows code for a POSIX errno: EACCES, EPERM and EROFS give 5, ENOENT 2, ENOTDIR 3,
// ENOSPC 112, and so on.
ErrorCode error_from_errno(int errno_value);

// An open key. Closing it (destroying it) drops every change that was not committed.
class RegistryKey {
public:
    virtual ~RegistryKey() = default;

    // Reads the type and the data of a value. When `buffer` is too small the answer is
    // kMoreData with `size` set to the bytes needed (call again with a larger buffer);
    // otherwise `size` is the length of the data. A missing value gives kFileNotFound.
    virtual ErrorCode query_value(std::string_view name, ValueType& type, std::span<std::uint8_t> buffer,
                                  std::size_t& size) = 0;
    // Creates or replaces a value. Needs a key made by Registry::create_key.
    virtual ErrorCode set_value(std::string_view name, ValueType type, std::span<const std::uint8_t> data) = 0;
    // Removes a value; kFileNotFound when there was none.
    virtual ErrorCode delete_value(std::string_view name) = 0;
    // Makes every change made through this key lasting, all of them or none.
    virtual ErrorCode commit() = 0;

    // A sentence on the last failed call (which file, what the system said), or empty.
    virtual std::string failure_detail() const { return {}; }
};

struct OpenedKey {
    ErrorCode code = kSuccess;
    std::unique_ptr<RegistryKey> key;  // present when code is kSuccess
};

// The registry of the current user. Key paths are below HKEY_CURRENT_USER, parts joined by
// a backslash ("Software\Quarvelin\Vembo"); names compare without regard to ASCII case.
class Registry {
public:
    virtual ~Registry() = default;

    // Opens an existing key for reading; kFileNotFound when it is missing.
    virtual OpenedKey open_key(std::string_view path) = 0;
    // Opens a key for reading and writing, creating it (and its parents) when missing.
    virtual OpenedKey create_key(std::string_view path) = 0;

    // A sentence on the last failed call, or empty.
    virtual std::string failure_detail() const { return {}; }
};

}  // namespace quarvelin::registry
