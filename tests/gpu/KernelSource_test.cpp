#include "gpu/KernelSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/Fnv1a.h"

namespace tessaran {
namespace {

namespace fs = std::filesystem;

std::size_t count_of(const std::string& text, const std::string& needle) {
  std::size_t count = 0;
  for (auto pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) ++count;
  return count;
}

TEST(KernelSource, EmbedsEveryKernelFileOnceWithTheRootFirst) {
  std::string text;
  const std::uint64_t hash = get_kernel_source(text);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(hash, fnv1a_64(text));
  EXPECT_EQ(get_lib_path(), "");
  EXPECT_TRUE(text.starts_with("#line 1 \"framework/shaders/opencl/TessaranKernel.cl\""));

  // Every *.cl of the kernel folders is in the text exactly once, whether it was reached by an
  // include or appended; no include line survives.
  const fs::path repo = fs::path(TESSARAN_TEST_DATA_DIR).parent_path().parent_path().parent_path();
  std::vector<std::string> files;
  for (const char* folder : {"gpu/kernels", "framework/shaders/shared"}) {
    for (const auto& entry : fs::recursive_directory_iterator(repo / folder)) {
      if (entry.path().extension() == ".cl") files.push_back(fs::relative(entry.path(), repo).generic_string());
    }
  }
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) {
    EXPECT_EQ(count_of(text, "#line 1 \"" + file + "\""), 1u) << file;
  }
  EXPECT_EQ(count_of(text, "#include \""), 0u);
  EXPECT_EQ(count_of(text, "__kernel void kernel_tessaran_pass("), 1u);
  // The chart generator's kernel, which the film chain's colour checker runs.
  EXPECT_EQ(count_of(text, "__kernel void kernel_color_checker("), 1u);
}

}  // namespace
}  // namespace tessaran
