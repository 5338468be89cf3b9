// Colour tables: identities, square and cube inputs, the conversions between layouts, and the
// cube-table cache.
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <random>

#include "gpu/CLut.h"
#include "gpu/CLutCache.h"
#include "gpu/CLutTransform.h"
#include "kernels/support/Gpu.h"

namespace tessaran {
namespace {

// A table of any layout type over a texture made elsewhere (a 1D curve, a Hald image).
class TextureLut : public CLut {
 public:
  TextureLut(std::shared_ptr<TextureHolder> texture, std::uint64_t size, Type type)
      : texture_(std::move(texture)), size_(size), type_(type) {}
  std::shared_ptr<TextureHolder>& get_texture() override { return texture_; }
  const std::shared_ptr<TextureHolder>& get_texture() const override { return texture_; }
  std::uint64_t get_size() const override { return size_; }
  Type get_lut_type() const override { return type_; }

 private:
  std::shared_ptr<TextureHolder> texture_;
  std::uint64_t size_;
  Type type_;
};

std::array<float, 4> texel(const std::vector<float>& data, std::size_t index) {
  return {data[index * 4], data[index * 4 + 1], data[index * 4 + 2], data[index * 4 + 3]};
}

// Largest difference of a 3D table of size n from f(r, g, b) at (r, g, b) / (n - 1).
template <typename F>
double cube_error(const std::shared_ptr<TextureHolder>& texture, std::size_t n, F f) {
  EXPECT_EQ(texture->get_type(), TextureDesc::type3D);
  EXPECT_EQ(texture->get_width(), n);
  EXPECT_EQ(texture->get_depth(), n);
  const auto data = test::download_floats(texture);
  double worst = 0;
  for (std::size_t b = 0; b < n; ++b)
    for (std::size_t g = 0; g < n; ++g)
      for (std::size_t r = 0; r < n; ++r) {
        const auto t = texel(data, r + n * (g + n * b));
        const double s = n > 1 ? 1.0 / (n - 1) : 0.0;
        const std::array<double, 3> e = f(r * s, g * s, b * s);
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(t[c] - e[c]));
        worst = std::max(worst, std::abs(t[3] - 1.0));
      }
  return worst;
}

const auto kIdentity = [](double r, double g, double b) { return std::array<double, 3>{r, g, b}; };

TEST(CLutIdentity, OneTwoAndThreeDimensionalTables) {
  CLut1DIdentity one(test::queue(), 17, true);
  EXPECT_EQ(one.get_lut_type(), CLut::lut_1d);
  EXPECT_EQ(one.get_texture()->get_type(), TextureDesc::type1D);
  const auto line = test::download_floats(one.get_texture());
  for (int i = 0; i < 17; ++i) {
    EXPECT_EQ(texel(line, i), (std::array<float, 4>{i / 16.0f, i / 16.0f, i / 16.0f, 1.0f}));
  }

  CLut2DIdentity square(test::queue(), 64, true);
  EXPECT_EQ(square.get_lut_type(), CLut::lut_2d);
  EXPECT_EQ(square.get_channels(), 4u);
  ASSERT_EQ(square.get_texture()->get_width(), 512u);
  ASSERT_EQ(square.get_texture()->get_height(), 512u);
  const auto tiles = test::download_floats(square.get_texture());
  // Tile (tx, ty) holds blue step tx + 8 ty; red and green run along x and y inside it. Step k
  // holds k / 63, what the 2D lookup reads at step k.
  for (auto [x, y] : {std::pair{64, 0}, std::pair{0, 0}, std::pair{511, 511}, std::pair{70, 200}}) {
    const auto t = texel(tiles, x + 512 * y);
    EXPECT_NEAR(t[0], (x % 64) / 63.0f, 1e-6);
    EXPECT_NEAR(t[1], (y % 64) / 63.0f, 1e-6);
    EXPECT_NEAR(t[2], (x / 64 + 8 * (y / 64)) / 63.0f, 1e-6);
    EXPECT_EQ(t[3], 1.0f);
  }
  CLut2DIdentity odd(test::queue(), 33);
  EXPECT_EQ(odd.get_level(), 5u);
  EXPECT_EQ(odd.get_texture()->get_width(), 125u);

  CLut3DIdentity cube(test::queue(), 2, true);
  EXPECT_EQ(cube_error(cube.get_texture(), 2, kIdentity), 0.0);
  CLut3DIdentity single(test::queue(), 1, true);
  EXPECT_EQ(single.get_texture()->get_type(), TextureDesc::type3D);
}

TEST(CLutInput, SquareAndCubeSizes) {
  CLutSquareInput square(test::queue());
  EXPECT_EQ(square.get_size(), 0u);
  EXPECT_EQ(square.get_channels(), 0u);
  std::vector<float> pixels(512 * 512 * 4, 0.5f);
  ASSERT_FALSE(square.load_from_data(pixels.data(), 512, 512));
  EXPECT_EQ(square.get_size(), 64u);
  EXPECT_EQ(square.get_lut_type(), CLut::lut_2d);
  ASSERT_FALSE(square.load_from_data(pixels.data(), 125, 125));
  EXPECT_EQ(square.get_size(), 25u);
  // A failed load keeps the size.
  std::vector<std::uint8_t> garbage(64, 1);
  EXPECT_TRUE(square.load_square_lut_image(garbage));
  EXPECT_EQ(square.get_size(), 25u);
  EXPECT_EQ(square_lut_level(4096), 16u);

  CLutCubeInput cube(test::queue());
  std::vector<float> table(65 * 65 * 65 * 4);
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<float>(i % 1013) / 1013.0f;
  ASSERT_FALSE(cube.load_from_data(table, 65));
  EXPECT_EQ(cube.get_size(), 65u);
  EXPECT_EQ(cube.get_lut_type(), CLut::lut_3d);
  EXPECT_EQ(cube.get_channels(), 4u);
  EXPECT_EQ(cube.get_texture()->get_width(), 65u);
  EXPECT_EQ(cube.get_texture()->get_depth(), 65u);
  EXPECT_EQ(test::download_floats(cube.get_texture()), table);
  // A table of one entry is still a 3D image.
  ASSERT_FALSE(cube.load_from_data(std::vector<float>{0.1f, 0.2f, 0.3f, 1.0f}, 1));
  EXPECT_EQ(cube.get_texture()->get_type(), TextureDesc::type3D);
  EXPECT_EQ(cube.load_from_data(std::vector<float>(8), 2).value(), 603);
}

TEST(CLutTransform, SquareIdentityRoundTripsToCubes) {
  auto square = std::make_shared<CLut2DIdentity>(test::queue(), 64);
  CLutTransform same(test::queue(), square, CLut::lut_3d);
  EXPECT_EQ(same.get_size(), 64u);
  EXPECT_EQ(same.get_lut_type(), CLut::lut_3d);
  EXPECT_EQ(same.get_kernel_name(), "kernel_convert2DLut_to_3DLut");
  EXPECT_LT(cube_error(same.get_texture(), 64, kIdentity), 2e-6);
  // Another size mixes two tiles along blue; the identity is linear, so it stays exact.
  CLutTransform smaller(test::queue(), square, CLut::lut_3d, 33);
  EXPECT_LT(cube_error(smaller.get_texture(), 33, kIdentity), 2e-6);
  // Back to a square table of the same size.
  CLutTransform back(test::queue(), std::make_shared<CLutTransform>(test::queue(), square, CLut::lut_3d),
                     CLut::lut_2d);
  EXPECT_LT(test::max_difference(test::download(back.get_texture()), test::download(square->get_texture())), 2e-6);
}

TEST(CLutTransform, SquareLutImageBecomesACube) {
  // A 512 x 512 16-bit PNG of the square layout (64 steps), as profile LUT images come.
  cv::Mat tiles = test::download(CLut2DIdentity(test::queue(), 64, true).get_texture());
  cv::Mat bgr, png;
  cv::cvtColor(tiles, bgr, cv::COLOR_RGBA2BGR);
  bgr.convertTo(png, CV_16UC3, 65535.0);
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(cv::imencode(".png", png, bytes));
  auto square = std::make_shared<CLutSquareInput>(test::queue());
  ASSERT_FALSE(square->load_square_lut_image(bytes.data(), bytes.size()));
  EXPECT_EQ(square->get_size(), 64u);
  CLutTransform cube(test::queue(), square, CLut::lut_3d);
  EXPECT_EQ(cube.get_size(), 64u);
  EXPECT_EQ(cube.get_texture()->get_type(), TextureDesc::type3D);
  // 16-bit samples decoded as value / 65536.
  EXPECT_LT(cube_error(cube.get_texture(), 64, kIdentity), 3.1e-5);
}

TEST(CLutTransform, HaldImageFromImageMagick) {
  const std::string path = test::temp_path("hald8.png");
  ASSERT_TRUE(test::run_convert("hald:8 -depth 16 '" + path + "'"));
  auto hald = std::make_shared<CLutSquareInput>(test::queue());
  ASSERT_FALSE(hald->load_square_lut_image(test::read_file(path)));
  ASSERT_EQ(hald->get_size(), 64u);
  // The 16-bit samples arrive as value / 65536: k / 63 within 2^-15.
  auto as_hald = std::make_shared<TextureLut>(hald->get_texture(), hald->get_size(), CLut::lut_hald);
  CLutTransform cube(test::queue(), as_hald, CLut::lut_3d);
  EXPECT_EQ(cube.get_lut_type(), CLut::lut_3d);
  EXPECT_LT(cube_error(cube.get_texture(), 64, kIdentity), 3.1e-5);
  CLutTransform tiles(test::queue(), as_hald, CLut::lut_2d);
  EXPECT_EQ(tiles.get_texture()->get_width(), 512u);
  EXPECT_LT(test::max_difference(test::download(tiles.get_texture()),
                                 test::download(CLut2DIdentity(test::queue(), 64, true).get_texture())),
            3.1e-5);
  // A Hald source with no valid target has nothing to give.
  EXPECT_FALSE(CLutTransform(test::queue(), as_hald, 7).get_texture());
}

TEST(CLutTransform, CurvesAndCubesConvertBetweenLayouts) {
  // A 1D curve of 33 steps; lookups interpolate linearly between steps.
  const int n = 33;
  std::vector<float> curve(n * 4);
  auto f = [](double v, int c) { return std::pow(v, 1.0 + 0.6 * c); };
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < 3; ++c) curve[i * 4 + c] = static_cast<float>(f(i / (n - 1.0), c));
    curve[i * 4 + 3] = 1.0f;
  }
  TextureInput input(test::queue(), TextureDesc::rgba32float);
  ASSERT_FALSE(input.load_from_data(curve.data(), n, 1));
  auto line = std::make_shared<TextureLut>(input.get_texture(), n, CLut::lut_1d);
  auto interpolate = [&](double v, int c) {
    const double p = v * (n - 1);
    const int i = std::min(static_cast<int>(std::floor(p)), n - 2);
    return curve[i * 4 + c] + (curve[(i + 1) * 4 + c] - curve[i * 4 + c]) * (p - i);
  };
  CLutTransform cube(test::queue(), line, CLut::lut_3d, 9);
  EXPECT_EQ(cube.get_kernel_name(), "kernel_convert1DLut_to_3DLut");
  EXPECT_LT(cube_error(cube.get_texture(), 9,
                       [&](double r, double g, double b) {
                         return std::array<double, 3>{interpolate(r, 0), interpolate(g, 1), interpolate(b, 2)};
                       }),
            1e-4);

  // A random 5^3 cube read trilinearly into a 1D table.
  const int m = 5;
  std::vector<float> table(m * m * m * 4);
  std::mt19937 rng(4);
  std::uniform_real_distribution<float> d(0.0f, 1.0f);
  for (auto& v : table) v = d(rng);
  CLutCubeInput random(test::queue());
  ASSERT_FALSE(random.load_from_data(table, m));
  auto at = [&](int r, int g, int b, int c) { return table[((r + m * (g + m * b)) * 4) + c]; };
  auto trilinear = [&](double r, double g, double b, int c) {
    const double p[3] = {r * (m - 1), g * (m - 1), b * (m - 1)};
    int i[3];
    double t[3];
    for (int k = 0; k < 3; ++k) {
      i[k] = std::min(static_cast<int>(std::floor(p[k])), m - 2);
      t[k] = p[k] - i[k];
    }
    double v = 0;
    for (int corner = 0; corner < 8; ++corner) {
      const int a = corner & 1, bb = (corner >> 1) & 1, cc = (corner >> 2) & 1;
      v += at(i[0] + a, i[1] + bb, i[2] + cc, c) * (a ? t[0] : 1 - t[0]) * (bb ? t[1] : 1 - t[1]) *
           (cc ? t[2] : 1 - t[2]);
    }
    return v;
  };
  CLutTransform ramp(test::queue(), std::make_shared<CLutCubeInput>(random), CLut::lut_1d, 17);
  const auto data = test::download_floats(ramp.get_texture());
  double worst = 0;
  for (int i = 0; i < 17; ++i)
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(data[i * 4 + c] - trilinear(i / 16.0, i / 16.0, i / 16.0, c)));
  EXPECT_LT(worst, 1e-4);

  // A 3D identity resampled to another size stays an identity.
  CLutTransform resampled(test::queue(), std::make_shared<CLut3DIdentity>(test::queue(), 33), CLut::lut_3d, 17);
  EXPECT_EQ(resampled.get_kernel_name(), "kernel_resample3DLut_to_3DLut");
  EXPECT_LT(cube_error(resampled.get_texture(), 17, kIdentity), 2e-6);
  // An out-of-range target resamples in the source's layout but reports what was asked.
  CLutTransform odd(test::queue(), std::make_shared<CLut3DIdentity>(test::queue(), 5), 9);
  EXPECT_EQ(odd.get_lut_type(), 9);
  EXPECT_EQ(odd.get_texture()->get_type(), TextureDesc::type3D);
}

// The fields of a colour-space record that the cube cache reads.
struct Space {
  struct Table {
    std::uint32_t enabled = 0, size = 1, channels = 4;
    const float* data = nullptr;
  };
  struct Curve {
    std::uint32_t enabled = 0;
    float base = 0;
  };
  std::int32_t type = 0;
  std::uint32_t expandable = 0;
  struct {
    struct {
      Curve gamma, log;
    } cs_params;
  } transform_func;
  struct {
    Table forward, inverse;
  } transform_lut;
  std::string id = "rec_709_g22";
};

TEST(CubeLutCache, OneTablePerContextAndKey) {
  CubeLutCache cache;
  std::vector<float> table(3 * 3 * 3 * 4, 0.25f);
  Space space;
  space.id = "aces_cct_ap1";
  space.transform_lut.forward = {1, 3, 4, table.data()};
  auto first = get_cube_lut(cache, test::queue(), space, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->get_size(), 3u);
  EXPECT_EQ(get_cube_lut(cache, test::queue(), space, 0), first);
  // Fields outside the key share the entry, and so do the queues of one context (images belong
  // to the context); the direction and the id do not.
  std::vector<float> other_table(table.size(), 0.75f);
  space.transform_lut.forward.data = other_table.data();
  EXPECT_EQ(get_cube_lut(cache, test::queue(), space, 0), first);
  space.transform_func.cs_params.gamma.base = 2.404f;
  auto with_gamma = get_cube_lut(cache, test::queue(), space, 0);
  EXPECT_NE(with_gamma, first);
  EXPECT_EQ(get_cube_lut(cache, test::other_queue(), space, 0), with_gamma);
  auto inverse = get_cube_lut(cache, test::queue(), space, 1);
  ASSERT_TRUE(inverse);
  EXPECT_NE(inverse, first);
  // No inverse table: the one-entry placeholder, a 3D texture of zeros.
  EXPECT_EQ(inverse->get_size(), 1u);
  EXPECT_EQ(inverse->get_texture()->get_type(), TextureDesc::type3D);
  space.id = "cineon_log";
  EXPECT_NE(get_cube_lut(cache, test::queue(), space, 0), first);
  EXPECT_EQ(cache.size(), 4u);
  // A descriptor that cannot be loaded gives no table and stores nothing.
  space.id = "broken";
  space.transform_lut.forward = {1, 3, 4, nullptr};
  EXPECT_FALSE(get_cube_lut(cache, test::queue(), space, 0));
  EXPECT_EQ(cache.size(), 4u);
}

// A host that makes a context per render: the tables of the four contexts used last are kept,
// older ones released with their queue; a table a chain still holds stays valid.
TEST(CubeLutCache, KeepsTheContextsUsedLast) {
  CubeLutCache cache;
  std::vector<float> table(2 * 2 * 2 * 4, 0.5f);
  Space space;
  space.transform_lut.forward = {1, 2, 4, table.data()};
  cl_device_id device = nullptr;
  ASSERT_EQ(clGetCommandQueueInfo(static_cast<cl_command_queue>(test::queue()), CL_QUEUE_DEVICE, sizeof device,
                                  &device, nullptr),
            CL_SUCCESS);
  std::vector<std::shared_ptr<CLut>> held;
  std::vector<cl_command_queue> first_queues;
  for (int i = 0; i < 6; ++i) {
    cl_int error = CL_SUCCESS;
    cl_context context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &error);
    ASSERT_EQ(error, CL_SUCCESS);
    cl_command_queue queue = clCreateCommandQueueWithProperties(context, device, nullptr, &error);
    ASSERT_EQ(error, CL_SUCCESS);
    held.push_back(get_cube_lut(cache, queue, space, 0));
    ASSERT_TRUE(held.back());
    // The host lets go of its queue and context after the render; the cache keeps them alive.
    clReleaseCommandQueue(queue);
    clReleaseContext(context);
    EXPECT_LE(cache.size(), CubeLutCache::kMaxContexts);
  }
  EXPECT_EQ(cache.size(), CubeLutCache::kMaxContexts);
  // The oldest table is out of the cache but still readable by whoever holds it.
  EXPECT_EQ(held.front()->get_size(), 2u);
  EXPECT_TRUE(held.front()->get_texture());
}

}  // namespace
}  // namespace tessaran
