// The end of a program. Detached worker threads may still run when the main thread is done
// (they are never joined), and exit() would run the exit-time destructors of every library
// under them: the GPU stack's and libxml2's locks, the C++ runtime's globals. A program
// therefore ends through end_process: it flushes the standard streams (the log included) and
// ends the process at once with the given code, running no exit-time destructor (nor the
// leak check at exit of a LeakSanitizer build). Any thread.
#pragma once

namespace quarvelin {

[[noreturn]] void end_process(int code);

}  // namespace quarvelin
