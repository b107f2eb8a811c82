/*
 * Implements the face kind detection and face file reading declared in the header. read_face_file
 * hands the size-capped read to read_regular_file, turns each FileReadFailure kind into a sentence
 * ending with the path in parentheses, and checks UTF-8 only once the whole text is in.
 * FaceKind::from_file_name decides by the lower-cased ending. FaceSource::from_path builds on it,
 * so a path of unknown kind never yields a source, while a known one only records the path without
 * opening the file.
 */
#include "quarvelin/face_source/face_source.hpp"

#include <fmt/format.h>

#include <cstring>
#include <utility>

#include "quarvelin/support/log.hpp"
#include "quarvelin/support/regular_file.hpp"
#include "quarvelin/support/text.hpp"

namespace quarvelin {

namespace {

// Log target under which from_path reports the detected format.
constexpr const char* kTarget = "quarvelin_core::view";

// The system's text for the errno value followed by the path, e.g. ENOENT for /a/b.svg gives "No
// such file or directory (/a/b.svg)".
std::string system_error(int error, const std::string& path) {
    return fmt::format("{} ({})", std::strerror(error), path);
}

}  // namespace

Result<std::string> read_face_file(const std::string& path) {
    Result<std::string, FileReadFailure> text = read_regular_file(path, kMaxFaceFileBytes);
    if (!text) {
        const FileReadFailure& failure = text.error();
        switch (failure.kind) {
            case FileReadFailure::Kind::NotRegular:
                return fail(fmt::format("not a regular file ({})", path));
            case FileReadFailure::Kind::TooLarge:
                // failure.size is the byte count found; the limit is shown in MiB, 32 << 20
                // shifted back by 20 giving 32.
                return fail(fmt::format("the file holds {} bytes, more than the {} MiB a face may have ({})",
                                        failure.size, kMaxFaceFileBytes >> 20, path));
            // Open and Read failures leave the switch and take the errno-based message below, so
            // they carry the system's own reason.
            case FileReadFailure::Kind::Open:
            case FileReadFailure::Kind::Read:
                break;
        }
        return fail(system_error(failure.error, path));
    }
    // This message alone leaves out the path.
    if (!is_valid_utf8(*text)) return fail("the file is not valid UTF-8 text");
    return std::move(*text);
}

Result<FaceKind> FaceKind::from_file_name(std::string_view name) {
    // The endings are ASCII, and no other character lower-cases into one of their
    // letters, so lower-casing the ASCII letters decides exactly as full lower-casing.
    const std::string lower = ascii_lowercase(name);
    // ends_with looks only at the end of the whole string, so "dir.json/face.svg" is Svg and a
    // trailing space or extra letter fails every test.
    if (lower.ends_with(".svg")) return FaceKind(Svg);
    if (lower.ends_with(".swf")) return FaceKind(Swf);
    if (lower.ends_with(".json") || lower.ends_with(".lottie")) return FaceKind(Lottie);
    return fail(fmt::format("Unsupported file format: {}. Supported: .svg, .swf, .json", name));
}

std::string_view FaceKind::display_name() const {
    switch (value_) {
        case Svg:
            return "SVG Clock (metadata-driven)";
        case Swf:
            return "Flash SWF Animation";
        case Lottie:
            return "Lottie JSON Animation";
    }
    // Reached only if value_ holds a number outside the three enumerators.
    return "";
}

Result<FaceSource> FaceSource::from_path(std::string path) {
    Result<FaceKind> kind = FaceKind::from_file_name(path);
    QV_TRY(kind);
    QV_INFO(kTarget, "Detected format: {}", kind->display_name());
    return FaceSource(File{std::move(path), *kind});
}

FaceSource FaceSource::from_content(std::string text, FaceKind kind) {
    return FaceSource(Content{std::move(text), kind});
}

FaceSource FaceSource::from_bytes(std::vector<std::uint8_t> bytes, FaceKind kind) {
    return FaceSource(Bytes{std::move(bytes), kind});
}

FaceKind FaceSource::kind() const {
    // Every alternative has a kind member, so the generic lambda reads it whichever one is held.
    return std::visit([](const auto& source) { return source.kind; }, variant_);
}

}  // namespace quarvelin
