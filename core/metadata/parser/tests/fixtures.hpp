// Small face texts and helpers shared by the metadata tests.
#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "quarvelin/metadata/parser.hpp"
#include "quarvelin/testing/log_capture.hpp"

namespace quarvelin::testing {

inline constexpr std::string_view kHeading = "Errors in the clock metadata:\n";

// A 100 x 100 face: the drawing, then a metadata block holding one quarvelin element.
inline std::string face(std::string_view items, std::string_view drawing = "", std::string_view root_attributes = "") {
    std::string text =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\" "
        "viewBox=\"0 0 100 100\">";
    text += drawing;
    text += "<metadata><quarvelin";
    if (!root_attributes.empty()) {
        text += ' ';
        text += root_attributes;
    }
    text += ">";
    text += items;
    text += "</quarvelin></metadata></svg>";
    return text;
}

// The test time with the clock set to the given time of day.
inline ClockTime at(std::uint32_t hour, std::uint32_t minute, std::uint32_t second, std::uint32_t millisecond = 0) {
    ClockTime time = ClockTime::test_time();
    time.hour = hour;
    time.minute = minute;
    time.second = second;
    time.millisecond = millisecond;
    return time;
}

inline Result<ClockMetadata> parse(std::string_view text, const SettingsMap& settings = {}) {
    return parse_clock_metadata(text, settings);
}

// The error text of a face that must fail.
inline std::string parse_error(std::string_view text, const SettingsMap& settings = {}) {
    Result<ClockMetadata> result = parse_clock_metadata(text, settings);
    if (result) return "<parsed>";
    return result.error();
}

inline constexpr std::string_view kParserWarnings = "quarvelin_core::metadata::parser=warn";

}  // namespace quarvelin::testing
