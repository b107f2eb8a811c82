// UTF-16LE <-> UTF-8 conversions of the registry's texts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarvelin::registry {

// The UTF-16LE bytes of a UTF-8 text, with one NUL unit after it when `terminate` is set.
// Bytes that are not valid UTF-8 become U+FFFD.
std::vector<std::uint8_t> utf16le_from_utf8(std::string_view text, bool terminate);

// The UTF-8 text of UTF-16LE bytes: a last odd byte is ignored, an unpaired surrogate
// becomes U+FFFD, NUL units stay as NUL characters.
std::string utf8_from_utf16le_lossy(std::span<const std::uint8_t> bytes);

// The same, exact: nothing when the length is odd or a surrogate is unpaired.
std::optional<std::string> utf8_from_utf16le_exact(std::span<const std::uint8_t> bytes);

}  // namespace quarvelin::registry
