// Ownership of a POSIX file descriptor: closed when its owner goes, or earlier by close(),
// which reports what the system said (a late write error shows there).
#pragma once

namespace quarvelin {

class FileDescriptor {
public:
    FileDescriptor() = default;
    // Takes `fd`; a negative number holds nothing.
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    int get() const { return fd_; }
    bool is_open() const { return fd_ >= 0; }

    // Closes now: 0, or -1 with errno set as close() left it. The descriptor is given up
    // either way (a close that fails is not repeated). Nothing held gives 0.
    int close();
    // Gives the descriptor up without closing it.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

}  // namespace quarvelin
