// Captures the log lines written while a test runs (all levels, to a temporary file).
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "quarvelin/support/log.hpp"

namespace quarvelin::testing {

class LogCapture {
public:
    LogCapture() {
        char name[] = "/tmp/quarvelin_log_XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        path_ = name;
        log::configure("debug", "never", path_);
    }
    ~LogCapture() {
        log::configure("error", "never", "");
        std::remove(path_.c_str());
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The messages written so far, each as "LEVEL target] message" without the timestamp.
    std::vector<std::string> lines() const {
        std::ifstream in(path_);
        std::vector<std::string> result;
        std::string line;
        while (std::getline(in, line)) {
            const auto space = line.find(' ');
            result.push_back(space == std::string::npos ? line : line.substr(space + 1));
        }
        return result;
    }

private:
    std::string path_;
};

}  // namespace quarvelin::testing
