// Why a clock renderer could not be made: the view shows the no-GPU message for `NoGpu` and
// ends the program for anything else.
#pragma once

#include <string>
#include <utility>

namespace quarvelin {

struct RendererError {
    enum class Kind {
        NoGpu,   // no usable adapter or no window surface: the view shows the no-GPU message
        Failed,  // anything else: the program ends
    };
    Kind kind = Kind::Failed;
    std::string message;

    static RendererError no_gpu(std::string message) { return {Kind::NoGpu, std::move(message)}; }
    static RendererError failed(std::string message) { return {Kind::Failed, std::move(message)}; }
};

}  // namespace quarvelin
