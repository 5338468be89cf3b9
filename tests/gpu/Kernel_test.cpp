/*
 * Runs the kernel wrappers on real textures. The PassKernel cases cover resampling to a smaller
 * destination, copying between equal textures and converting the pixel format. The Kernel cases
 * bind only a destination or only a source at argument 0, with the other arguments added by a
 * callback, and cover the errors thrown for an unknown kernel, a missing dispatch size and a null
 * queue. The Command case covers how a texture's type is chosen from its sizes and the size limits
 * the device reports. error_of turns a thrown exception into its message, or an empty string when
 * nothing throws, so the error text can be compared exactly.
 */
#include <gtest/gtest.h>

#include "gpu/Command.h"
#include "gpu/MemoryHolder.h"
#include "gpu/PassKernel.h"
#include "gpu/support/GpuTest.h"

namespace tessaran {
namespace {

using test::gpu_queue;

// Only std::exception and its subclasses are caught; anything else thrown goes on to the test
// runner.
std::string error_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

TEST(Kernel, BindsSourceAndDestinationAndRunsOverTheDestination) {
  // 4 x 4 ramp halved to 2 x 2 by the pass kernel: texel (0, 0) is the source's exactly,
  // texel (1, 1) is 0.9 of source texel 3 and 0.1 of texel 2 along each axis.
  std::vector<float> ramp(4 * 4 * 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      // All four channels of texel (x, y) hold x + 10y; texel (3, 2), for instance, holds 23.
      for (int c = 0; c < 4; ++c) ramp[(y * 4 + x) * 4 + c] = static_cast<float>(x + 10 * y);
    }
  }
  auto source = test::make_float_texture(ramp, 4, 4);
  auto destination = test::make_float_texture(std::vector<float>(2 * 2 * 4), 2, 2);
  PassKernel pass(gpu_queue(), nullptr, nullptr, true);
  pass.process(source, destination);
  EXPECT_EQ(pass.get_source(), source);
  EXPECT_EQ(pass.get_destination(), destination);
  auto out = test::read_floats(destination);
  EXPECT_FLOAT_EQ(out[0], 0.0f);
  // 0.9 x 3 + 0.1 x 2 gives 2.9 along x, and the same weights along y give 29, so texel (1, 1), at
  // float 12, should read 31.9.
  const float along = 0.9f * 3 + 0.1f * 2;
  EXPECT_NEAR(out[3 * 4], along + 10 * along, 1e-4f);

  // Equal descriptions: an exact copy (image to image); onto itself: nothing changes.
  auto same = test::make_float_texture(std::vector<float>(ramp.size()), 4, 4);
  pass.process(source, same);
  EXPECT_EQ(test::read_floats(same), ramp);
  // With the same texture as source and destination, the values must stay as they were.
  pass.process(same, same);
  EXPECT_EQ(test::read_floats(same), ramp);

  // Equal sizes in another format go through the kernel: float to half rounds each value.
  auto values = test::random_pixels(4 * 4 * 4, 21, 0.01f, 100.0f);
  auto floats = test::make_float_texture(values, 4, 4);
  TextureDesc half_desc = floats->get_desc();
  half_desc.pixel_format = TextureDesc::rgba16float;
  auto halves = TextureHolder::Make(gpu_queue(), half_desc, nullptr);
  pass.process(floats, halves);
  auto back = test::make_float_texture(std::vector<float>(values.size()), 4, 4);
  pass.process(halves, back);
  auto out_values = test::read_floats(back);
  // A float sent to half and back must come out equal to the value rounded to half precision on
  // the host.
  for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(out_values[i], test::round_to_half(values[i])) << i;
}

TEST(Kernel, DestinationOnlyAndSourceOnlyBindAtZero) {
  auto destination = test::make_float_texture(std::vector<float>(5 * 3 * 4), 5, 3);
  Kernel fill(gpu_queue(), "kernel_probe_fill", nullptr, destination,
              [](CommandEncoder& e) { e.bind_value(math::float4(1, 2, 3, 4), 1); }, true,
              test::probe_library_path());
  fill.process();
  auto filled = test::read_floats(destination);
  for (std::size_t i = 0; i < filled.size(); ++i) EXPECT_EQ(filled[i], static_cast<float>(i % 4 + 1));

  auto sums = MemoryHolder::Make(gpu_queue(), nullptr, 3 * sizeof(float));
  Kernel row_sums(gpu_queue(), "kernel_probe_row_sums", destination, nullptr,
                  [&](CommandEncoder& e) { e.bind_memory(sums, 1); }, true, test::probe_library_path());
  // Each of the 3 rows of 5 texels, whose first channel is 1, gives 5.0.
  row_sums.process();
  float result[3];
  ASSERT_FALSE(sums->get_contents(result, sizeof(result)));
  for (float s : result) EXPECT_FLOAT_EQ(s, 5.0f);

  Kernel neither(gpu_queue(), "kernel_probe_fill", nullptr, nullptr, true, test::probe_library_path());
  // With no texture and no size callback, the kernel has no size to run over and throws on
  // process.
  EXPECT_EQ(error_of([&] { neither.process(); }), "get_encoder_size must be defined for kernel: kernel_probe_fill");
}

TEST(Kernel, UnknownNamesFailAtCreationThenAtBinding) {
  auto texture = test::make_float_texture(std::vector<float>(4), 1, 1);
  EXPECT_EQ(error_of([&] { Kernel k(gpu_queue(), "kernel_no_such_thing", texture, texture); }),
            "Unable to create kernel for: kernel_no_such_thing");
  // The failed name is remembered: the next function of it is made, and fails when it binds.
  Kernel again(gpu_queue(), "kernel_no_such_thing", texture, texture);
  EXPECT_EQ(error_of([&] { again.process(); }), "Unable to pass texture to null kernel kernel_no_such_thing");
  // A null queue fails as soon as a Command is made.
  EXPECT_EQ(error_of([&] { Command bad(nullptr, false); }), "Unable to get OpenCL the device");
}

TEST(Command, MakeTextureChoosesTheTypeAndReportsLimits) {
  Command command(gpu_queue(), false);
  // Height 1 gives a 1D texture and height 2 a 2D one; adding a depth gives 3D with the format
  // rgba32float.
  EXPECT_EQ(command.make_texture(64, 1)->get_type(), TextureDesc::type1D);
  EXPECT_EQ(command.make_texture(64, 2)->get_type(), TextureDesc::type2D);
  auto volume = command.make_texture(8, 8, 2);
  EXPECT_EQ(volume->get_type(), TextureDesc::type3D);
  EXPECT_EQ(volume->get_pixel_format(), TextureDesc::rgba32float);
  auto limits = command.max_texture_size(TextureDesc::type2D);
  // The device must allow 2D textures of at least 8192 x 8192.
  EXPECT_GE(limits.width, 8192u);
  EXPECT_GE(limits.height, 8192u);
  EXPECT_FALSE(command.is_wait_completed());
  command.set_wait_completed(true);
  EXPECT_TRUE(command.is_wait_completed());
}

}  // namespace
}  // namespace tessaran
