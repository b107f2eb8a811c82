// Built into a folder without the WebGPU library beside it (and run without a library path
// that holds it): GPU set-up fails as on a machine without a GPU.
#include <gtest/gtest.h>

#include <string>

#include "quarvelin/renderer/gpu/setup.hpp"

namespace quarvelin {
namespace {

TEST(NoLibraryTest, SetUpFailsWithASentenceNamingTheLibrary) {
    const auto instance = gpu::create_instance();
    ASSERT_FALSE(instance);
    EXPECT_EQ(instance.error().rfind("The WebGPU library libwebgpu_wrapper.so cannot be loaded: ", 0), 0u)
        << instance.error();
    const auto gpu = gpu::create_gpu();
    ASSERT_FALSE(gpu);
    EXPECT_EQ(gpu.error(), instance.error());
}

}  // namespace
}  // namespace quarvelin
