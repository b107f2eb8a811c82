#include "quarvelin/support/process.hpp"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace quarvelin {

bool open_missing_standard_streams() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number: this one, since those below it are open by now.
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened < 0) return false;
        if (opened != descriptor) {
            const int moved = dup2(opened, descriptor);
            ::close(opened);
            if (moved < 0) return false;
        }
    }
    return true;
}

void end_process(int code) {
    std::fflush(nullptr);
    _exit(code);
}

void end_process_now(int code) noexcept {
    for (;;) ::syscall(SYS_exit_group, code);
}

}  // namespace quarvelin
