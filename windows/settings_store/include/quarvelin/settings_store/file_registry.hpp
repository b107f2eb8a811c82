// The registry of the current user kept in one text file in the registry's export syntax
// (reg_document.hpp), by default $XDG_CONFIG_HOME/quarvelin/registry.reg. A person can read
// and edit it; what the program does not write in it is kept as it is.
//
// Each key reads the whole file when it is opened. Changes made through a key stay in memory
// until RegistryKey::commit, which replaces the file at once (a new file in the same folder,
// flushed to disk, then renamed over the old one), so a failure or a crash leaves the old
// file whole. A file that exists but cannot be read or is not a registry file is never
// replaced: open_key and create_key fail on it (access denied, or kBadDatabase), and so they
// do on a file larger than kMaxStoreBytes (kFileTooLarge). A commit whose file would be
// larger than that fails the same way and leaves the old file as it is. When the path is a symbolic link
// (a chain of them), the file where the links end is read and replaced, whether it exists
// yet or not, and the links stay. Opening does not lock the file; concurrent writers are not
// coordinated. One thread at a time.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "quarvelin/settings_store/registry.hpp"
#include "quarvelin/support/result.hpp"

namespace quarvelin::registry {

// The largest store file that is read: far more than any settings need, small enough that a
// file grown by mistake cannot slow the start or fill the memory.
inline constexpr std::size_t kMaxStoreBytes = 1024 * 1024;

class FileRegistry final : public Registry {
public:
    explicit FileRegistry(std::filesystem::path file);

    // The user's store file: $XDG_CONFIG_HOME/quarvelin/registry.reg when XDG_CONFIG_HOME is
    // an absolute path, else ~/.config/quarvelin/registry.reg. Fails when no absolute home
    // folder can be found.
    static Result<std::filesystem::path> default_path();

    const std::filesystem::path& file() const { return file_; }

    // Key paths are below HKEY_CURRENT_USER, as the file's sections show them
    // ("[HKEY_CURRENT_USER\Software\Quarvelin\Vembo]"). A missing file holds no keys.
    OpenedKey open_key(std::string_view path) override;
    // Creates the file's folder when it is missing; the file itself is written on commit.
    OpenedKey create_key(std::string_view path) override;
    std::string failure_detail() const override { return failure_; }

private:
    OpenedKey open(std::string_view path, bool writable);

    std::filesystem::path file_;
    std::string failure_;
};

// How long a new file that a save left in the folder stays untouched before a later save may
// take it for abandoned (when its process is gone too); a save writes its file in seconds.
inline constexpr std::chrono::minutes kAbandonedTemporaryAge{10};

// Replaces the file at `path` with `bytes` all at once: a new file in the same folder
// (with the old file's permissions), flushed, renamed over the old one, then the folder
// flushed. On failure the old file is untouched, the new one removed, and `detail` (when
// given) says which step failed. Before that, the new files that earlier saves of `path`
// left in the folder when their process was killed are removed: those of a process id that
// runs no process here, last changed kAbandonedTemporaryAge ago or longer.
ErrorCode write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                std::string* detail = nullptr);

}  // namespace quarvelin::registry
