#include "quarvelin/settings_store/file_registry.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "quarvelin/settings_store/reg_document.hpp"
#include "quarvelin/support/file_descriptor.hpp"
#include "quarvelin/support/regular_file.hpp"

namespace quarvelin::registry {
namespace {

constexpr std::string_view kRoot = "HKEY_CURRENT_USER\\";

std::string system_text(int errno_value) { return std::strerror(errno_value); }

std::string too_large_detail(const std::filesystem::path& file) {
    return fmt::format("{} is larger than the {} bytes a settings file may hold, so it is left as it is", file.string(),
                       kMaxStoreBytes);
}

struct StoreFile {
    ErrorCode code = kSuccess;  // a failure other than a missing file
    bool exists = false;
    std::string bytes;
    std::string detail;
};

StoreFile read_store_file(const std::filesystem::path& file) {
    StoreFile result;
    auto read = read_regular_file(file, kMaxStoreBytes);
    if (read) {
        result.exists = true;
        result.bytes = std::move(*read);
        return result;
    }
    const FileReadFailure& failure = read.error();
    switch (failure.kind) {
        case FileReadFailure::Kind::Open:
            // A missing file, or a missing folder on the way to it, holds no keys.
            if (failure.error == ENOENT || failure.error == ENOTDIR) return result;
            break;
        case FileReadFailure::Kind::NotRegular:
            result.exists = true;
            result.code = kAccessDenied;
            result.detail = fmt::format("Cannot read {}: it is not a regular file", file.string());
            return result;
        case FileReadFailure::Kind::TooLarge:
            result.exists = true;
            result.code = kFileTooLarge;
            result.detail = too_large_detail(file);
            return result;
        case FileReadFailure::Kind::Read:
            result.exists = true;
            break;
    }
    result.code = error_from_errno(failure.error);
    result.detail = fmt::format("Cannot read {}: {}", file.string(), system_text(failure.error));
    return result;
}

// Where a chain of symbolic links ends, whether that file exists or not; the path itself
// when it is no link.
Result<std::filesystem::path, int> final_target(std::filesystem::path path) {
    // As many links as the system itself follows in one path.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::error_code error;
        const std::filesystem::path next = std::filesystem::read_symlink(path, error);
        if (error) return fail(error.value());
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return fail(ELOOP);
}

// Whether a process of that id runs (or may run: one of another user's counts).
bool process_runs(long pid) {
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// The process id in the name of a temporary file that a save of `file_name` makes
// (".<file name>.<process id>-<counter>.tmp"), or nothing for any other name.
std::optional<long> temporary_owner(std::string_view name, std::string_view file_name) {
    const std::string prefix = fmt::format(".{}.", file_name);
    if (!name.starts_with(prefix) || !name.ends_with(".tmp")) return std::nullopt;
    name = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::string_view pid = name.substr(0, dash);
    const std::string_view counter = name.substr(dash + 1);
    auto all_digits = [](std::string_view text) {
        return !text.empty() && text.size() <= 18 &&
               std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!all_digits(pid) || !all_digits(counter)) return std::nullopt;
    return std::stol(std::string(pid));
}

// Whether a file was last changed kAbandonedTemporaryAge ago or longer. A time ahead of the
// clock (another machine's, in a network folder) is young.
bool is_abandoned_long_ago(const struct stat& info) {
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(kAbandonedTemporaryAge).count();
    return info.st_mtim.tv_sec <= now.tv_sec - static_cast<time_t>(age);
}

// Removes the temporary files that saves of `path` left behind when their process was
// killed before the rename: only names of our own pattern, only of processes that no longer
// run, and only when not written to for kAbandonedTemporaryAge. A process id that runs in
// another process namespace sharing the folder (a sandbox, a container, another machine
// with the same home folder) looks like none from here; its save is under way for seconds
// at the most, so the age tells what the process id cannot.
void remove_stale_temporaries(const std::filesystem::path& folder, const std::filesystem::path& path) {
    const std::string file_name = path.filename().string();
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        const auto owner = temporary_owner(name, file_name);
        if (!owner || *owner == ::getpid() || process_runs(*owner)) continue;
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode) && is_abandoned_long_ago(info)) {
            ::unlink(entry.path().c_str());
        }
    }
}

class FileRegistryKey final : public RegistryKey {
public:
    FileRegistryKey(std::filesystem::path file, std::filesystem::path target, std::string key_path,
                    RegDocument document, std::optional<std::string> original, bool writable)
        : file_(std::move(file)),
          target_(std::move(target)),
          key_path_(std::move(key_path)),
          document_(std::move(document)),
          original_(std::move(original)),
          writable_(writable) {}

    ErrorCode query_value(std::string_view name, ValueType& type, std::span<std::uint8_t> buffer,
                          std::size_t& size) override {
        const auto value = document_.get(key_path_, name);
        if (!value) return kFileNotFound;
        type = value->type;
        size = value->data.size();
        if (buffer.size() < size) return kMoreData;
        std::copy(value->data.begin(), value->data.end(), buffer.begin());
        return kSuccess;
    }

    ErrorCode set_value(std::string_view name, ValueType type, std::span<const std::uint8_t> data) override {
        if (!writable_) return kAccessDenied;
        if (!RegDocument::is_valid_name(name)) return kInvalidParameter;
        document_.set(key_path_, name, RegValue{type, {data.begin(), data.end()}});
        return kSuccess;
    }

    ErrorCode delete_value(std::string_view name) override {
        if (!writable_) return kAccessDenied;
        return document_.remove(key_path_, name) ? kSuccess : kFileNotFound;
    }

    ErrorCode commit() override {
        if (!writable_) return kSuccess;
        const std::string bytes = document_.serialize();
        if (original_ && *original_ == bytes) return kSuccess;
        // A file the next read would refuse is not written: the old one stays, readable.
        if (bytes.size() > kMaxStoreBytes) {
            failure_ = too_large_detail(file_);
            return kFileTooLarge;
        }
        const ErrorCode code = write_file_atomically(target_, bytes, &failure_);
        if (code == kSuccess) original_ = bytes;
        return code;
    }

    std::string failure_detail() const override { return failure_; }

private:
    std::filesystem::path file_;    // as the registry names it, and its messages
    std::filesystem::path target_;  // where the links from it end
    std::string key_path_;
    RegDocument document_;
    std::optional<std::string> original_;  // the file's bytes as read; none when it was missing
    bool writable_;
    std::string failure_;
};

std::optional<std::filesystem::path> absolute_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    std::filesystem::path path(value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

std::optional<std::filesystem::path> home_folder() {
    if (auto home = absolute_env("HOME")) return home;
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        std::filesystem::path path(found->pw_dir);
        if (path.is_absolute()) return path;
    }
    return std::nullopt;
}

}  // namespace

FileRegistry::FileRegistry(std::filesystem::path file) : file_(std::move(file)) {}

Result<std::filesystem::path> FileRegistry::default_path() {
    std::optional<std::filesystem::path> config = absolute_env("XDG_CONFIG_HOME");
    if (!config) {
        const auto home = home_folder();
        if (!home) return fail("Cannot find the settings folder: XDG_CONFIG_HOME and HOME are not absolute paths.");
        config = *home / ".config";
    }
    return *config / "quarvelin" / "registry.reg";
}

OpenedKey FileRegistry::open_key(std::string_view path) { return open(path, false); }

OpenedKey FileRegistry::create_key(std::string_view path) { return open(path, true); }

OpenedKey FileRegistry::open(std::string_view path, bool writable) {
    failure_.clear();
    if (!RegDocument::is_valid_path(path)) return {kInvalidParameter, nullptr};
    const std::string key_path = std::string(kRoot) + std::string(path);

    StoreFile stored = read_store_file(file_);
    if (stored.code != kSuccess) {
        failure_ = std::move(stored.detail);
        return {stored.code, nullptr};
    }
    RegDocument document;
    if (stored.exists) {
        auto parsed = RegDocument::parse(stored.bytes);
        if (!parsed) {
            failure_ = fmt::format("{} is not a registry file that can be read ({}), so it is left as it is",
                                   file_.string(), parsed.error());
            return {kBadDatabase, nullptr};
        }
        document = std::move(*parsed);
    }

    if (!writable) {
        if (!document.has_key(key_path)) return {kFileNotFound, nullptr};
        return {kSuccess, std::make_unique<FileRegistryKey>(file_, file_, key_path, std::move(document),
                                                            std::move(stored.bytes), false)};
    }

    // Write where the links end, so that they stay, even when their target is not there yet.
    auto resolved = final_target(file_);
    if (!resolved) {
        failure_ = fmt::format("Cannot follow the link {}: {}", file_.string(), system_text(resolved.error()));
        return {error_from_errno(resolved.error()), nullptr};
    }
    const std::filesystem::path target = std::move(*resolved);
    std::error_code error;
    const std::filesystem::path folder = target.parent_path();
    if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
        std::filesystem::create_directories(folder, error);
        if (error) {
            // A file where a folder should be makes the path one that cannot be found.
            const int value = error.value();
            failure_ = fmt::format("Cannot create the folder {}: {}", folder.string(), error.message());
            return {value == EEXIST || value == ENOTDIR ? kPathNotFound : error_from_errno(value), nullptr};
        }
    }
    document.create_key(key_path);
    std::optional<std::string> original;
    if (stored.exists) original = std::move(stored.bytes);
    return {kSuccess,
            std::make_unique<FileRegistryKey>(file_, target, key_path, std::move(document), std::move(original), true)};
}

ErrorCode write_file_atomically(const std::filesystem::path& path, std::string_view bytes, std::string* detail) {
    // Each failure reads errno first, before anything else can change it.
    auto failed = [&](const char* what, const std::filesystem::path& where) {
        const int error = errno;
        if (detail != nullptr) *detail = fmt::format("{} {}: {}", what, where.string(), system_text(error));
        return error_from_errno(error);
    };
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    remove_stale_temporaries(folder, path);

    static std::atomic<unsigned> counter{0};
    std::filesystem::path temporary;
    FileDescriptor fd;
    for (int attempt = 0; attempt < 100 && !fd.is_open(); ++attempt) {
        temporary = folder / fmt::format(".{}.{}-{}.tmp", path.filename().string(), ::getpid(), counter++);
        fd = FileDescriptor(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!fd.is_open() && errno != EEXIST) break;
    }
    if (!fd.is_open()) return failed("Cannot create a file in", folder);
    auto failed_and_removed = [&](const char* what, const std::filesystem::path& where) {
        const ErrorCode code = failed(what, where);
        ::unlink(temporary.c_str());
        return code;
    };

    struct stat old {};
    if (::stat(path.c_str(), &old) == 0) ::fchmod(fd.get(), old.st_mode & 07777);

    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t done = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) return failed_and_removed("Cannot write", temporary);
        written += static_cast<std::size_t>(done);
    }
    if (::fsync(fd.get()) != 0) return failed_and_removed("Cannot write", temporary);
    if (fd.close() != 0) return failed_and_removed("Cannot write", temporary);
    if (::rename(temporary.c_str(), path.c_str()) != 0) return failed_and_removed("Cannot replace", path);
    // The rename lasts once the folder is on disk too; the new file is in place either way.
    const FileDescriptor folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder_fd.is_open()) ::fsync(folder_fd.get());
    return kSuccess;
}

}  // namespace quarvelin::registry
