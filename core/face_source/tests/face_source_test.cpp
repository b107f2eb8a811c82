#include "quarvelin/face_source/face_source.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace quarvelin {
namespace {

TEST(FaceKind, TakesTheKindFromTheNameInAnyLetterCase) {
    struct Case {
        const char* name;
        FaceKind::Value kind;
    };
    const Case cases[] = {
        {"CLOCK.SVG", FaceKind::Svg}, {"a.Json", FaceKind::Lottie}, {"x.lottie", FaceKind::Lottie},
        {"anim.swf", FaceKind::Swf},  {".svg", FaceKind::Svg},      {"dir.json/face.svg", FaceKind::Svg},
    };
    for (const Case& c : cases) {
        Result<FaceKind> kind = FaceKind::from_file_name(c.name);
        ASSERT_TRUE(kind) << c.name;
        EXPECT_EQ(*kind, c.kind) << c.name;
    }
}

TEST(FaceKind, RefusesOtherNamesShowingThemAsPassed) {
    for (const char* name : {"abc", "clock.svgz", "", "Clock.PNG", "svg", "face.svg "}) {
        Result<FaceKind> kind = FaceKind::from_file_name(name);
        ASSERT_FALSE(kind) << name;
        EXPECT_EQ(kind.error(), std::string("Unsupported file format: ") + name + ". Supported: .svg, .swf, .json");
    }
}

TEST(FaceKind, DisplayNames) {
    EXPECT_EQ(FaceKind(FaceKind::Svg).display_name(), "SVG Clock (metadata-driven)");
    EXPECT_EQ(FaceKind(FaceKind::Swf).display_name(), "Flash SWF Animation");
    EXPECT_EQ(FaceKind(FaceKind::Lottie).display_name(), "Lottie JSON Animation");
}

TEST(FaceSource, AMissingFileIsFoundOutOnlyWhenRead) {
    Result<FaceSource> source = FaceSource::from_path("/no/such/dir/Face.SVG");
    ASSERT_TRUE(source);
    EXPECT_EQ(source->kind(), FaceKind::Svg);
    const auto* file = std::get_if<FaceSource::File>(&source->variant());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->path, "/no/such/dir/Face.SVG");
}

TEST(FaceSource, RefusesAnUnsupportedPath) {
    Result<FaceSource> source = FaceSource::from_path("face.txt");
    ASSERT_FALSE(source);
    EXPECT_EQ(source.error(), "Unsupported file format: face.txt. Supported: .svg, .swf, .json");
}

TEST(FaceSource, HeldContentAndBytesKeepTheirKind) {
    const FaceSource content = FaceSource::from_content("<svg/>");
    EXPECT_EQ(content.kind(), FaceKind::Svg);
    EXPECT_EQ(std::get<FaceSource::Content>(content.variant()).text, "<svg/>");
    const FaceSource bytes = FaceSource::from_bytes({1, 2, 3}, FaceKind::Lottie);
    EXPECT_EQ(bytes.kind(), FaceKind::Lottie);
    EXPECT_EQ(std::get<FaceSource::Bytes>(bytes.variant()).bytes.size(), 3u);
}

}  // namespace
}  // namespace quarvelin
