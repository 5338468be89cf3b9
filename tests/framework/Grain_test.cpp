// Film grain and scan grain: statistics of grained flat frames, the texture the generator
// fills, and the stage's handling of edge inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "framework/FilmGrain.h"
#include "framework/ScanGrain.h"
#include "framework/processor/Base.h"
#include "gpu/Command.h"
#include "framework/support/FrameworkTest.h"
#include "framework/support/GrainHostNoise.h"

namespace tessaran {
namespace {

using test::gpu_queue;

constexpr std::uint64_t kW = 384, kH = 216;

// The default record on a small frame, with the canvas shrunk in proportion so the canvas
// factor (and so the grain's footprint per pixel) is that of a 1080p frame.
State small_canvas_state() {
  State state;
  state.grain_options.canvas_size.width = 5200.0f * kH / 1080.0f;
  state.grain_options.canvas_size.height = 3100.0f * kH / 1080.0f;
  return state;
}

std::vector<float> grain_flat(const State& state, float level, std::uint64_t w = kW, std::uint64_t h = kH) {
  auto destination = test::make_empty(w, h);
  FilmGrainKernel grain(gpu_queue(), state);
  grain.process(test::make_flat(w, h, level, level, level), destination);
  return test::read_pixels(destination);
}

// What the stage makes of a flat grey v under neutral grain (0.5 everywhere): the tonal
// weights still move the tone, so this is where the grained mean should land.
double neutral_grain_tone(const State& state, double v) {
  const auto& g = state.grain_options;
  auto response = [](const RangedTriple& t) {
    const double n = (t.value - t.min) / (t.max - t.min) + t.min;
    return 0.68 * n + 0.12 * n * n + 0.2;
  };
  const double amount = response(g.amount), shadows = response(g.shadows), midtones = response(g.midtones),
               highlights = response(g.highlights);
  auto gauss = [](double l, double mu) { return std::exp(-0.5 * std::pow((l - mu) / 0.2, 2)); };
  auto overlay = [](double b, double o) {
    return std::clamp(b <= 0.5 ? 2 * b * o : 1 - 2 * (1 - b) * (1 - o), 0.0, 1.0);
  };
  double rgb = v;
  rgb += (overlay(std::pow(std::max(rgb, 0.0), 0.8), 0.5) - rgb) * shadows * amount * gauss(v, 0) * 2;
  rgb += (overlay(rgb, 0.5) - rgb) * midtones * amount * gauss(v, 0.5);
  rgb += (overlay(rgb - 0.2, 0.5) - rgb) * highlights * amount * gauss(v, 1) * 2;
  return std::clamp(0.5 * rgb + 0.5 * v, 0.0, 1.0);  // normal blend at 0.5 over an opaque frame
}

TEST(FilmGrain, FlatGreyKeepsItsToneAndGrainFadesTowardsBlackAndWhite) {
  const State state = small_canvas_state();
  double sd[3];
  const float levels[3] = {0.02f, 0.5f, 1.0f};
  for (int i = 0; i < 3; ++i) {
    const auto out = grain_flat(state, levels[i]);
    const auto red = test::channel(out, 0);
    sd[i] = test::stddev(red);
    EXPECT_NEAR(test::mean(red), neutral_grain_tone(state, levels[i]), 0.01) << levels[i];
    for (float a : test::channel(out, 3)) ASSERT_EQ(a, 1.0f);
  }
  EXPECT_GT(sd[1], 0.01);
  // Towards black the grain all but vanishes; towards white the highlight term keeps some.
  EXPECT_LT(sd[0], 0.3 * sd[1]);
  EXPECT_LT(sd[2], 0.85 * sd[1]);
  // The shadow term lifts a dark grey towards v^0.8 even under neutral grain.
  EXPECT_GT(neutral_grain_tone(state, 0.04), 0.045);
}

TEST(FilmGrain, ChromaDecidesHowFarColourChannelsDepartFromRed) {
  State state = small_canvas_state();
  state.grain_options.color.value = 0.0f;
  auto mono = grain_flat(state, 0.5f);
  EXPECT_GT(test::correlation(test::channel(mono, 0), test::channel(mono, 1)), 0.999);
  EXPECT_GT(test::correlation(test::channel(mono, 0), test::channel(mono, 2)), 0.999);

  state.grain_options.color.value = 50.0f;
  auto colour = grain_flat(state, 0.5f);
  const double rg = test::correlation(test::channel(colour, 0), test::channel(colour, 1));
  EXPECT_LT(rg, 0.95);
  EXPECT_GT(rg, 0.2);  // half-way: still tied to the red grain
}

TEST(FilmGrain, ConsecutiveFramesAreUncorrelatedAndOneFrameIsTheSameEveryTime) {
  State state = small_canvas_state();
  state.frame_time = 12.0;
  const auto a = grain_flat(state, 0.5f);
  EXPECT_EQ(grain_flat(state, 0.5f), a);
  state.frame_time = 13.0;
  const auto b = grain_flat(state, 0.5f);
  EXPECT_LT(std::fabs(test::correlation(test::channel(a, 0), test::channel(b, 0))), 0.05);
}

TEST(FilmGrain, LargerGrainSizeRaisesNeighbourCorrelation) {
  State state = small_canvas_state();
  const auto fine = test::channel(grain_flat(state, 0.5f), 0);
  state.grain_options.scale.value = 48.0f;
  const auto coarse = test::channel(grain_flat(state, 0.5f), 0);
  const double r_fine = test::neighbour_correlation(fine, kW, kH);
  const double r_coarse = test::neighbour_correlation(coarse, kW, kH);
  EXPECT_GT(r_coarse, r_fine + 0.1) << r_fine << " " << r_coarse;
}

TEST(FilmGrain, GrainTextureFollowsCanvasFactorAndDeviceLimits) {
  TextureDesc frame;
  frame.width = 1920;
  frame.height = 1080;
  const State state;
  const float k = grain_canvas_factor(state.grain_options, 1920, 1080);
  EXPECT_NEAR(k, 3100.0f / 1080.0f, 1e-6);
  EXPECT_NEAR(film_grain_blur_radius(state.grain_options, k), 0.4588f, 1e-3);
  auto desc = film_grain_texture_desc(frame, k, {16384, 16384, 1});
  EXPECT_EQ(desc.width, 5511u);
  EXPECT_EQ(desc.height, 3100u);
  EXPECT_EQ(desc.pixel_format, TextureDesc::rgba16float);
  EXPECT_EQ(desc.mem_flags, TextureDesc::kDeviceOnly);
  desc = film_grain_texture_desc(frame, k, {4096, 2048, 1});
  EXPECT_EQ(desc.width, 4096u);
  EXPECT_EQ(desc.height, 2048u);

  frame.width = 7680;
  frame.height = 4320;
  const float k8 = grain_canvas_factor(state.grain_options, 7680, 4320);
  EXPECT_LT(k8, 1.0f);
  desc = film_grain_texture_desc(frame, k8, {16384, 16384, 1});
  EXPECT_LT(desc.width, 7680u);
  EXPECT_LT(desc.height, 4320u);
}

TEST(FilmGrain, FrameLargerThanTheCanvasRenders) {
  // An 8K frame against the default canvas, at a tenth of both: the canvas factor is below 1
  // and the grain texture smaller than the frame.
  const std::uint64_t w = 768, h = 432;
  State state;
  state.grain_options.canvas_size.width = 520.0f;
  state.grain_options.canvas_size.height = 310.0f;
  const float k = grain_canvas_factor(state.grain_options, w, h);
  EXPECT_NEAR(k, grain_canvas_factor(State().grain_options, 7680, 4320), 1e-6);
  auto destination = test::make_empty(w, h, TextureDesc::rgba16float);
  FilmGrainKernel grain(gpu_queue(), state);
  grain.process(test::make_flat(w, h, 0.5f, 0.5f, 0.5f), destination);
  const auto red = test::channel(test::read_pixels(destination), 0);
  EXPECT_NEAR(test::mean(red), neutral_grain_tone(state, 0.5), 0.01);
  EXPECT_GT(test::stddev(red), 0.005);
}

TEST(FilmGrain, MissingTexturesLeaveTheDestinationAlone) {
  auto destination = test::make_flat(8, 8, 0.25f, 0.25f, 0.25f);
  FilmGrainKernel grain(gpu_queue(), small_canvas_state());
  grain.process(nullptr, destination);
  for (float v : test::read_pixels(destination)) ASSERT_TRUE(v == 0.25f || v == 1.0f);
}

// The kernels index the canvas buffer by the sampling's rows and pitch: a buffer too short for
// it would be written and read past its end, so both passes refuse it before they run.
TEST(FilmGrain, ACanvasBufferShorterThanItsSamplingIsRefused) {
  const GrainCanvasSampling sampling = whole_grain_canvas(45, 30);
  const auto canvas = MemoryHolder::Make(gpu_queue(), nullptr, grain_canvas_length(sampling) - sizeof(float));
  const auto frame = test::make_flat(30, 20, 0.5f, 0.5f, 0.5f);
  auto destination = test::make_flat(30, 20, 0.25f, 0.25f, 0.25f);
  const State state;
  FilmGrainGenerator generator(gpu_queue(), make_grain_generator_options(state.grain_options), frame, canvas,
                               sampling);
  EXPECT_THROW(generator.process(), std::runtime_error);
  EXPECT_THROW(impl::FilmGrainKernelImpl(gpu_queue(), state, frame, destination, canvas, sampling, nullptr).process(),
               std::runtime_error);
  for (float v : test::read_pixels(destination)) ASSERT_TRUE(v == 0.25f || v == 1.0f);
}

TEST(FilmGrain, ZeroBlurRadiusStillGrainsTheFrame) {
  // A resolution factor beyond its range maps below 0: no blur, so the stage must put the
  // frame into the destination itself before laying grain over it.
  State state = small_canvas_state();
  state.grain_options.resolution_factor.value = 101.0f;
  auto destination = test::make_flat(kW, kH, 0.0f, 0.0f, 0.0f, 0.0f);
  FilmGrainKernel grain(gpu_queue(), state);
  grain.process(test::make_flat(kW, kH, 0.5f, 0.5f, 0.5f), destination);
  const auto red = test::channel(test::read_pixels(destination), 0);
  EXPECT_NEAR(test::mean(red), neutral_grain_tone(state, 0.5), 0.01);
}

TEST(FilmGrain, NegativeChannelsStayFinite) {
  auto destination = test::make_empty(64, 36);
  FilmGrainKernel grain(gpu_queue(), small_canvas_state());
  grain.process(test::make_flat(64, 36, -0.2f, 0.3f, -1.5f), destination);
  for (float v : test::read_pixels(destination)) {
    ASSERT_TRUE(std::isfinite(v));
    ASSERT_GE(v, 0.0f);
    ASSERT_LE(v, 1.0f);
  }
}

TEST(FilmGrain, OptionsFromTheRecord) {
  State state;
  auto options = make_grain_generator_options(state.grain_options);
  EXPECT_EQ(options.is_clustered, 1u);
  EXPECT_EQ(options.colored, 1u);
  EXPECT_FLOAT_EQ(options.color, 0.5f);
  EXPECT_FLOAT_EQ(options.cluster_size, 1.6f);
  state.grain_options.scale.value = 40.0f;
  state.grain_options.is_colored = false;
  options = make_grain_generator_options(state.grain_options);
  EXPECT_FLOAT_EQ(options.scale, 1.4f);
  EXPECT_FLOAT_EQ(options.color, 1.0f);
  state.grain_options.scale.value = 0.2f;
  EXPECT_FLOAT_EQ(make_grain_generator_options(state.grain_options).scale, 0.5f);
}

TEST(ScanGrain, GrainsAFlatFrameWithOpaqueAlpha) {
  State state = small_canvas_state();
  state.grain_options.type = 1;
  auto destination = test::make_empty(kW, kH);
  ScanGrainKernel grain(gpu_queue(), state);
  grain.process(test::make_flat(kW, kH, 0.5f, 0.5f, 0.5f, 0.3f), destination);
  const auto out = test::read_pixels(destination);
  for (std::size_t i = 0; i < out.size(); ++i) {
    ASSERT_TRUE(std::isfinite(out[i]));
    if (i % 4 == 3) {
      ASSERT_EQ(out[i], 1.0f);
    }
  }
  const auto red = test::channel(out, 0);
  EXPECT_GT(test::stddev(red), 0.005);
  EXPECT_NEAR(test::mean(red), 0.5, 0.05);
}

TEST(GrainChain, TypeChoosesWhichGrainRuns) {
  for (int type : {0, 1}) {
    State state = test::unavailable_state();
    state.grain_options.available = true;
    state.grain_options.type = type;
    processor::Base base(gpu_queue(), state);
    EXPECT_EQ(base.size(), 2u);
    EXPECT_EQ(base.index_of(std::static_pointer_cast<Kernel>(base.film_grain)), 0);
    EXPECT_EQ(base.index_of(std::static_pointer_cast<Kernel>(base.scan_grain)), 1);
    base.update(state);
    auto source = test::make_flat(32, 18, 0.5f, 0.5f, 0.5f, 0.5f);
    auto destination = test::make_empty(32, 18);
    base.process(source, destination, true);
    // The scan grain writes opaque alpha; the film grain's normal blend keeps 0.5 + 0.25.
    const auto out = test::read_pixels(destination);
    EXPECT_FLOAT_EQ(out[3], type == 1 ? 1.0f : 0.75f);
  }
}

}  // namespace
}  // namespace tessaran

#include <thread>

#include "gpu/DeviceCache.h"

namespace tessaran {
namespace {

TEST(FilmGrain, ParallelRendersOnTwoQueuesGetTheirOwnGrain) {
  // Two renders at once, each on its own queue of the pool: the idle
  // grain textures must serve both, and each frame gets grain of its own.
  auto& pool = gpu_device_cache_instance();
  cl_command_queue second = nullptr;
  for (const auto& device : pool.get_device_list(kDeviceKindGpu)) {
    second = pool.get_command_queue(device_id_of(device));
    if (second) break;
  }
  ASSERT_NE(second, nullptr);
  std::vector<float> results[2];
  auto render = [&](int index, cl_command_queue queue) {
    // Each thread renders a frame of its own.
    State state = small_canvas_state();
    state.frame_time = index;
    for (int frame = 0; frame < 3; ++frame) {
      TextureDesc desc;
      desc.width = kW;
      desc.height = kH;
      std::vector<float> flat(kW * kH * 4, 0.5f);
      auto source = TextureHolder::Make(queue, desc, flat.data());
      auto destination = TextureHolder::Make(queue, desc);
      FilmGrainKernel grain(queue, state);
      grain.process(source, destination);
      results[index] = test::read_pixels(destination);
    }
  };
  std::thread a(render, 0, gpu_queue());
  std::thread b(render, 1, second);
  a.join();
  b.join();
  pool.release_command_queue(second);
  for (const auto& out : results) {
    const auto red = test::channel(out, 0);
    EXPECT_NEAR(test::mean(red), 0.5, 0.02);
    EXPECT_GT(test::stddev(red), 0.01);
  }
  EXPECT_LT(std::fabs(test::correlation(test::channel(results[0], 0), test::channel(results[1], 0))), 0.05);
}

}  // namespace
}  // namespace tessaran

#include <chrono>

#include "framework/GrainBlur.h"
#include "framework/GrainTextures.h"
#include "gpu/BlurWeights.h"
#include "gpu/OpticalResolution.h"

namespace tessaran {
namespace {

// The resampler's 3 x 3 box of the grain texture and its tonal overlay on a flat grey frame,
// computed on the host from a known grain texture. The box sums are shared between the
// neighbouring pixels of a strip on the device; the cases cover boxes overlapping most (a
// 2160p-like canvas factor), barely (1080p-like), too far apart to share (a canvas many times
// the frame) and a canvas much taller than the frame but not much wider (rows and columns
// mapped by factors of their own), each on a width that is no multiple of the strip.
TEST(FilmGrain, ResamplerMatchesAHostReferenceOnAKnownGrainTexture) {
  struct Case {
    const char* name;
    std::uint64_t w, h, gw, gh;
  };
  const Case cases[] = {
      {"overlapping boxes", 101, 57, 145, 82},
      {"adjacent boxes", 101, 57, 290, 164},
      {"boxes too far apart to share", 37, 21, 419, 239},
      {"canvas only much taller", 101, 21, 145, 239},
  };
  const State state;
  const auto& options = state.grain_options;
  const double s = options.scale.mapped();
  const double amount = grain_response(options.amount), shadows = grain_response(options.shadows),
               midtones = grain_response(options.midtones), highlights = grain_response(options.highlights);
  const float v = 0.45f;
  for (const auto& c : cases) {
    const GrainCanvasSampling sampling = whole_grain_canvas(c.gw, c.gh);
    const std::uint64_t sw = c.gw;
    std::vector<float> grain(sw * c.gh * 4);
    for (std::uint64_t y = 0; y < c.gh; ++y)
      for (std::uint64_t x = 0; x < sw; ++x)
        for (int k = 0; k < 4; ++k)
          grain[(y * sw + x) * 4 + k] =
              k == 3 ? 1.0f : 0.5f + 0.4f * static_cast<float>(std::sin(0.7 * x + 1.3 * y + 2.1 * k + 0.01 * x * y));
    // The reference reads the texels back as the kernel sees them.
    auto grain_texture = test::make_grain_canvas(grain, sw, c.gh);
    grain = test::read_grain_canvas(grain_texture, sw, c.gh);
    auto destination = test::make_empty(c.w, c.h);
    impl::FilmGrainKernelImpl(gpu_queue(), state, test::make_flat(c.w, c.h, v, v, v), destination, grain_texture,
                              sampling, nullptr)
        .process();
    const auto out = test::read_pixels(destination);

    auto texel = [&](long x, long y, int k) {
      x = std::clamp<long>(x, 0, static_cast<long>(sw) - 1);
      y = std::clamp<long>(y, 0, static_cast<long>(c.gh) - 1);
      return static_cast<double>(grain[(y * sw + x) * 4 + k]);
    };
    // The grain of the box around (qx, qy): the mean of its nine texels.
    auto box = [&](long qx, long qy, int k) {
      double g = 0.0;
      for (long j = -1; j <= 1; ++j)
        for (long i = -1; i <= 1; ++i) g += texel(qx + i, qy + j, k);
      return g / 9.0;
    };
    auto gauss = [](double l, double mu) { return std::exp(-0.5 * std::pow((l - mu) / 0.2, 2)); };
    auto overlay = [](double b, double o) {
      return std::clamp(b <= 0.5 ? 2 * b * o : 1 - 2 * (1 - b) * (1 - o), 0.0, 1.0);
    };
    auto expected = [&](long qx, long qy, int k) {
      const double g = box(qx, qy, k);
      double rgb = v;
      rgb += (overlay(std::pow(rgb, 0.8), g) - rgb) * shadows * amount * gauss(v, 0) * 2;
      rgb += (overlay(rgb, g) - rgb) * midtones * amount * gauss(v, 0.5);
      rgb += (overlay(rgb - 0.2, g) - rgb) * highlights * amount * gauss(v, 1) * 2;
      return std::clamp(0.5 * rgb + 0.5 * v, 0.0, 1.0);
    };
    // The box centre as the kernel rounds it; a pixel whose centre lands within rounding of a
    // texel edge may take the neighbouring box, any other difference is a fault.
    int off_by_rounding = 0, wrong = 0;
    for (std::uint64_t y = 0; y < c.h; ++y)
      for (std::uint64_t x = 0; x < c.w; ++x) {
        const float ux = static_cast<float>(x) / static_cast<float>(c.w - 1);
        const float uy = static_cast<float>(y) / static_cast<float>(c.h - 1);
        const long qx = static_cast<long>(ux * (static_cast<float>(c.gw) / static_cast<float>(s)));
        const long qy = static_cast<long>(uy * (static_cast<float>(c.gh) / static_cast<float>(s)));
        auto matches = [&](long bx, long by) {
          for (int k = 0; k < 3; ++k)
            if (std::fabs(out[(y * c.w + x) * 4 + k] - expected(bx, by, k)) > 2e-5) return false;
          return true;
        };
        if (matches(qx, qy)) continue;
        if (matches(qx - 1, qy) || matches(qx + 1, qy) || matches(qx, qy - 1) || matches(qx, qy + 1))
          ++off_by_rounding;
        else
          ++wrong;
      }
    EXPECT_EQ(wrong, 0) << c.name;
    EXPECT_LT(off_by_rounding, static_cast<int>(c.w * c.h / 100)) << c.name << " scale " << s;
    for (std::size_t i = 3; i < out.size(); i += 4) ASSERT_EQ(out[i], 1.0f) << c.name;
  }
}

// Both grain stages work on 16-pixel strips of a row: a width that is no multiple of 16, and a
// stage run in place (source = destination), still grain every pixel.
TEST(GrainStrips, EveryPixelOfAnOddWidthIsGrainedAlsoInPlace) {
  const std::uint64_t w = 53, h = 9;
  for (int type : {0, 1}) {
    for (bool in_place : {false, true}) {
      State state = small_canvas_state();
      state.grain_options.type = type;
      auto source = test::make_flat(w, h, 0.5f, 0.5f, 0.5f, 0.5f);
      auto destination = in_place ? source : test::make_flat(w, h, 0.0f, 0.0f, 0.0f, 0.0f);
      if (type == 0)
        FilmGrainKernel(gpu_queue(), state).process(source, destination);
      else
        ScanGrainKernel(gpu_queue(), state).process(source, destination);
      const auto out = test::read_pixels(destination);
      // The film grain blends at 0.5 over the frame's alpha of 0.5; the scan grain is opaque.
      const float alpha = type == 1 ? 1.0f : 0.75f;
      for (std::size_t i = 0; i < out.size(); i += 4) {
        ASSERT_FLOAT_EQ(out[i + 3], alpha) << type << in_place << " pixel " << i / 4;
        ASSERT_GT(out[i], 0.2f) << type << in_place << " pixel " << i / 4;
      }
      EXPECT_GT(test::stddev(test::channel(out, 0)), 0.005) << type << in_place;
    }
  }
}

TEST(ScanGrain, ChromaDecidesHowFarColourChannelsDepartFromRed) {
  State state = small_canvas_state();
  state.grain_options.type = 1;
  auto grain = [&] {
    auto destination = test::make_empty(kW, kH);
    ScanGrainKernel(gpu_queue(), state).process(test::make_flat(kW, kH, 0.5f, 0.5f, 0.5f), destination);
    return test::read_pixels(destination);
  };
  state.grain_options.color.value = 0.0f;
  const auto mono = grain();
  EXPECT_GT(test::correlation(test::channel(mono, 0), test::channel(mono, 1)), 0.999);
  EXPECT_GT(test::correlation(test::channel(mono, 0), test::channel(mono, 2)), 0.999);
  state.grain_options.color.value = 50.0f;
  const auto colour = grain();
  const double rg = test::correlation(test::channel(colour, 0), test::channel(colour, 1));
  EXPECT_LT(rg, 0.95);
  EXPECT_GT(rg, 0.2);
  // The timer is a hash of the seed and the frame time: the same frame again is the same grain,
  // the next frame's grain is unrelated, and so is the same frame's under another seed.
  EXPECT_EQ(grain(), colour);
  state.frame_time = 1.0;
  const auto next = grain();
  EXPECT_LT(std::fabs(test::correlation(test::channel(colour, 0), test::channel(next, 0))), 0.05);
  state.frame_time = 0.0;
  state.seed = 2;
  const auto other_seed = grain();
  EXPECT_LT(std::fabs(test::correlation(test::channel(colour, 0), test::channel(other_seed, 0))), 0.05);
}

// The scan-grain noise of a flat grey written out on the host in float, as the formulas read:
// snoise of the colour for the timer, three rotated layers of gradient noise whose lattice keys
// and gradients hash sin(...) * 43758.5453, the tonal overlay and the normal blend at 0.5. The
// hashes amplify last-bit differences of sin, so the host's pattern is another draw of the same
// noise: the test compares statistics, never texels.
struct ScanArgs {
  float scale = 2.4f, amount = 0.3f, shadows = 0.4f, midtones = 0.6f, highlights = 0.4f, cluster = 1.6f,
        color = 1.0f;
};

std::vector<float> host_scan_grain_flat(float v, std::uint64_t w, std::uint64_t h, float timer, const ScanArgs& a) {
  // t from snoise(timer, (v, v, v, 1)): its x, y and z are one gradient value p, w is 1.5 - 3|p|.
  const float p = test::grain_host::snoise_x(timer, v, v, v, 1.0f);
  const float t = 0.01f * timer + 0.99f * (p + p + p + (1.5f - 3.0f * std::fabs(p))) / 4.0f;
  const float aspect = static_cast<float>(w) / static_cast<float>(h), unit = a.cluster / 256.0f;
  auto noise = [&](float ux, float uy, float angle, float layer) {
    const float X = (2.0f * ux - 1.0f) * aspect, Y = 2.0f * uy - 1.0f;
    const float c = std::cos(t + angle), s = std::sin(t + angle);
    const float px = ((X * c - Y * s) / aspect * 0.5f + 0.5f) * (static_cast<float>(w) / a.scale);
    const float py = ((Y * c + X * s) * 0.5f + 0.5f) * (static_cast<float>(h) / a.scale);
    return test::grain_host::layer(px, py, layer, t, unit);
  };
  auto overlay = [](float base, float blend) {
    return std::clamp(base <= 0.5f ? 2.0f * base * blend : 1.0f - 2.0f * (1.0f - base) * (1.0f - blend), 0.0f, 1.0f);
  };
  auto opacity = [](float l, float mu) { return std::exp(-0.5f * ((l - mu) / 0.2f) * ((l - mu) / 0.2f)); };
  const float ws = opacity(v, 0.0f) * a.shadows * a.amount * 2.0f, wm = opacity(v, 0.5f) * a.midtones * a.amount;
  const float wh = opacity(v, 1.0f) * a.highlights * a.amount * 2.0f;
  std::vector<float> out(w * h * 4);
  for (std::uint64_t y = 0; y < h; ++y)
    for (std::uint64_t x = 0; x < w; ++x) {
      const float ux = static_cast<float>(x) / static_cast<float>(w - 1);
      const float uy = static_cast<float>(y) / static_cast<float>(h - 1);
      const float nr = noise(ux, uy, 1.425f, 0.0f);
      const float grain[3] = {nr, nr + (noise(ux, uy, 3.892f, 1.0f) - nr) * a.color,
                              nr + (noise(ux, uy, 5.835f, 2.0f) - nr) * a.color};
      for (int k = 0; k < 3; ++k) {
        const float g = grain[k] + 0.5f;
        float c = v;
        c += (overlay(std::pow(c, 0.8f), g) - c) * ws;
        c += (overlay(c, g) - c) * wm;
        c += (overlay(c - 0.2f, g) - c) * wh;
        out[(y * w + x) * 4 + k] = std::clamp(0.5f * c + 0.5f * v, 0.0f, 1.0f);
      }
      out[(y * w + x) * 4 + 3] = 1.0f;
    }
  return out;
}

struct GrainStats {
  double sd = 0, across = 0, down = 0, red_green = 0;  // means over the frames
};

GrainStats grain_stats(const std::vector<std::vector<float>>& frames, std::uint64_t w, std::uint64_t h) {
  GrainStats s;
  for (const auto& f : frames) {
    const auto red = test::channel(f, 0);
    std::vector<double> transposed(w * h);
    for (std::uint64_t y = 0; y < h; ++y)
      for (std::uint64_t x = 0; x < w; ++x) transposed[x * h + y] = red[y * w + x];
    s.sd += test::stddev(red);
    s.across += test::neighbour_correlation(red, w, h);
    s.down += test::neighbour_correlation(transposed, h, w);
    s.red_green += test::correlation(red, test::channel(f, 1));
  }
  const double n = static_cast<double>(frames.size());
  s.sd /= n, s.across /= n, s.down /= n, s.red_green /= n;
  return s;
}

// The kernel with its arguments set by hand, timers chosen, against the host's noise: the grain's
// strength, its size along and across the rows and how far green departs from red agree, for a
// fine and a coarse grain, full and half chroma, on a dark and a mid grey.
TEST(ScanGrain, NoiseStatisticsFollowTheHostFormulas) {
  struct Case {
    const char* what;
    float grey;
    ScanArgs args;
  };
  ScanArgs coarse;
  coarse.scale = 7.0f;
  ScanArgs half_chroma;
  half_chroma.color = 0.5f;
  const Case cases[] = {{"default grain on mid grey", 0.5f, ScanArgs{}},
                        {"coarse grain", 0.5f, coarse},
                        {"half chroma on dark grey", 0.2f, half_chroma}};
  const float timers[] = {0.13f, 0.37f, 0.61f, 0.89f};
  for (const Case& c : cases) {
    std::vector<std::vector<float>> device, host;
    for (float timer : timers) {
      auto source = test::make_flat(kW, kH, c.grey, c.grey, c.grey, 1.0f);
      auto destination = test::make_empty(kW, kH);
      Function kernel(gpu_queue(), "kernel_scan_grain", true);
      const std::array<float, 16> no_taps{};
      kernel.execute([&](CommandEncoder& e) {
        e.bind_texture(source, 0);
        e.bind_texture(destination, 1);
        const float values[] = {c.args.scale, c.args.amount, c.args.shadows, c.args.midtones, c.args.highlights,
                                c.args.cluster};
        for (std::uint32_t i = 0; i < 6; ++i) e.bind_value(values[i], 2 + i);
        e.bind_value(std::uint32_t{1}, 8);
        e.bind_value(c.args.color, 9);
        e.bind_value(0.0f, 10);
        e.bind_value(timer, 11);
        e.bind_bytes(no_taps.data(), sizeof(no_taps), 12);
        e.bind_value(std::int32_t{0}, 13);
        return CommandEncoder::Size{(kW + 15) / 16, (kH + 3) / 4, 1};
      });
      device.push_back(test::read_pixels(destination));
      host.push_back(host_scan_grain_flat(c.grey, kW, kH, timer, c.args));
    }
    const GrainStats d = grain_stats(device, kW, kH), h = grain_stats(host, kW, kH);
    EXPECT_NEAR(d.sd, h.sd, 0.15 * h.sd) << c.what;
    EXPECT_NEAR(d.across, h.across, 0.05) << c.what;
    EXPECT_NEAR(d.down, h.down, 0.05) << c.what;
    EXPECT_NEAR(d.red_green, h.red_green, 0.1) << c.what;
  }
}

// With a short softening list the scan grain softens the frame while it reads it (source and
// destination apart); grained in place it softens first with the convolution passes. Across a
// step between two greys, averaged along the step over several frames (the noise averages out),
// both give one profile: at the step, where the softening shows, and at the frame's borders, where
// its edges clamp. Taps from three (the default) to eleven; a step across the rows is not aligned
// with the kernel's blocks of four rows.
TEST(ScanGrain, SofteningInTheKernelGivesTheProfileOfTheSeparatePasses) {
  struct Case {
    const char* what;
    float resolution;  // panel value of resolution_factor: lower is a wider softening
    bool across_rows;  // a step from one row to the next, else from one column to the next
  };
  const Case cases[] = {{"default, step between columns", 75.0f, false},
                        {"default, step between rows", 75.0f, true},
                        {"wider, step between columns", 50.0f, false},
                        {"widest fused, step between rows", 0.0f, true}};
  constexpr int kFrames = 4;
  const std::uint64_t step = 101;  // first texel of the bright side
  for (const Case& c : cases) {
    State state = small_canvas_state();
    state.grain_options.type = 1;
    state.grain_options.resolution_factor.value = c.resolution;
    std::vector<float> pixels(kW * kH * 4);
    for (std::uint64_t y = 0; y < kH; ++y)
      for (std::uint64_t x = 0; x < kW; ++x) {
        const float v = (c.across_rows ? y : x) >= step ? 0.7f : 0.3f;
        float* p = &pixels[(y * kW + x) * 4];
        p[0] = p[1] = p[2] = v;
        p[3] = 1.0f;
      }
    const std::uint64_t length = c.across_rows ? kH : kW;
    // The mean of red over each line parallel to the step, over kFrames frames.
    auto profile = [&](bool in_place) {
      std::vector<double> sums(length, 0.0);
      for (int f = 0; f < kFrames; ++f) {
        auto source = test::make_texture(pixels, kW, kH);
        auto destination = in_place ? source : test::make_empty(kW, kH);
        ScanGrainKernel(gpu_queue(), state).process(source, destination);
        const auto out = test::read_pixels(destination);
        for (std::uint64_t y = 0; y < kH; ++y)
          for (std::uint64_t x = 0; x < kW; ++x) sums[c.across_rows ? y : x] += out[(y * kW + x) * 4];
      }
      const double n = static_cast<double>(kFrames * (c.across_rows ? kW : kH));
      for (double& s : sums) s /= n;
      return sums;
    };
    const auto fused = profile(false), passes = profile(true);
    // The softening reaches past the step: the last dark line is brighter than the dark side's
    // middle by a share of the step (a few hundredths at three taps).
    EXPECT_GT(fused[step - 1] - fused[step / 2], 0.01) << c.what;
    const std::uint64_t watched[] = {0, 1, 2, step - 4, step - 3, step - 2, step - 1, step, step + 1, step + 2,
                                     step + 3, length - 3, length - 2, length - 1};
    for (std::uint64_t i : watched) EXPECT_NEAR(fused[i], passes[i], 0.008) << c.what << " line " << i;
  }
}

// The softening keeps only the non-zero middle of the optical-resolution curve: the same
// image as the full curve, and no pass at all when only the centre tap is left.
TEST(GrainSoftening, TrimmedCurveBlursAsTheFullOneAndVanishesBelowOneTap) {
  struct Case {
    float radius;
    bool needed;
  };
  const Case cases[] = {{0.0f, false}, {-1.0f, false}, {std::nanf(""), false}, {0.4588f, false},
                        {0.66f, false}, {0.92f, true},  {2.5f, true},          {7.0f, true}};
  const std::uint64_t w = 61, h = 23;
  std::vector<float> pixels(w * h * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = (i % 4 == 3) ? 1.0f : 0.5f + 0.45f * static_cast<float>(std::sin(0.37 * i + 0.001 * i * i));
  const auto source = test::make_texture(pixels, w, h);
  for (const auto& c : cases) {
    EXPECT_EQ(grain_softening_needed(c.radius, 0), c.needed) << c.radius;
    const auto full = make_bspline_weights(c.radius);
    const auto trimmed = grain_softening_weights(c.radius);
    ASSERT_EQ((full.size() - trimmed.size()) % 2, 0u) << c.radius;
    const std::size_t cut = (full.size() - trimmed.size()) / 2;
    for (std::size_t i = 0; i < full.size(); ++i) {
      if (i < cut || i >= cut + trimmed.size())
        EXPECT_EQ(full[i], 0.0f) << c.radius << " tap " << i;
      else
        EXPECT_EQ(full[i], trimmed[i - cut]) << c.radius << " tap " << i;
    }
    if (!(c.radius > 0.0f)) continue;
    auto softened = test::make_empty(w, h);
    auto reference = test::make_empty(w, h);
    soften_for_grain(gpu_queue(), source, softened, c.radius, 0, false, "");
    OpticalResolution(gpu_queue(), source, reference, c.radius).process();
    const auto a = test::read_pixels(softened), b = test::read_pixels(reference);
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1e-6) << c.radius << " value " << i;
  }
  EXPECT_TRUE(grain_softening_needed(0.3f, 1));  // the fast blur of positive film always runs
}

// Where the optical resolution softens the frame, the resampler convolves the columns of the row
// pass's planes itself: the grained frame must be the one laid over the softened image, on widths
// that are no multiple of the strip, frames shorter than the column list (every tap clamped) and
// an alpha that varies. The other softenings, and frames of another size, keep the image path.
TEST(GrainSoftening, ResamplerOverTheRowPlanesGrainsAsOverTheSoftenedImage) {
  struct Case {
    const char* what;
    std::uint64_t w, h;
    float radius;
  };
  const Case cases[] = {{"three taps", 61, 23, 0.92f},
                        {"a wider list", 61, 23, 2.5f},
                        {"a frame shorter than the list", 37, 5, 7.0f},
                        {"whole strips", 32, 9, 2.5f}};
  const State state;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto source = test::make_texture(test::random_frame(c.w, c.h, 7, 0.0f, 1.0f), c.w, c.h);
    const GrainCanvasSampling sampling = whole_grain_canvas(c.w * 3 / 2, c.h * 3 / 2);
    const auto canvas = test::make_grain_canvas(test::random_frame(sampling.width, sampling.height, 11, 0.1f, 0.9f),
                                                sampling.width, sampling.height);

    auto softened = test::make_empty(c.w, c.h);
    soften_for_grain(gpu_queue(), source, softened, c.radius, 0, false, "");
    auto expected = test::make_empty(c.w, c.h);
    impl::FilmGrainKernelImpl(gpu_queue(), state, softened, expected, canvas, sampling, nullptr).process();

    auto grained = test::make_empty(c.w, c.h);
    auto rows = grain_frame_rows(gpu_queue(), source, grained, c.radius, 0, false, "");
    ASSERT_TRUE(rows.has_value());
    impl::FilmGrainKernelImpl(gpu_queue(), state, *rows, grained, canvas, sampling, nullptr).process();

    const auto a = test::read_pixels(expected), b = test::read_pixels(grained);
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(b[i], a[i], 1e-6) << "value " << i;
  }

  const auto source = test::make_flat(61, 23, 0.4f, 0.5f, 0.6f);
  const auto destination = test::make_empty(61, 23);
  EXPECT_FALSE(grain_frame_rows(gpu_queue(), source, destination, 0.4588f, 0, false, ""));  // only the centre tap
  EXPECT_FALSE(grain_frame_rows(gpu_queue(), source, destination, 2.5f, 1, false, ""));  // the fast blur
  EXPECT_FALSE(grain_frame_rows(gpu_queue(), source, test::make_empty(60, 23), 2.5f, 0, false, ""));
}

TEST(GrainTextures, IdleTexturesAndBuffersAreReleasedAfterAWhileAndOnANewSize) {
  auto& pool = grain_texture_pool();
  pool.clear();
  TextureDesc a;
  a.width = 64;
  a.height = 32;
  TextureDesc b = a;
  b.width = 48;

  // A texture given back is lent again for the same queue and size.
  auto first = pool.take(gpu_queue(), a, GrainTextureRole::canvas);
  TextureHolder* raw = first.get();
  pool.give_back(std::move(first), GrainTextureRole::canvas);
  EXPECT_EQ(pool.idle_count(), 1u);
  auto again = pool.take(gpu_queue(), a, GrainTextureRole::canvas);
  EXPECT_EQ(again.get(), raw);
  EXPECT_EQ(pool.idle_count(), 0u);
  pool.give_back(std::move(again), GrainTextureRole::canvas);

  // Another role keeps its own; a new size in a role retires that role's old one.
  { auto lent = pool.lend(gpu_queue(), a, GrainTextureRole::frame); }
  EXPECT_EQ(pool.idle_count(), 2u);
  auto resized = pool.take(gpu_queue(), b, GrainTextureRole::canvas);
  EXPECT_EQ(resized->get_width(), 48u);
  EXPECT_EQ(pool.idle_count(), 1u);
  EXPECT_EQ(pool.idle_bytes(), 64u * 32u * 4u * sizeof(float));
  pool.give_back(std::move(resized), GrainTextureRole::canvas);
  EXPECT_EQ(pool.idle_count(), 2u);

  // A lent buffer (the softening's planes) comes back when dropped and is lent again for its
  // length, beside the textures; a new length retires it.
  const MemoryHolder* planes = nullptr;
  {
    auto buffer = pool.lend_buffer(gpu_queue(), 4096);
    planes = buffer.get();
    EXPECT_EQ(buffer->get_length(), 4096u);
  }
  EXPECT_EQ(pool.idle_count(), 3u);
  {
    auto buffer = pool.lend_buffer(gpu_queue(), 4096);
    EXPECT_EQ(buffer.get(), planes);
    EXPECT_EQ(pool.idle_count(), 2u);
  }
  { auto longer = pool.lend_buffer(gpu_queue(), 8192); }
  EXPECT_EQ(pool.idle_count(), 3u);
  EXPECT_EQ(pool.idle_bytes(), 64u * 32u * 4u * sizeof(float) + 48u * 32u * 4u * sizeof(float) + 8192u);

  // The grain canvas's buffer is pooled in its own role: the planes taking a new length leave it
  // idle, and it is taken again for its queue and length.
  auto canvas = pool.take_buffer(gpu_queue(), 2048, GrainTextureRole::canvas);
  const MemoryHolder* canvas_raw = canvas.get();
  pool.give_back(gpu_queue(), std::move(canvas), GrainTextureRole::canvas);
  EXPECT_EQ(pool.idle_count(), 4u);
  { auto shorter = pool.lend_buffer(gpu_queue(), 4096); }
  EXPECT_EQ(pool.idle_count(), 4u);
  EXPECT_EQ(pool.idle_bytes(), 64u * 32u * 4u * sizeof(float) + 48u * 32u * 4u * sizeof(float) + 4096u + 2048u);
  canvas = pool.take_buffer(gpu_queue(), 2048, GrainTextureRole::canvas);
  EXPECT_EQ(canvas.get(), canvas_raw);
  pool.give_back(gpu_queue(), std::move(canvas), GrainTextureRole::canvas);

  // Idle textures and buffers go after the idle time, without any further use of the pool.
  pool.set_idle_time(std::chrono::milliseconds(50));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (pool.idle_count() != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(pool.idle_count(), 0u);
  pool.set_idle_time(GrainTexturePool::kDefaultIdleTime);
}

}  // namespace
}  // namespace tessaran
