#include "quarvelin/support/process.hpp"

#include <unistd.h>

#include <cstdio>

namespace quarvelin {

void end_process(int code) {
    std::fflush(nullptr);
    _exit(code);
}

}  // namespace quarvelin
