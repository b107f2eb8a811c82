// Captures the warnings of one log target written while it lives.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "quarvelin/support/log.hpp"

namespace quarvelin {

// Points the logger at warnings written to one file under the build directory and reads back only
// the lines of one target; every instance uses the same path.
class WarningLog {
public:
    explicit WarningLog(std::string_view target)
        : marker_("WARN  " + std::string(target) + "] "),
          path_(std::string(QUARVELIN_BINARY_DIR) + "/svg_warnings.log") {
        log::configure("warn", "never", path_);
    }
    ~WarningLog() {
        log::configure("error", "never", "");
        std::remove(path_.c_str());
    }
    WarningLog(const WarningLog&) = delete;
    WarningLog& operator=(const WarningLog&) = delete;

    // The messages, without the line heads.
    std::vector<std::string> messages() const {
        std::ifstream file(path_);
        std::vector<std::string> found;
        std::string line;
        while (std::getline(file, line)) {
            // The marker holds the level head, the target and its closing bracket, so lines of
            // other targets and levels are skipped and only the text after the marker is kept.
            if (const auto at = line.find(marker_); at != std::string::npos) {
                found.push_back(line.substr(at + marker_.size()));
            }
        }
        return found;
    }

private:
    std::string marker_;
    std::string path_;
};

}  // namespace quarvelin
