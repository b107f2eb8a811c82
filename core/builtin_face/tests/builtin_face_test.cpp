/*
 * Checks that the embedded face text matches its asset file exactly and keeps its decimal numbers
 * as they are written.
 */
#include "quarvelin/builtin_face/builtin_face.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace quarvelin {
namespace {

TEST(BuiltinFaceData, HoldsTheAssetFileByteForByte) {
    // Binary mode, so line endings are compared as they are stored.
    std::ifstream in(QUARVELIN_SOURCE_DIR "/core/builtin_face/vembo.svg", std::ios::binary);
    ASSERT_TRUE(in);
    std::stringstream buffer;
    buffer << in.rdbuf();
    EXPECT_EQ(vembo_face_svg(), buffer.str());
}

// Spot-checks attributes that carry decimals and refuses runs of seven 0s or 9s, which long float
// printouts tend to leave.
TEST(BuiltinFaceData, WritesItsDecimalsLiterally) {
    const std::string_view svg = vembo_face_svg();
    EXPECT_TRUE(svg.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_NE(svg.find("viewBox=\"-246 -246 492 492\" width=\"492\" height=\"492\""), std::string_view::npos);
    EXPECT_NE(svg.find("rx=\"2.835\""), std::string_view::npos);
    EXPECT_NE(svg.find("stroke-width=\"3.385\""), std::string_view::npos);
    EXPECT_EQ(svg.find("0000000"), std::string_view::npos);
    EXPECT_EQ(svg.find("9999999"), std::string_view::npos);
}

}  // namespace
}  // namespace quarvelin
