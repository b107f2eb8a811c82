// The process-wide logger. Lines look like
//   [2026-01-02T03:04:05.678Z INFO  quarvelin_core::svg] message
// with further lines of a message indented by four spaces. The filter comes from
// QUARVELIN_LOG ("info,quarvelin_core::svg=debug"; without it only errors), colours from
// QUARVELIN_LOG_STYLE (auto, always, never), the output from QUARVELIN_LOG_FILE (created or
// truncated) or else standard error. Safe to use from any thread.
#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace quarvelin::log {

enum class Level { Error = 1, Warn = 2, Info = 3, Debug = 4 };

// Reads the three variables once; later calls do nothing. Without a call, only errors are
// written to standard error.
void init_from_env();

// Test hook: sets the filter and style from texts, writes to the given file (or stderr
// when empty). Returns false when the file cannot be opened.
bool configure(std::string_view filter, std::string_view style, const std::string& file_path);

bool enabled(Level level, std::string_view target);
void write(Level level, std::string_view target, std::string_view message);
// Writes the line, when its level is enabled, only where that cannot wait: the logger is not
// in use by another thread, and its output is a regular file or has room for the line now.
// For a thread that must not wait on another (one that ends the process while another may be
// stuck in a write). True when the line was written.
bool write_if_free(Level level, std::string_view target, std::string_view message);

// The line as written, without colour and without the final newline.
std::string format_line(Level level, std::string_view target, std::string_view message, long long unix_millis);

}  // namespace quarvelin::log

// The message is only formatted when its level is enabled for the target.
#define QV_LOG(level, target, ...)                                              \
    do {                                                                        \
        if (::quarvelin::log::enabled(level, target))                           \
            ::quarvelin::log::write(level, target, ::fmt::format(__VA_ARGS__)); \
    } while (0)
#define QV_ERROR(target, ...) QV_LOG(::quarvelin::log::Level::Error, target, __VA_ARGS__)
#define QV_WARN(target, ...) QV_LOG(::quarvelin::log::Level::Warn, target, __VA_ARGS__)
#define QV_INFO(target, ...) QV_LOG(::quarvelin::log::Level::Info, target, __VA_ARGS__)
#define QV_DEBUG(target, ...) QV_LOG(::quarvelin::log::Level::Debug, target, __VA_ARGS__)
