#include "quarvelin/support/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "quarvelin/support/file_descriptor.hpp"

namespace quarvelin {
namespace {

// How much the buffer grows at the least when the file holds more than its size said.
constexpr std::size_t kGrowthBytes = 64 * 1024;

Failure<FileReadFailure> failure(FileReadFailure::Kind kind, int error = 0, std::uintmax_t size = 0) {
    return fail(FileReadFailure{kind, error, size});
}

}  // namespace

Result<std::string, FileReadFailure> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer. Nothing but a regular file is
    // read, and the flag changes nothing for one.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file.is_open()) return failure(FileReadFailure::Kind::Open, errno);
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return failure(FileReadFailure::Kind::Read, errno);
    if (!S_ISREG(status.st_mode)) return failure(FileReadFailure::Kind::NotRegular);
    const std::uintmax_t stated = status.st_size < 0 ? 0 : static_cast<std::uintmax_t>(status.st_size);
    if (stated > max_bytes) return failure(FileReadFailure::Kind::TooLarge, 0, stated);

    // Room for one byte more than the file said it holds, so that the read that finds the
    // end comes without growing; a byte beyond the cap shows a file too large.
    const std::size_t limit = max_bytes == SIZE_MAX ? max_bytes : max_bytes + 1;
    std::string text(std::min<std::uintmax_t>(stated + 1, limit), '\0');
    std::size_t done = 0;
    while (true) {
        if (done == text.size()) {
            if (done >= limit) {
                // Grown past the cap while read; its size now says how far, when it says more.
                std::uintmax_t seen = done;
                if (::fstat(file.get(), &status) == 0 && status.st_size > 0) {
                    seen = std::max(seen, static_cast<std::uintmax_t>(status.st_size));
                }
                return failure(FileReadFailure::Kind::TooLarge, 0, seen);
            }
            text.resize(std::min(limit, std::max(text.size() * 2, text.size() + kGrowthBytes)));
        }
        const ssize_t got = ::read(file.get(), text.data() + done, text.size() - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            return failure(FileReadFailure::Kind::Read, errno);
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    text.resize(done);
    return text;
}

}  // namespace quarvelin
