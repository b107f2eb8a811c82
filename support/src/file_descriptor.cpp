/*
 * close() releases the number before calling ::close, so the destructor and move assignment never
 * close one number twice, even after a close that failed.
 */
#include "quarvelin/support/file_descriptor.hpp"

#include <unistd.h>

namespace quarvelin {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.release();
    }
    return *this;
}

FileDescriptor::~FileDescriptor() { close(); }

int FileDescriptor::close() {
    const int fd = release();
    return fd < 0 ? 0 : ::close(fd);
}

}  // namespace quarvelin
