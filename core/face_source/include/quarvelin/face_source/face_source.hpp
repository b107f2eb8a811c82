// Where a face comes from (a file, text in memory, raw bytes) and its format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quarvelin/support/result.hpp"

namespace quarvelin {

class FaceKind {
public:
    enum Value : std::uint8_t { Svg, Swf, Lottie };

    constexpr FaceKind(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    // By the name's ending, in any letter case: ".svg", ".swf", ".json" or ".lottie".
    static Result<FaceKind> from_file_name(std::string_view name);

    // "SVG Clock (metadata-driven)", "Flash SWF Animation", "Lottie JSON Animation".
    std::string_view display_name() const;

private:
    Value value_;
};

class FaceSource {
public:
    struct File {
        std::string path;
        FaceKind kind;
    };
    struct Content {
        std::string text;
        FaceKind kind;
    };
    struct Bytes {
        std::vector<std::uint8_t> bytes;
        FaceKind kind;
    };
    using Variant = std::variant<File, Content, Bytes>;

    // A file face whose kind comes from the path's ending; the file is not opened here.
    // Logs "Detected format: {}".
    static Result<FaceSource> from_path(std::string path);
    static FaceSource from_content(std::string text, FaceKind kind = FaceKind::Svg);
    static FaceSource from_bytes(std::vector<std::uint8_t> bytes, FaceKind kind);

    FaceKind kind() const;
    const Variant& variant() const { return variant_; }

private:
    explicit FaceSource(Variant variant) : variant_(std::move(variant)) {}
    Variant variant_;
};

// The largest face file read, 32 MiB: far beyond any real face.
inline constexpr std::size_t kMaxFaceFileBytes = std::size_t{32} << 20;

// The whole text of a face file. Only a regular file of at most kMaxFaceFileBytes is read, and
// never waited on: a FIFO, a device or a directory is refused at once, as are text that is not
// UTF-8 and a file that cannot be opened. A file that grows while it is read is read to its
// end, and refused once it holds more than kMaxFaceFileBytes. The error is a sentence naming
// the path (but for text that is not UTF-8).
Result<std::string> read_face_file(const std::string& path);

}  // namespace quarvelin
