// The built-in face "Vembo": an SVG document held in the program as UTF-8 bytes.
#pragma once

#include <string_view>

namespace quarvelin {

// The face name under which settings are stored and the dialog is titled.
inline constexpr std::string_view kBuiltinFaceName = "Vembo";

// The SVG text of the built-in face, embedded at build time from core/builtin_face/vembo.svg.
std::string_view vembo_face_svg();

}  // namespace quarvelin
