#include "clock_renderer_factory.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "quarvelin/support/text.hpp"

namespace quarvelin {

namespace {

using Created = Result<std::unique_ptr<RendererPreparation>, RendererCreationError>;

RendererCreationError failed(std::string message) {
    return RendererCreationError{RendererCreationError::Kind::Failed, std::move(message)};
}

Result<std::string> read_face_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(fmt::format("Failed to load SVG: {}", std::strerror(errno)));
    std::ostringstream content;
    content << in.rdbuf();
    std::string text = std::move(content).str();
    if (!is_valid_utf8(text)) return fail("Failed to load SVG: stream did not contain valid UTF-8");
    return text;
}

}  // namespace

RendererFactory clock_renderer_factory() {
    return [](const FaceSource& face, const SettingsMap&, std::shared_ptr<RenderWindow>) -> Created {
        switch (face.kind()) {
            case FaceKind::Swf:
                return fail(failed("SWF support requires the `swf` feature"));
            case FaceKind::Lottie:
                return fail(failed("Lottie format not yet implemented"));
            case FaceKind::Svg:
                break;
        }
        if (const auto* file = std::get_if<FaceSource::File>(&face.variant())) {
            auto text = read_face_file(file->path);
            if (!text) return fail(failed(text.error()));
        } else if (std::holds_alternative<FaceSource::Bytes>(face.variant())) {
            return fail(failed("SVG content cannot be loaded from raw bytes"));
        }
        return fail(RendererCreationError{RendererCreationError::Kind::NoGpu,
                                          "the GPU clock renderer is not part of this build"});
    };
}

}  // namespace quarvelin
