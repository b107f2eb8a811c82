/*
 * One Logger that is never destroyed holds the parsed filter, the output stream and the colour
 * choice, guarded by its mutex. apply installs these values, either once from the environment or
 * from configure. enabled compares the level with the atomic max_level without locking, then looks
 * the target up under the lock. write formats, writes and flushes each line under that same lock.
 * write_if_free takes the logger's lock and the stream's lock only when both are free, and it
 * writes only when the descriptor will not block.
 */
#include "quarvelin/support/log.hpp"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <vector>

#include "quarvelin/support/text.hpp"

namespace quarvelin::log {
namespace {

struct Directive {
    std::string module;  // empty: the default level
    int level;           // 0 means off
};

struct Logger {
    std::mutex mutex;
    std::vector<Directive> directives;  // longest module first
    int default_level = static_cast<int>(Level::Error);
    FILE* out = stderr;
    // True only for a file that init_from_env or configure opened; apply closes such a file when
    // it is replaced, and stderr is never closed.
    bool owns_out = false;
    bool colour = false;
};

Logger& logger() {
    // Never destroyed: detached workers may still log while the process exits.
    static Logger* const instance = new Logger;
    return *instance;
}

// The highest level any directive enables: a quick check before the lookup.
std::atomic<int> max_level{static_cast<int>(Level::Error)};
std::once_flag env_once;

// Case and surrounding white space are ignored, and trace maps to debug, the highest level there
// is. Any other word gives nothing, which the caller treats as a module name or drops.
std::optional<int> parse_level(std::string_view text) {
    const std::string lower = ascii_lowercase(trim(text));
    if (lower == "off") return 0;
    if (lower == "error") return 1;
    if (lower == "warn") return 2;
    if (lower == "info") return 3;
    if (lower == "debug" || lower == "trace") return 4;
    return std::nullopt;
}

// "info,quarvelin_core::svg=debug": bare levels set the default, "module=level" sets a
// module and everything below it, a bare module enables all levels for it.
void parse_filter(std::string_view filter, std::vector<Directive>& directives, int& fallback) {
    // Each call starts afresh: the default returns to error and old directives are cleared, so a
    // second configure replaces the filter rather than merging into it.
    fallback = static_cast<int>(Level::Error);
    directives.clear();
    while (!filter.empty()) {
        const auto comma = filter.find(',');
        const std::string_view part = trim(filter.substr(0, comma));
        filter = comma == std::string_view::npos ? std::string_view() : filter.substr(comma + 1);
        // Empty pieces, from ",," or a trailing comma, are skipped.
        if (part.empty()) continue;
        const auto equals = part.find('=');
        if (equals == std::string_view::npos) {
            // A bare word that is not a level names a module, which is enabled up to debug.
            if (const auto level = parse_level(part))
                fallback = *level;
            else
                directives.push_back({std::string(part), static_cast<int>(Level::Debug)});
            continue;
        }
        const auto level = parse_level(part.substr(equals + 1));
        // In module=level, an unknown level drops the whole piece, so the module is not enabled at
        // all.
        if (!level) continue;
        directives.push_back({std::string(trim(part.substr(0, equals))), *level});
    }
    // stable_sort keeps the written order among modules of equal length, so for the same module
    // written twice the earlier directive is found first by level_for.
    std::stable_sort(directives.begin(), directives.end(),
                     [](const Directive& a, const Directive& b) { return a.module.size() > b.module.size(); });
}

int level_for(const Logger& state, std::string_view target) {
    // The first directive whose module is a byte prefix of the target wins, so the most specific
    // one decides: with quarvelin_core=info and quarvelin_core::svg=debug, the target
    // quarvelin_core::svg::paint gets debug. The prefix is plain bytes, so quarvelin also covers
    // quarvelin_core.
    for (const auto& directive : state.directives)
        if (target.substr(0, directive.module.size()) == directive.module) return directive.level;
    return state.default_level;
}

const char* level_name(Level level) {
    switch (level) {
        case Level::Error:
            return "ERROR";
        case Level::Warn:
            return "WARN";
        case Level::Info:
            return "INFO";
        case Level::Debug:
            return "DEBUG";
    }
    return "?";
}

const char* level_colour(Level level) {
    switch (level) {
        case Level::Error:
            return "\x1b[31m";
        case Level::Warn:
            return "\x1b[33m";
        case Level::Info:
            return "\x1b[32m";
        case Level::Debug:
            return "\x1b[34m";
    }
    return "";
}

long long now_millis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string timestamp(long long unix_millis) {
    long long seconds = unix_millis / 1000;
    long long millis = unix_millis % 1000;
    // Division truncates toward zero, so a time before the epoch needs a borrow: -1 ms gives 0 s
    // and -1 ms, corrected to -1 s and 999 ms, which is 23:59:59.999 of the day before.
    if (millis < 0) {
        millis += 1000;
        seconds -= 1;
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    // gmtime_r fills the local tm, so concurrent lines do not share the static buffer that gmtime
    // would use.
    gmtime_r(&t, &utc);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                       utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
}

std::string indent_lines(std::string_view message) {
    std::string out;
    out.reserve(message.size());
    for (char c : message) {
        out.push_back(c);
        // The message a\nb becomes a\n    b; a trailing newline leaves four trailing spaces.
        if (c == '\n') out += "    ";
    }
    return out;
}

void apply(Logger& state, std::string_view filter, std::string_view style, FILE* out, bool owns_out) {
    parse_filter(filter, state.directives, state.default_level);
    int highest = state.default_level;
    for (const auto& directive : state.directives) highest = std::max(highest, directive.level);
    // Published so that enabled can reject a level above every directive without taking the lock.
    max_level.store(highest, std::memory_order_relaxed);
    // Closes a file owned before, unless the same FILE is installed again.
    if (state.owns_out && state.out != out) std::fclose(state.out);
    state.out = out;
    state.owns_out = owns_out;
    const std::string lower = ascii_lowercase(trim(style));
    // Any other style, auto included, colours the output only when it is a terminal.
    if (lower == "always")
        state.colour = true;
    else if (lower == "never")
        state.colour = false;
    else
        state.colour = isatty(fileno(out)) != 0;
}

const char* env_text(const char* name) {
    const char* value = std::getenv(name);
    // A variable that is unset or not UTF-8 counts as absent: no filter means errors only, no
    // style means auto, and no file means stderr.
    if (value == nullptr || !is_valid_utf8(value)) return nullptr;
    return value;
}

}  // namespace

std::string format_line(Level level, std::string_view target, std::string_view message, long long unix_millis) {
    // The level is padded to five characters so that targets line up: WARN and INFO get one
    // trailing space.
    return fmt::format("[{} {:<5} {}] {}", timestamp(unix_millis), level_name(level), target, indent_lines(message));
}

void init_from_env() {
    // call_once runs this at most once even when several threads call it. A log file that cannot
    // be opened is reported straight to stderr, and logging stays on stderr.
    std::call_once(env_once, [] {
        const char* filter = env_text("QUARVELIN_LOG");
        const char* style = env_text("QUARVELIN_LOG_STYLE");
        FILE* out = stderr;
        bool owns = false;
        if (const char* path = env_text("QUARVELIN_LOG_FILE")) {
            if (FILE* file = std::fopen(path, "w")) {
                out = file;
                owns = true;
            } else {
                const int error = errno;
                std::fprintf(stderr, "Cannot open log file %s: %s\n", path, std::strerror(error));
            }
        }
        Logger& state = logger();
        std::lock_guard lock(state.mutex);
        apply(state, filter ? filter : "", style ? style : "auto", out, owns);
    });
}

bool configure(std::string_view filter, std::string_view style, const std::string& file_path) {
    FILE* out = stderr;
    bool owns = false;
    // Unlike init_from_env, a failed open changes nothing and answers false.
    if (!file_path.empty()) {
        out = std::fopen(file_path.c_str(), "w");
        if (out == nullptr) return false;
        owns = true;
    }
    Logger& state = logger();
    std::lock_guard lock(state.mutex);
    apply(state, filter, style, out, owns);
    return true;
}

bool enabled(Level level, std::string_view target) {
    const int wanted = static_cast<int>(level);
    // Fast path without the lock: a level above max_level is off for every target.
    if (wanted > max_level.load(std::memory_order_relaxed)) return false;
    Logger& state = logger();
    std::lock_guard lock(state.mutex);
    return wanted <= level_for(state, target);
}

namespace {

// The line as it goes out: coloured when the output is, with its newline. The logger's lock is
// held.
std::string finished_line(const Logger& state, Level level, std::string_view target, std::string_view message) {
    std::string line = format_line(level, target, message, now_millis());
    if (state.colour) {
        // Colour only the level; the rest of the line stays plain.
        const auto start = line.find(level_name(level));
        line.insert(start + std::strlen(level_name(level)), "\x1b[0m");
        // Inserting the reset first keeps start valid for the colour code that goes before the
        // name.
        line.insert(start, level_colour(level));
    }
    line.push_back('\n');
    return line;
}

// Whether `size` bytes can go to the descriptor without waiting: a regular file, or a pipe,
// socket or terminal with room now (a pipe with room takes a line of a page at most whole).
bool takes_without_waiting(int descriptor, std::size_t size) {
    struct stat status {};
    // When fstat fails the descriptor cannot be judged, so the line is refused.
    if (fstat(descriptor, &status) != 0) return false;
    if (S_ISREG(status.st_mode)) return true;
    pollfd fd{descriptor, POLLOUT, 0};
    // A zero timeout makes poll only ask. A line above 4096 bytes is refused on any output that is
    // not a regular file, however much room there is.
    return size <= 4096 && poll(&fd, 1, 0) == 1 && (fd.revents & POLLOUT) != 0;
}

}  // namespace

void write(Level level, std::string_view target, std::string_view message) {
    Logger& state = logger();
    std::lock_guard lock(state.mutex);
    const std::string line = finished_line(state, level, target, message);
    std::fwrite(line.data(), 1, line.size(), state.out);
    // Flushing each line leaves the stream's buffer empty, which write_if_free relies on.
    std::fflush(state.out);
}

bool write_if_free(Level level, std::string_view target, std::string_view message) {
    Logger& state = logger();
    // A thread stuck in write holds this mutex, and waiting on it is exactly what this function
    // avoids.
    std::unique_lock lock(state.mutex, std::try_to_lock);
    // level_for is called directly because enabled would lock the mutex already held here, and
    // std::mutex is not recursive.
    if (!lock.owns_lock() || static_cast<int>(level) > level_for(state, target)) return false;
    // The stream's own lock too: code outside the logger may be writing to standard error.
    if (ftrylockfile(state.out) != 0) return false;
    const std::string line = finished_line(state, level, target, message);
    bool written = false;
    // The logger flushes every line, so nothing waits in the stream's buffer before this one.
    if (takes_without_waiting(fileno_unlocked(state.out), line.size()) && fflush_unlocked(state.out) == 0) {
        written = fwrite_unlocked(line.data(), 1, line.size(), state.out) == line.size();
        // The line counts as written only when the full fwrite succeeded and the final flush
        // handed it to the descriptor.
        written = fflush_unlocked(state.out) == 0 && written;
    }
    // The stream's lock is released on every path once it has been taken; the logger's mutex goes
    // with the unique_lock.
    funlockfile(state.out);
    return written;
}

}  // namespace quarvelin::log
