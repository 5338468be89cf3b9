#include "gpu/KernelSource.h"

#include <cstddef>

#include "common/Fnv1a.h"

namespace tessaran {

namespace generated {
extern const unsigned char kKernelSource[];
extern const std::size_t kKernelSourceSize;
}  // namespace generated

std::uint64_t get_kernel_source(std::string& text) {
  // Hashed once: the text never changes while the module is loaded.
  static const std::uint64_t hash =
      fnv1a_64(generated::kKernelSource, generated::kKernelSourceSize);
  text.assign(reinterpret_cast<const char*>(generated::kKernelSource), generated::kKernelSourceSize);
  return hash;
}

std::string get_lib_path() { return {}; }

}  // namespace tessaran
