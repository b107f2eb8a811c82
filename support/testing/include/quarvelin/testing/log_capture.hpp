// Test helper: captures the log lines written while it lives (to a private temporary file),
// then puts the log back on standard error with only errors on.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "quarvelin/support/log.hpp"

namespace quarvelin::testing {

class LogCapture {
public:
    explicit LogCapture(std::string_view filter = "debug") {
        std::string name = ::testing::TempDir() + "quarvelin_log_XXXXXX";
        const int fd = mkstemp(name.data());
        if (fd >= 0) close(fd);
        path_ = name;
        EXPECT_TRUE(log::configure(filter, "never", path_)) << path_;
    }
    ~LogCapture() {
        log::configure("", "never", "");
        std::remove(path_.c_str());
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Everything written so far.
    std::string text() const {
        std::ifstream in(path_);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

    // Each line without its timestamp: "LEVEL target] message".
    std::vector<std::string> lines() const {
        std::istringstream in(text());
        std::vector<std::string> result;
        std::string line;
        while (std::getline(in, line)) {
            const auto space = line.find(' ');
            result.push_back(space == std::string::npos ? line : line.substr(space + 1));
        }
        return result;
    }

    // The messages of one level and target, without the line heads.
    std::vector<std::string> messages(log::Level level, std::string_view target) const {
        const std::string head = log::format_line(level, target, "", 0);
        const std::string marker = head.substr(head.find(' ') + 1);
        std::vector<std::string> result;
        for (const std::string& line : lines()) {
            if (line.starts_with(marker)) result.push_back(line.substr(marker.size()));
        }
        return result;
    }

private:
    std::string path_;
};

}  // namespace quarvelin::testing
