// How the program reads its command line: the run mode from the first argument and the
// preview's window handle from the second.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quarvelin {

enum class RunMode {
    FullScreen,  // no argument, /s, -s, and anything that is neither another switch nor a face file
    Settings,    // /c, -c
    Preview,     // /p, -p followed by the host window's handle
    FaceFile,    // a first argument ending in ".svg" or ".swf", or naming an existing path
};

// The first argument up to its first ":" (all of it without one), lower-cased.
std::string mode_key(std::string_view first_argument);

// The run mode of the arguments after the program path. `exists` tells whether a
// file-system entry exists at a path.
RunMode select_run_mode(std::span<const std::string> arguments, const std::function<bool(const std::string&)>& exists);

// The largest X11 window id: ids have 29 bits. Xlib would cut a larger number to 32 bits
// and so reach some other window.
inline constexpr std::uint64_t kMaxWindowHandle = 0x1FFFFFFF;

// A preview window handle: trimmed, one optional "+", then decimal digits only, at most
// kMaxWindowHandle. Nothing for anything else.
std::optional<std::uint64_t> read_window_handle(std::string_view text);

}  // namespace quarvelin
