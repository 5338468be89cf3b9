// The stream transform on the device: identity tables, the default record, the gamma curve of
// "Apple Gamma 2.0" against OpenColorIO, the built-in tables against a host trilinear read,
// round trips of every space with both tables, which transforms are identities (the chains leave those
// out), and the failure when a table cannot be made.
#include <OpenColorIO/OpenColorIO.h>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "colour/support/Cube.h"
#include "colour/support/Gpu.h"
#include "framework/StreamInput.h"
#include "framework/StreamTransform.h"
#include "framework/assets/BuiltinLuts.h"
#include "gpu/Channels.h"

namespace OCIO = OCIO_NAMESPACE;
using tessaran::StreamTransform;
using tessaran::states::StreamSpace;
using namespace tessaran::test;

namespace {

// Uploads the pixels, runs one transform with the given direction and impact, and reads the result
// back. Impact defaults to the full effect.
std::vector<float> run(const StreamSpace& space, int direction, const std::vector<float>& pixels,
                       std::uint64_t width, std::uint64_t height, float impact = 1.0f) {
  auto source = upload(pixels, width, height);
  auto destination = blank(width, height);
  StreamTransform transform(colour_queue(), source, destination, space, direction, impact, true);
  transform.process();
  return download(destination);
}

// Every combination of the values on the three channels, alpha 0.5.
std::vector<float> grid(const std::vector<float>& values) {
  std::vector<float> pixels;
  for (float b : values)
    for (float g : values)
      for (float r : values) pixels.insert(pixels.end(), {r, g, b, 0.5f});
  return pixels;
}

// Both directions get the same table, so a run in either direction reads it.
StreamSpace space_with_tables(const char* id, const float* data, std::uint32_t size) {
  StreamSpace s;
  s.id = id;
  s.transform_lut.is_identity = 0;
  s.transform_lut.forward = {1, size, 4, data};
  s.transform_lut.inverse = {1, size, 4, data};
  return s;
}

TEST(StreamTransform, IdentityCubeIsAnIdentity) {
  // Small values (below half a texel of the table) and values next to 1 included.
  const std::vector<float> values = {0.0f, 0.001f, 0.004f, 0.0077f, 0.01f, 0.2f, 0.33f,
                                     0.5f, 0.71f, 0.9f,    0.993f,  0.999f, 1.0f};
  for (std::uint32_t size : {2u, 17u, 65u}) {
    // The record holds only a pointer to these floats, so the vector has to stay alive while the
    // transform runs. Being static, it also lives past the test.
    static std::vector<float> cube;
    cube.clear();
    for (std::uint32_t b = 0; b < size; ++b)
      for (std::uint32_t g = 0; g < size; ++g)
        for (std::uint32_t r = 0; r < size; ++r)
          cube.insert(cube.end(), {r / float(size - 1), g / float(size - 1), b / float(size - 1), 1.0f});
    // Each size gets its own id. The cache test below gets a new table entry by giving a record a
    // new id.
    const std::string id = "identity_" + std::to_string(size);
    const StreamSpace space = space_with_tables(id.c_str(), cube.data(), size);
    const auto pixels = grid(values);
    // n² by n pixels hold the n³ grid pixels; 13 values give 169 × 13.
    const std::uint64_t width = values.size() * values.size(), height = values.size();
    for (int direction : {tessaran::TSRN_Forward, tessaran::TSRN_Inverse}) {
      SCOPED_TRACE(testing::Message() << "size " << size << " direction " << direction);
      const auto out = run(space, direction, pixels, width, height);
      float worst = 0.0f;
      for (std::size_t i = 0; i < pixels.size(); ++i) worst = std::max(worst, std::fabs(out[i] - pixels[i]));
      EXPECT_LT(worst, 1e-4f);
    }
  }
}

TEST(StreamTransform, DefaultRecordPassesTheFrameAndImpactZeroClamps) {
  const std::vector<float> pixels = {-0.5f, 0.25f, 1.75f, 1.5f, 0.1f, 0.2f, 0.3f, -0.2f};
  const StreamSpace rec709;  // identity function, identity table
  for (int direction : {tessaran::TSRN_Forward, tessaran::TSRN_Inverse}) {
    // Exact equality, including the out-of-range channels and alphas.
    EXPECT_EQ(run(rec709, direction, pixels, 2, 1), pixels);
    const auto clamped = run(rec709, direction, pixels, 2, 1, 0.0f);
    // Impact 0 only clamps the colour channels to 0..1; both alphas (1.5 and -0.2) come through as
    // given.
    EXPECT_EQ(clamped, (std::vector<float>{0.0f, 0.25f, 1.0f, 1.5f, 0.1f, 0.2f, 0.3f, -0.2f}));
  }
}

TEST(StreamTransform, AppleGammaMatchesOpenColorIO) {
  const StreamSpace apple = tessaran::processor::video::StreamInputPlugin(4, false, false).get(2);
  ASSERT_EQ(apple.id, "apple_gamma");
  // Away from the break at 0; negative values pass through.
  const std::vector<float> pixels = {0.05f, 0.18f, 0.5f, 1.0f, 0.73f, 1.5f, 2.0f, 1.0f, -0.4f, -0.05f, 0.9f, 1.0f};
  // The inverse direction raises to 0.9 and the forward to its reciprocal, with negatives passed
  // through on both sides.
  for (auto [direction, exponent] :
       {std::pair{tessaran::TSRN_Inverse, 0.9}, std::pair{tessaran::TSRN_Forward, 1.1111112}}) {
    SCOPED_TRACE(direction);
    auto exp = OCIO::ExponentTransform::Create();
    const double value[4] = {exponent, exponent, exponent, 1.0};
    exp->setValue(value);
    exp->setNegativeStyle(OCIO::NEGATIVE_PASS_THRU);
    auto cpu = OCIO::Config::CreateRaw()->getProcessor(exp)->getDefaultCPUProcessor();
    const auto out = run(apple, direction, pixels, 3, 1);
    for (std::size_t p = 0; p < 3; ++p) {
      float expected[3] = {pixels[4 * p], pixels[4 * p + 1], pixels[4 * p + 2]};
      cpu->applyRGB(expected);
      // The tolerance is 2e-5, scaled up for expected values above 1.
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[4 * p + c], expected[c], 2e-5f * std::max(1.0f, std::fabs(expected[c])));
      EXPECT_EQ(out[4 * p + 3], pixels[4 * p + 3]);
    }
  }
}

TEST(StreamTransform, BuiltinTablesReadAtTheirLatticePoints) {
  // Random colours through each built-in table on the device against the host trilinear read.
  std::vector<float> pixels;
  std::uint32_t state = 12345;
  // A 32-bit linear congruential step. The top 24 bits divided by 2^24 give a value in [0, 1).
  auto next = [&] { state = state * 1664525u + 1013904223u; return (state >> 8) / float(1 << 24); };
  for (int i = 0; i < 256; ++i) pixels.insert(pixels.end(), {next(), next(), next(), 1.0f});
  // The built-in tables are indexed 0 to 7.
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    const auto& d = tessaran::builtin_clut(k);
    const std::string id = "builtin_" + std::to_string(k);
    const auto out = run(space_with_tables(id.c_str(), d.data, d.size), tessaran::TSRN_Inverse, pixels, 16, 16);
    double worst = 0.0;
    for (std::size_t p = 0; p < 256; ++p) {
      const Rgb expected = trilinear(d.data, d.size, {pixels[4 * p], pixels[4 * p + 1], pixels[4 * p + 2]});
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::fabs(out[4 * p + c] - expected[c]));
    }
    EXPECT_LT(worst, 2e-4);
  }
}

TEST(StreamTransform, SpacesWithBothTablesRoundTrip) {
  const auto list = tessaran::processor::video::StreamInputPlugin(4, true, false);
  std::vector<float> pixels;
  // 65 greys in steps of 1/64 come first, then nine tinted colours, 74 pixels in all.
  for (int i = 0; i <= 64; ++i) pixels.insert(pixels.end(), {i / 64.0f, i / 64.0f, i / 64.0f, 1.0f});
  // A few gentle colours as well.
  for (float v : {0.3f, 0.5f, 0.7f})
    for (auto tint : {std::array{1.1f, 1.0f, 0.9f}, std::array{0.9f, 1.05f, 1.0f}, std::array{1.0f, 0.95f, 1.1f}})
      pixels.insert(pixels.end(), {v * tint[0], v * tint[1], v * tint[2], 1.0f});
  const std::uint64_t count = pixels.size() / 4;
  std::vector<StreamSpace> spaces = {list.get(list.index_of_id("aces_cct_ap1")),
                                     list.get(list.index_of_id("dvr_wg_rec709")),
                                     list.get(list.index_of_id("dvr_wg_intermediate")),
                                     tessaran::processor::cineon_print_space()};
  for (const auto& space : spaces) {
    SCOPED_TRACE(space.id);
    const auto encoded = run(space, tessaran::TSRN_Forward, pixels, count, 1);
    const auto back = run(space, tessaran::TSRN_Inverse, encoded, count, 1);
    for (std::size_t p = 0; p < count; ++p) {
      // The first 65 pixels are the grey ramp.
      const bool grey = p <= 64;
      // ACEScct renders colours with hue-dependent tweaks, so only its grey axis is exact.
      if (!grey && space.id == "aces_cct_ap1") continue;
      // Greys must return within 3e-3, and tinted colours within 1e-2.
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(back[4 * p + c], pixels[4 * p + c], grey ? 3e-3 : 1e-2) << "pixel " << p;
    }
  }
}

TEST(StreamTransform, CineonInputIsDecodedOnTheWayInOnly) {
  const auto list = tessaran::processor::video::StreamInputPlugin(4, true, false);
  const auto cineon = list.get(list.index_of_id("cineon_log"));
  // Two pixels. The first red value is the Cineon code value 95 on a 0..1023 scale.
  const std::vector<float> pixels = {95.0f / 1023.0f, 0.5f, 1.0f, 1.0f, 0.625f, 0.75f, 0.875f, 1.0f};
  const auto in = run(cineon, tessaran::TSRN_Inverse, pixels, 2, 1);
  const float expected[6] = {0.0f, 0.4590f, 1.0f, 0.6657f, 0.8404f, 0.9479f};
  // i + i/3 skips each alpha: i = 3 reads index 4, the red of the second pixel.
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(in[i + i / 3], expected[i], 1e-3f);
  // The forward direction applies no table, so the pixels come back exactly as they went in.
  EXPECT_EQ(run(cineon, tessaran::TSRN_Forward, pixels, 2, 1), pixels);
}

// The chains leave out a transform that calls itself an identity: for every record of every
// input mode, in both directions and at two impacts, that must be exactly the transforms whose
// run leaves a frame (values outside 0..1 included) as it was.
TEST(StreamTransform, IdentityClaimMatchesWhatARunDoes) {
  // Seven values give 343 pixels, laid out in one row, with values below 0 and above 1 included.
  const std::vector<float> pixels = grid({-0.25f, 0.0f, 0.18f, 0.5f, 0.82f, 1.0f, 1.5f});
  const std::uint64_t width = pixels.size() / 4;
  std::vector<StreamSpace> spaces;
  // Both flags are on, so every record that each mode can offer is covered.
  for (int mode : {0, 1, 2, 3, 4}) {
    const tessaran::processor::video::StreamInputPlugin list(mode, true, true);
    spaces.insert(spaces.end(), list.spaces.begin(), list.spaces.end());
  }
  spaces.push_back(tessaran::processor::cineon_print_space());
  for (const auto& space : spaces)
    for (int direction : {tessaran::TSRN_Forward, tessaran::TSRN_Inverse})
      for (float impact : {1.0f, 0.5f}) {
        // Built without textures and never run; it only answers is_identity.
        StreamTransform transform(colour_queue(), nullptr, nullptr, space, direction, impact, true);
        const bool unchanged = run(space, direction, pixels, width, 1, impact) == pixels;
        EXPECT_EQ(transform.is_identity(), unchanged) << space.id << " direction " << direction << " impact " << impact;
      }
}

// Mode 3's only record is ACEScct, which has tables; direction none still leaves the pixel
// untouched.
TEST(StreamTransform, DirectionNoneAppliesNoTable) {
  const auto list = tessaran::processor::video::StreamInputPlugin(3, false, false);
  const std::vector<float> pixels = {0.2f, 0.4f, 0.6f, 1.0f};
  EXPECT_EQ(run(list.get(0), tessaran::TSRN_None, pixels, 1, 1), pixels);
}

TEST(StreamTransform, TablesAreMadeOncePerQueueAndRecord) {
  const auto list = tessaran::processor::video::StreamInputPlugin(4, true, false);
  auto space = list.get(list.index_of_id("dvr_wg_rec709"));
  // A new id makes the first run below add a cache entry no matter which tests ran before.
  space.id = "dvr_wg_rec709_cache_probe";  // a record no other test has used
  const std::vector<float> pixels = {0.2f, 0.4f, 0.6f, 1.0f};
  const auto before = StreamTransform::lut_cache().size();
  run(space, tessaran::TSRN_Forward, pixels, 1, 1);
  EXPECT_EQ(StreamTransform::lut_cache().size(), before + 1);
  const auto cached = StreamTransform::lut_cache().size();
  run(space, tessaran::TSRN_Forward, pixels, 1, 1);
  EXPECT_EQ(StreamTransform::lut_cache().size(), cached);
  run(space, tessaran::TSRN_Inverse, pixels, 1, 1);
  // The other direction of the same record adds its own entry.
  EXPECT_EQ(StreamTransform::lut_cache().size(), cached + 1);
}

TEST(StreamTransform, ATableThatCannotBeMadeFailsTheRun) {
  StreamSpace broken;
  broken.id = "broken_table";
  broken.transform_lut.is_identity = 0;
  // A table with no data. The failure surfaces at process as a runtime_error, not at construction.
  broken.transform_lut.inverse = {1, 65, 4, nullptr};
  auto source = upload({0.1f, 0.2f, 0.3f, 1.0f}, 1, 1);
  auto destination = blank(1, 1);
  StreamTransform transform(colour_queue(), source, destination, broken, tessaran::TSRN_Inverse, 1.0f, true);
  EXPECT_THROW(transform.process(), std::runtime_error);
  // A fresh id so this record is looked up on its own.
  broken.id = "two_channel_table";
  // Two floats per entry, an entry shape the run rejects.
  broken.transform_lut.inverse = {1, 2, 2, tessaran::builtin_clut(0).data};
  StreamTransform odd(colour_queue(), source, destination, broken, tessaran::TSRN_Inverse, 1.0f, true);
  EXPECT_THROW(odd.process(), std::runtime_error);
}

}  // namespace
