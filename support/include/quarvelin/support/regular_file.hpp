// The whole content of a regular file, read with a cap on its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "quarvelin/support/result.hpp"

namespace quarvelin {

struct FileReadFailure {
    enum class Kind {
        Open,        // the file cannot be opened (missing, no permission...): `error`
        NotRegular,  // a FIFO, a device, a folder, a socket
        TooLarge,    // more than the cap: `size`
        Read,        // a read of the opened file failed: `error`
    };
    Kind kind;
    int error = 0;            // the errno of Open and Read
    std::uintmax_t size = 0;  // TooLarge: the most the file was seen to hold, above the cap
};

// Reads the file at `path` (symbolic links followed) whole, when it is a regular file of at
// most `max_bytes` bytes. Anything else is refused at once, without waiting: opening a FIFO
// waits for no writer and a device is not read.
//
// The file is read to its end, not to the size it had when opened: a file that grows while
// it is read is read with what it gained, and refused as TooLarge as soon as more than
// `max_bytes` bytes have come, so the time and the memory spent stay bounded by the cap
// (a buffer of at most max_bytes + 1 bytes). A file that shrinks meanwhile gives what was
// there.
Result<std::string, FileReadFailure> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes);

}  // namespace quarvelin
