/*
 * Turns numeric OS error codes into readable text, and maps POSIX errno values onto the same codes
 * so that failures from a file-backed store are reported with them.
 */
#include "quarvelin/settings_store/registry.hpp"

#include <fmt/format.h>

#include <cerrno>

namespace quarvelin::registry {
namespace {

// Known codes get their system message; any other code gives an empty view, which error_text
// reports as unknown.
std::string_view message_of(ErrorCode code) {
    switch (code) {
        case 0:
            return "The operation completed successfully.";
        case 1:
            return "Incorrect function.";
        case 2:
            return "The system cannot find the file specified.";
        case 3:
            return "The system cannot find the path specified.";
        case 4:
            return "The system cannot open the file.";
        case 5:
            return "Access is denied.";
        case 8:
            return "Not enough memory resources are available to process this command.";
        case 15:
            return "The system cannot find the drive specified.";
        case 53:
            return "The network path was not found.";
        case 67:
            return "The network name cannot be found.";
        case 87:
            return "The parameter is incorrect.";
        case 112:
            return "There is not enough space on the disk.";
        case 183:
            return "Cannot create a file when that file already exists.";
        case 206:
            return "The filename or extension is too long.";
        case 223:
            return "The file size exceeds the limit allowed and cannot be saved.";
        case 234:
            return "More data is available.";
        case 1009:
            return "The configuration registry database is corrupt.";
        case 1117:
            return "The request could not be performed because of an I/O device error.";
        case 1921:
            return "The name of the file cannot be resolved by the system.";
        default:
            return {};
    }
}

}  // namespace

std::string error_text(ErrorCode code) {
    const std::string_view message = message_of(code);
    // For example, code 5 gives "Access is denied. (os error 5)", and an unlisted 9999 gives
    // "Unknown error (os error 9999)".
    if (message.empty()) return fmt::format("Unknown error (os error {})", code);
    return fmt::format("{} (os error {})", message, code);
}

// Several errno values share a code; anything not listed maps to 1, whose text is "Incorrect
// function.".
ErrorCode error_from_errno(int errno_value) {
    switch (errno_value) {
        case 0:
            return kSuccess;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return kAccessDenied;
        case ENOENT:
            return kFileNotFound;
        case ENOTDIR:
            return kPathNotFound;
        case ENOMEM:
            return kNotEnoughMemory;
        case EMFILE:
        case ENFILE:
            // Running out of file handles maps to the code whose text is "The system cannot open
            // the file.".
            return 4;
        case ENOSPC:
        case EDQUOT:
            return kDiskFull;
        case EEXIST:
            return 183;
        case ENAMETOOLONG:
            return 206;
        case ELOOP:
            return 1921;
        case EIO:
            return 1117;
        default:
            return 1;
    }
}

}  // namespace quarvelin::registry
