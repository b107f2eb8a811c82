// The start and end of a program.
#pragma once

namespace quarvelin {

// Opens /dev/null on each of the standard descriptors 0, 1 and 2 that is closed. A program
// started with a standard stream closed would otherwise hand that number to the next file or
// connection it opens, and whatever it writes to standard output or error would land in
// there (in the X connection's socket, say). Call first thing in main, before anything opens
// a file or a connection. False when /dev/null cannot be opened.
bool open_missing_standard_streams();

// Detached worker threads may still run when the main thread is done (they are never
// joined), and exit() would run the exit-time destructors of every library under them: the
// GPU stack's and libxml2's locks, the C++ runtime's globals. A program therefore ends
// through end_process: it flushes the standard streams (the log included) and ends the
// process at once with the given code, running no exit-time destructor (nor the leak check
// at exit of a LeakSanitizer build). Any thread.
[[noreturn]] void end_process(int code);

// Ends the process at once with the given code, flushing nothing: for an end that cannot wait
// for another thread, which may be stuck holding the standard streams (in a write to a pipe
// that nobody reads). The exit system call itself, since a sanitizer's _exit flushes the
// standard streams first and would wait for that thread. Async-signal-safe; any thread.
[[noreturn]] void end_process_now(int code) noexcept;

}  // namespace quarvelin
