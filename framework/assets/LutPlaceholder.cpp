/*
 * A static zero array whose pointer stays valid for the whole process.
 */
#include "framework/assets/BuiltinLuts.h"

namespace tessaran {

const float* empty_lut_data() noexcept {
  static const float placeholder[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  return placeholder;
}

}  // namespace tessaran
