#include "quarvelin/program/run_mode.hpp"

#include "quarvelin/support/text.hpp"

namespace quarvelin {

std::string mode_key(std::string_view first_argument) {
    // Only a key of two ASCII bytes is ever compared, and no character outside ASCII
    // lower-cases into "/", "-", "s", "c" or "p", so lower-casing the ASCII letters decides
    // exactly as full lower-casing does.
    return ascii_lowercase(first_argument.substr(0, first_argument.find(':')));
}

RunMode select_run_mode(std::span<const std::string> arguments, const std::function<bool(const std::string&)>& exists) {
    if (arguments.empty()) return RunMode::FullScreen;
    const std::string& first = arguments.front();
    const std::string key = mode_key(first);
    if (key.size() == 2) {
        if (key == "/s" || key == "-s") return RunMode::FullScreen;
        if (key == "/c" || key == "-c") return RunMode::Settings;
        if (key == "/p" || key == "-p") return RunMode::Preview;
    }
    // The face file test reads the argument as it was typed.
    if (first.size() >= 4) {
        const std::string_view ending = std::string_view(first).substr(first.size() - 4);
        if (ending == ".svg" || ending == ".swf") return RunMode::FaceFile;
    }
    if (exists(first)) return RunMode::FaceFile;
    return RunMode::FullScreen;
}

std::optional<std::uint64_t> read_window_handle(std::string_view text) {
    std::string_view digits = trim(text);
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Past the largest window id no digit can bring it back, and 64 bits never overflow
        // on the way.
        if (value > kMaxWindowHandle) return std::nullopt;
    }
    return value;
}

}  // namespace quarvelin
