/*
 * Equality of the transform-function record: the identity flag and the gamma and log parameters
 * compare with ==, and the two matrices compare element by element.
 */
#include "framework/states/StreamSpace.h"

#include <algorithm>

namespace tessaran::states {

namespace {
bool same(const Matrix4x4& a, const Matrix4x4& b) { return std::equal(a.begin(), a.end(), b.begin()); }
}  // namespace

bool TransformFunc::operator==(const TransformFunc& other) const {
  return is_identity == other.is_identity && same(cs_forward_matrix, other.cs_forward_matrix) &&
         same(cs_inverse_matrix, other.cs_inverse_matrix) && cs_params == other.cs_params;
}

}  // namespace tessaran::states
