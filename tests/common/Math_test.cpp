/*
 * Checks the float2, float3 and float4 types of common/Math.h: the named accessors x, y, z and w
 * read and write an element of their own vector, also after a copy, an assignment and Armadillo
 * arithmetic. It also checks that the colour kernel constants hold their values.
 */
#include "common/Math.h"

#include <memory>

#include <gtest/gtest.h>

namespace tessaran::math {
namespace {

TEST(Math, AccessorsAreBoundToTheirOwnVector) {
  float3 v{1, 2, 3};
  v.y = 5;
  EXPECT_EQ(v(0), 1.0f);
  EXPECT_EQ(v(1), 5.0f);
  EXPECT_EQ(v(2), 3.0f);
  EXPECT_EQ(v.z, 3.0f);
  v.x.ref() = 7;
  EXPECT_EQ(v(0), 7.0f);

  auto source = std::make_unique<float4>(1.0f, 2.0f, 3.0f, 4.0f);
  float4 copy(*source);
  copy.x = 9;
  EXPECT_EQ((*source)(0), 1.0f);
  float4 assigned;
  assigned = *source;
  // The source is freed before the copies are read, so an accessor still bound to the source's
  // storage would read freed memory.
  source.reset();
  EXPECT_EQ(copy.x, 9.0f);
  EXPECT_EQ(copy.w, 4.0f);
  assigned.w = 8;
  EXPECT_EQ(assigned(3), 8.0f);
  EXPECT_EQ(&assigned.w.ref(), assigned.memptr() + 3);
}

TEST(Math, ArmadilloArithmeticKeepsAccessors) {
  const float3 a{1, 2, 3};
  const float3 b{0.5f, 0.5f, 0.5f};
  float3 sum = a + b * 2.0f;
  EXPECT_EQ(sum.x, 2.0f);
  EXPECT_EQ(sum.z, 4.0f);
  sum.y = 0;
  EXPECT_EQ(sum(1), 0.0f);
  EXPECT_FLOAT_EQ(arma::dot(kZVQ_Y_YUV_factor(), float3{1, 1, 1}), 0.2125f + 0.7154f + 0.0721f);
  const float2 p{3, 4};
  EXPECT_FLOAT_EQ(arma::norm(p), 5.0f);
}

TEST(Math, KernelConstants) {
  EXPECT_EQ(kZVQ_Y_YUV_factor().x, 0.2125f);
  EXPECT_EQ(kZVQ_Y_YUV_factor().z, 0.0721f);
  EXPECT_EQ(kZVQ_HSV_K1().z, 2.0f / 3.0f);
  EXPECT_EQ(kZVQ_Reds().x, 315.0f);
  EXPECT_EQ(kZVQ_Magentas().w, 345.0f);
}

}  // namespace
}  // namespace tessaran::math
