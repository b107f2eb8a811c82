#include "quarvelin/face_source/face_source.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "quarvelin/support/log.hpp"
#include "quarvelin/support/text.hpp"

namespace quarvelin {

namespace {

constexpr const char* kTarget = "quarvelin_core::view";

std::string system_error(int error, const std::string& path) {
    return fmt::format("{} ({})", std::strerror(error), path);
}

// Closes the descriptor it holds.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

Result<std::string> read_face_file(const std::string& path) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer. Nothing but a regular file is read,
    // so the flag changes nothing for what is read afterwards.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) return fail(system_error(errno, path));
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return fail(system_error(errno, path));
    if (!S_ISREG(status.st_mode)) return fail(fmt::format("not a regular file ({})", path));
    const auto size = static_cast<std::size_t>(status.st_size);
    if (status.st_size < 0 || size > kMaxFaceFileBytes) {
        return fail(fmt::format("the file holds {} bytes, more than the {} MiB a face may have ({})",
                                static_cast<long long>(status.st_size), kMaxFaceFileBytes >> 20, path));
    }
    // Exactly the size the file had when opened: a file growing meanwhile is not followed.
    std::string text(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(file.get(), text.data() + done, size - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(system_error(errno, path));
        }
        if (got == 0) break;  // shrunk meanwhile
        done += static_cast<std::size_t>(got);
    }
    text.resize(done);
    if (!is_valid_utf8(text)) return fail("the file is not valid UTF-8 text");
    return text;
}

Result<FaceKind> FaceKind::from_file_name(std::string_view name) {
    // The endings are ASCII, and no other character lower-cases into one of their
    // letters, so lower-casing the ASCII letters decides exactly as full lower-casing.
    const std::string lower = ascii_lowercase(name);
    if (lower.ends_with(".svg")) return FaceKind(Svg);
    if (lower.ends_with(".swf")) return FaceKind(Swf);
    if (lower.ends_with(".json") || lower.ends_with(".lottie")) return FaceKind(Lottie);
    return fail(fmt::format("Unsupported file format: {}. Supported: .svg, .swf, .json", name));
}

std::string_view FaceKind::display_name() const {
    switch (value_) {
        case Svg:
            return "SVG Clock (metadata-driven)";
        case Swf:
            return "Flash SWF Animation";
        case Lottie:
            return "Lottie JSON Animation";
    }
    return "";
}

Result<FaceSource> FaceSource::from_path(std::string path) {
    Result<FaceKind> kind = FaceKind::from_file_name(path);
    QV_TRY(kind);
    QV_INFO(kTarget, "Detected format: {}", kind->display_name());
    return FaceSource(File{std::move(path), *kind});
}

FaceSource FaceSource::from_content(std::string text, FaceKind kind) {
    return FaceSource(Content{std::move(text), kind});
}

FaceSource FaceSource::from_bytes(std::vector<std::uint8_t> bytes, FaceKind kind) {
    return FaceSource(Bytes{std::move(bytes), kind});
}

FaceKind FaceSource::kind() const {
    return std::visit([](const auto& source) { return source.kind; }, variant_);
}

}  // namespace quarvelin
