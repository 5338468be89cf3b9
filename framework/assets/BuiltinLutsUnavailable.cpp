// Stand-in for builds without the generated colour tables: every descriptor is disabled.
// Weak, so that the definition next to the real tables wins; delete this file when the tables
// land (a static library does not reliably prefer a strong definition from another member).
#include "framework/assets/BuiltinLuts.h"

namespace tessaran {

__attribute__((weak)) const LutParameters& builtin_clut(std::size_t) noexcept {
  static const LutParameters disabled{};
  return disabled;
}

}  // namespace tessaran
