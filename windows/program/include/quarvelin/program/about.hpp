// What the settings dialog says about the program under its rows: the version text (from the
// project's version) and a notice line short enough for the dialog's 168-pixel label.
#pragma once

#include <string_view>

namespace quarvelin {

// "major.minor.patch-revision".
extern const std::string_view kProgramVersion;

inline constexpr std::string_view kProgramNotice = "Clock faces from SVG";

}  // namespace quarvelin
