/*
 * Checks how CommandEncoder carries each kind of argument into a kernel and how the dispatch
 * planners shape grids and work groups. run_probe binds a 256-word output buffer at index 0 and
 * lets each case bind the rest from index 1. It runs one probe kernel from the probe library on a
 * single work item and reads the buffer back, so the cases compare the kernel's words bit for bit
 * with host values. The planner cases call the opencl planning functions with fixed limits, and
 * the last two check the plans of real kernels on the test device.
 */
#include "gpu/opencl/CommandEncoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gpu/Command.h"
#include "gpu/MemoryHolder.h"
#include "gpu/support/GpuTest.h"

namespace tessaran {
namespace {

using test::gpu_queue;

// Gives the float's bit pattern, so floats are compared exactly and not by value.
std::uint32_t bits(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// The grid of 1 x 1 x 1 runs the probe once; a false result from get_contents means the read-back
// worked, and all 256 words are returned whatever the probe wrote.
std::vector<std::uint32_t> run_probe(const char* name, const std::function<void(CommandEncoder&)>& bind) {
  auto out = MemoryHolder::Make(gpu_queue(), nullptr, 256 * 4);
  Function probe(gpu_queue(), name, true, test::probe_library_path());
  probe.execute([&](CommandEncoder& encoder) {
    encoder.bind_memory(out, 0);
    bind(encoder);
    return CommandEncoder::Size{1, 1, 1};
  });
  std::vector<std::uint32_t> words(256);
  EXPECT_FALSE(out->get_contents(words.data(), words.size() * 4));
  return words;
}

TEST(Encoder, EveryValueKindReachesTheKernelBitForBit) {
  const float f = -1.2345678e-7f;
  auto words = run_probe("kernel_probe_values", [&](CommandEncoder& e) {
    e.bind_value(f, 1);
    e.bind_value(std::uint32_t{0xDEADBEEF}, 2);
    e.bind_value(std::uint16_t{0xBEEF}, 3);
    e.bind_value(std::uint8_t{0xAB}, 4);
    e.bind_value(std::int32_t{-123456789}, 5);
    e.bind_value(std::int16_t{-12345}, 6);
    e.bind_value(char{-5}, 7);
    e.bind_value(true, 8);
    e.bind_value(math::float2(1.5f, -2.5f), 9);
    e.bind_value(math::float3(1.0f, 2.0f, 3.0f), 10);
    e.bind_value(math::float4(0.1f, 0.2f, 0.3f, 0.4f), 11);
    e.bind_value(int2{-1, 2}, 12);
    e.bind_value(int3{-3, 4, -5}, 13);
    e.bind_value(int4{6, -7, 8, -9}, 14);
    e.bind_value(uint2{10u, 11u}, 15);
    e.bind_value(uint3{12u, 13u, 0xFFFFFFFFu}, 16);
    e.bind_value(uint4{14u, 15u, 16u, 17u}, 17);
  });
  // One 32-bit word per component in slot order: narrow unsigned values are zero-extended (0xBEEF
  // stays 0xBEEF), signed ones sign-extended (char -5 becomes 0xFFFFFFFB), and float3 takes three
  // words, not four.
  const std::vector<std::uint32_t> expected = {
      bits(f), 0xDEADBEEF, 0xBEEF, 0xAB, static_cast<std::uint32_t>(-123456789),
      static_cast<std::uint32_t>(-12345), static_cast<std::uint32_t>(-5), 1,
      bits(1.5f), bits(-2.5f), bits(1.0f), bits(2.0f), bits(3.0f),
      bits(0.1f), bits(0.2f), bits(0.3f), bits(0.4f),
      static_cast<std::uint32_t>(-1), 2, static_cast<std::uint32_t>(-3), 4, static_cast<std::uint32_t>(-5),
      6, static_cast<std::uint32_t>(-7), 8, static_cast<std::uint32_t>(-9),
      10, 11, 12, 13, 0xFFFFFFFF, 14, 15, 16, 17};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(words[i], expected[i]) << "word " << i;

  // Boolean vectors travel as ints 0/1 (and a zero fourth for three components).
  // The probe reads int vectors, so the same kernel checks them at the int2/3/4 slots.
  auto flags = run_probe("kernel_probe_values", [&](CommandEncoder& e) {
    // Every slot but 12 to 14 is bound to zero, so only the boolean vectors decide the words
    // checked below.
    e.bind_value(0.0f, 1);
    e.bind_value(std::uint32_t{0}, 2);
    e.bind_value(std::uint16_t{0}, 3);
    e.bind_value(std::uint8_t{0}, 4);
    e.bind_value(std::int32_t{0}, 5);
    e.bind_value(std::int16_t{0}, 6);
    e.bind_value(std::int8_t{0}, 7);
    e.bind_value(false, 8);
    e.bind_value(math::float2(), 9);
    e.bind_value(math::float3(), 10);
    e.bind_value(math::float4(), 11);
    e.bind_value(bool2{true, false}, 12);
    e.bind_value(bool3{true, false, true}, 13);
    e.bind_value(bool4{false, true, true, false}, 14);
    e.bind_value(uint2{}, 15);
    e.bind_value(uint3{}, 16);
    e.bind_value(uint4{}, 17);
  });
  // Word 7 is the false bound at slot 8.
  EXPECT_EQ(flags[7], 0u);
  // The float vectors fill words 8 to 16 (2 + 3 + 4), so the bool2 lands at words 17 and 18, the
  // bool3 at 19 to 21 and the bool4 at 22 to 25.
  const std::vector<std::uint32_t> bools = {1, 0, 1, 0, 1, 0, 1, 1, 0};
  for (std::size_t i = 0; i < bools.size(); ++i) EXPECT_EQ(flags[17 + i], bools[i]) << "bool " << i;
}

TEST(Encoder, MatricesRecordsBuffersAndTexturesMatchTheDeviceLayout) {
  arma::fmat::fixed<3, 3> m3;
  for (int i = 0; i < 9; ++i) m3.memptr()[i] = 1.0f + i;
  arma::fmat::fixed<4, 4> m4;
  for (int i = 0; i < 16; ++i) m4.memptr()[i] = 100.0f + i;
  arma::fmat::fixed<2, 2> m2;
  for (int i = 0; i < 4; ++i) m2.memptr()[i] = -1.0f - i;
  TSRN_StreamSpace space;
  space.type = 30;
  space.expandable = 1;
  space.function.is_identity = 0;
  space.function.forward[0] = 0.25f;
  space.function.forward[15] = 0.75f;
  space.function.inverse[0] = -4.0f;
  space.function.gamma.gamma_side_break = 0.018f;
  space.function.log.log2_base = 3.5f;
  space.lut.is_identity = 0;
  space.lut.forward.channels = 3;
  space.lut.inverse.enabled = 1;
  TSRN_GammaParameters gamma;
  gamma.base = 2.4f;
  const std::uint32_t data[2] = {0xCAFEF00D, 42};
  auto buffer = MemoryHolder::Make(gpu_queue(), data, sizeof(data));
  // Two texels of a 2 x 1 float texture; the second holds 0.5 in its first channel and 0.25 in its
  // fourth, the two values expected back from the texture slot.
  const std::vector<float> texels = {0, 0, 0, 0, 0.5f, 0, 0, 0.25f};
  auto texture = test::make_float_texture(texels, 2, 1);

  // Matrices go in at slots 1 to 3, the stream space at 4, the gamma record at 5 through
  // bind_struct, then the buffer and the texture.
  auto words = run_probe("kernel_probe_records", [&](CommandEncoder& e) {
    e.bind_value(m3, 1);
    e.bind_value(m4, 2);
    e.bind_value(m2, 3);
    e.bind_value(space, 4);
    e.bind_struct(gamma, 5);
    e.bind_memory(buffer, 6);
    e.bind_texture(texture, 7);
  });
  std::size_t k = 0;
  // The nine floats in storage order, read by the kernel row by row.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(words[k++], bits(1.0f + i)) << "m3 " << i;
  for (int i = 0; i < 16; ++i) EXPECT_EQ(words[k++], bits(100.0f + i)) << "m4 " << i;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(words[k++], bits(-1.0f - i)) << "m2 " << i;
  // The stream space's fields come back in the order they were set: type, expandable, the
  // function's is_identity, forward[0], forward[15], inverse[0], gamma_side_break, log2_base, then
  // the LUT's is_identity, channels and inverse enabled.
  EXPECT_EQ(words[k++], 30u);
  EXPECT_EQ(words[k++], 1u);
  EXPECT_EQ(words[k++], 0u);
  EXPECT_EQ(words[k++], bits(0.25f));
  EXPECT_EQ(words[k++], bits(0.75f));
  EXPECT_EQ(words[k++], bits(-4.0f));
  EXPECT_EQ(words[k++], bits(0.018f));
  EXPECT_EQ(words[k++], bits(3.5f));
  EXPECT_EQ(words[k++], 0u);
  EXPECT_EQ(words[k++], 3u);
  EXPECT_EQ(words[k++], 1u);
  EXPECT_EQ(words[k++], bits(2.4f));
  // The two words of the bound buffer, in order.
  EXPECT_EQ(words[k++], 0xCAFEF00Du);
  EXPECT_EQ(words[k++], 42u);
  EXPECT_EQ(words[k++], bits(0.5f));
  EXPECT_EQ(words[k++], bits(0.25f));
  // The device compiler's own sizes and offsets agree with the host mirrors.
  EXPECT_EQ(words[k++], sizeof(float3x3));
  EXPECT_EQ(words[k++], sizeof(TSRN_StreamSpace));
  EXPECT_EQ(words[k++], 12u);
  EXPECT_EQ(words[k++], 140u);
  EXPECT_EQ(words[k++], 168u);
  EXPECT_EQ(words[k++], 212u);
  EXPECT_EQ(words[k++], sizeof(TSRN_GammaParameters));
  EXPECT_EQ(words[k++], sizeof(TSRN_LogParameters));
  EXPECT_EQ(words[k++], sizeof(TSRN_LutParameters));
}

// Each block shape comes from the work-group limit alone for a 1920 x 1080 x 1 grid; a limit of 0
// still gives a 1 x 1 block instead of a division by zero.
TEST(Encoder, PlannerShapesAndNeverDividesByZero) {
  struct Case {
    std::size_t wg;
    std::uint64_t bw, bh;
  };
  for (const Case& c : {Case{256, 16, 16}, Case{128, 16, 8}, Case{512, 32, 16}, Case{1024, 64, 16},
                        Case{2048, 64, 32}, Case{8192, 256, 32}, Case{16, 16, 1}, Case{8, 8, 1},
                        Case{1, 1, 1}, Case{0, 1, 1}}) {
    auto plan = opencl::plan_compute_size(c.wg, 1920, 1080, 1);
    EXPECT_EQ(plan.block.width, c.bw) << c.wg;
    EXPECT_EQ(plan.block.height, c.bh) << c.wg;
    EXPECT_EQ(plan.grid.width % plan.block.width, 0u);
    EXPECT_GE(plan.grid.width, 1920u);
    EXPECT_GE(plan.grid.height, 1080u);
  }
  // With 16 x 16 blocks, 1920 is 120 blocks exactly and 1080 rounds up to 68 blocks, 1088 rows;
  // threads_in_grid equals the block count 120 x 68.
  auto plan = opencl::plan_compute_size(256, 1920, 1080, 1);
  EXPECT_EQ(plan.grid.width, 1920u);
  EXPECT_EQ(plan.grid.height, 1088u);
  EXPECT_EQ(plan.threads_in_grid, 120u * 68u);
  // A 1 x 1 x 65 grid is widened to one 16-wide block and keeps all 65 layers with blocks one
  // layer deep; threads_in_grid stays 1, so the depth does not enter it.
  plan = opencl::plan_compute_size(256, 1, 1, 65);
  EXPECT_EQ(plan.grid.width, 16u);
  EXPECT_EQ(plan.grid.depth, 65u);
  EXPECT_EQ(plan.block.depth, 1u);
  EXPECT_EQ(plan.threads_in_grid, 1u);
}


TEST(Encoder, StripAndGpuGroupShapesFollowTheDevice) {
  // Strip kernels: 8 items on CPU devices (within the kernel's limit), the preferred multiple
  // elsewhere (within the limit; unknown counts as 1).
  struct WidthCase {
    bool cpu;
    std::size_t wg, multiple;
    std::uint64_t width;
  };
  // A zero limit on a CPU device leaves the width at 8, and a zero multiple elsewhere gives 1.
  for (const WidthCase& c : {WidthCase{true, 4096, 1, 8}, WidthCase{true, 4, 1, 4}, WidthCase{true, 0, 0, 8},
                             WidthCase{false, 1024, 32, 32}, WidthCase{false, 256, 64, 64},
                             WidthCase{false, 16, 32, 16}, WidthCase{false, 1024, 0, 1}}) {
    EXPECT_EQ(opencl::strip_group_width(c.cpu, c.wg, c.multiple), c.width) << c.cpu << " " << c.wg << " " << c.multiple;
  }
  // GPU groups: the multiple wide, up to 256 items (and the limit) in all.
  struct GroupCase {
    std::size_t wg, multiple;
    std::uint64_t bw, bh;
  };
  // For example a limit of 1024 and a multiple of 32 gives 32 wide and 256 / 32 = 8 high; a limit
  // of 16 cuts the width to 16 and leaves one row; an unknown multiple gives 1 x 256.
  for (const GroupCase& c : {GroupCase{1024, 32, 32, 8}, GroupCase{256, 64, 64, 4}, GroupCase{64, 64, 64, 1},
                             GroupCase{16, 32, 16, 1}, GroupCase{0, 0, 1, 1}, GroupCase{1024, 0, 1, 256}}) {
    const auto plan = opencl::plan_preferred_groups(c.wg, c.multiple, 1920, 1080, 1);
    EXPECT_EQ(plan.block.width, c.bw) << c.wg << " " << c.multiple;
    EXPECT_EQ(plan.block.height, c.bh) << c.wg << " " << c.multiple;
    EXPECT_EQ(plan.grid.width % plan.block.width, 0u);
    EXPECT_EQ(plan.grid.height % plan.block.height, 0u);
    EXPECT_GE(plan.grid.width, 1920u);
    EXPECT_GE(plan.grid.height, 1080u);
  }
  // Width 241 is rounded up to whole groups of 8, 31 of them, giving 248; each row is one group
  // high, and a depth of 0 becomes 1.
  const auto strips = opencl::plan_strip_groups(8, 241, 1080, 0);
  EXPECT_EQ(strips.block.width, 8u);
  EXPECT_EQ(strips.block.height, 1u);
  EXPECT_EQ(strips.grid.width, 248u);
  EXPECT_EQ(strips.grid.height, 1080u);
  EXPECT_EQ(strips.grid.depth, 1u);
  // A zero group width becomes 1.
  EXPECT_EQ(opencl::plan_strip_groups(0, 5, 3, 1).block.width, 1u);
}

TEST(Encoder, StripPlansOfThisDeviceUseItsOwnShape) {
  Function strips(gpu_queue(), "kernel_rows_to_texture");
  cl_device_id device = nullptr;
  // The queue's device decides whether the width-8 rule applies.
  clGetCommandQueueInfo(gpu_queue(), CL_QUEUE_DEVICE, sizeof(device), &device, nullptr);
  cl_device_type type = 0;
  clGetDeviceInfo(device, CL_DEVICE_TYPE, sizeof(type), &type, nullptr);
  const auto plan = strips.plan_strips(60, 1080, 1);
  EXPECT_EQ(plan.block.height, 1u);
  // The CPU device of the test machine runs strip kernels in groups of 8 items.
  if (type & CL_DEVICE_TYPE_CPU) EXPECT_EQ(plan.block.width, 8u);
  EXPECT_GE(plan.grid.width, 60u);
}

TEST(Encoder, CpuDevicesPlanGroupsOfAtMost256Items) {
  // PoCL reports 4096-item groups; a kernel with private arrays overflows its stack in them.
  Function pass(gpu_queue(), "kernel_tessaran_pass");
  // The plan comes from the kernel's own limits on the test device, so on a CPU device it must
  // respect the 256-item cap while still covering the frame.
  const auto plan = pass.plan_dispatch(1920, 1080, 1);
  EXPECT_LE(plan.block.width * plan.block.height, 256u);
  EXPECT_GE(plan.grid.width, 1920u);
  EXPECT_GE(plan.grid.height, 1080u);
}

}  // namespace
}  // namespace tessaran
