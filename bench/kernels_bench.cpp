// Generic image kernels at frame sizes: resampling from the grain canvas, the fast blur and the
// Gaussian blur, the blend kernel and the transformation (the overscan's placement of the
// picture), in milliseconds per run (the GPU waited for).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "gpu/BlendKernel.h"
#include "bench/BenchQueue.h"
#include "gpu/DeviceCache.h"
#include "gpu/FastBlur.h"
#include "gpu/Morphology.h"
#include "gpu/PassKernel.h"
#include "gpu/ResampleKernel.h"
#include "gpu/TransformKernel.h"
#include "gpu/UnaryKernel.h"

namespace {

using namespace tessaran;

using bench::pool_queue;

std::shared_ptr<TextureHolder> texture(std::uint64_t w, std::uint64_t h, TextureDesc::PixelFormat format) {
  TextureDesc desc;
  desc.width = w;
  desc.height = h;
  desc.pixel_format = format;
  std::vector<float> data(w * h * 4, 0.5f);
  if (format == TextureDesc::rgba16float) return TextureHolder::Make(pool_queue(), desc, nullptr);
  return TextureHolder::Make(pool_queue(), desc, data.data());
}

void finish() { clFinish(pool_queue()); }

void BM_ResampleCanvasToFrame(benchmark::State& state) {
  auto canvas = texture(5511, 3100, TextureDesc::rgba16float);
  auto frame = texture(state.range(0), state.range(1), TextureDesc::rgba32float);
  ResampleKernel kernel(pool_queue(), canvas, frame, static_cast<int>(state.range(2)));
  kernel.process();
  finish();
  for (auto _ : state) {
    kernel.process();
    finish();
  }
}
BENCHMARK(BM_ResampleCanvasToFrame)
    ->Args({1920, 1080, TSRN_Bilinear})
    ->Args({1920, 1080, TSRN_Bicubic})
    ->Args({3840, 2160, TSRN_Bicubic})
    ->Unit(benchmark::kMillisecond);

// The overscan's placement under a vignette: the picture zoomed and shifted into a new texture.
// Arguments: width, height, 1 for a half-float frame.
void BM_Transform(benchmark::State& state) {
  const auto format = state.range(2) ? TextureDesc::rgba16float : TextureDesc::rgba32float;
  auto source = texture(state.range(0), state.range(1), format);
  auto destination = texture(state.range(0), state.range(1), format);
  TransformKernel kernel(pool_queue(), {-0.012f, 0.004f, 0.0f, 1.07f, 1.07f}, source, destination);
  kernel.process();
  finish();
  for (auto _ : state) {
    kernel.process();
    finish();
  }
}
BENCHMARK(BM_Transform)
    ->ArgNames({"w", "h", "half"})
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, 0})
    ->Args({3840, 2160, 1})
    ->Unit(benchmark::kMillisecond);

void BM_FastBlur(benchmark::State& state) {
  auto source = texture(state.range(0), state.range(1), TextureDesc::rgba32float);
  auto destination = texture(state.range(0), state.range(1), TextureDesc::rgba32float);
  FastBlur blur(pool_queue(), source, destination, static_cast<float>(state.range(2)));
  blur.process();
  finish();
  for (auto _ : state) {
    blur.process();
    finish();
  }
}
BENCHMARK(BM_FastBlur)->Args({1920, 1080, 4})->Args({1920, 1080, 20})->Args({1920, 1080, 80})->Args({3840, 2160, 20})
    ->Unit(benchmark::kMillisecond);

void BM_GaussianBlur(benchmark::State& state) {
  auto source = texture(1920, 1080, TextureDesc::rgba32float);
  auto destination = texture(1920, 1080, TextureDesc::rgba32float);
  GaussianBlur blur(pool_queue(), source, destination, static_cast<float>(state.range(0)));
  blur.process();
  finish();
  for (auto _ : state) {
    blur.process();
    finish();
  }
}
BENCHMARK(BM_GaussianBlur)->Arg(3)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_Blend(benchmark::State& state) {
  auto source = texture(1920, 1080, TextureDesc::rgba32float);
  auto overlay = texture(1920, 1080, TextureDesc::rgba32float);
  auto destination = texture(1920, 1080, TextureDesc::rgba32float);
  BlendKernel blend(pool_queue(), source, destination, overlay, nullptr, 0.5f, TSRN_Overlay);
  blend.process();
  finish();
  for (auto _ : state) {
    blend.process();
    finish();
  }
}
BENCHMARK(BM_Blend)->Unit(benchmark::kMillisecond);

// The chroma average as the chromatic-aberration reduction runs it: in place on its half-float
// working copy (720 lines), window size 3 (the default details) and 4 (the largest).
void BM_SaturationAverage(benchmark::State& state) {
  const auto w = static_cast<std::uint64_t>(state.range(0));
  const auto h = static_cast<std::uint64_t>(state.range(1));
  TextureDesc desc;
  desc.width = w;
  desc.height = h;
  desc.pixel_format = TextureDesc::rgba32float;
  std::vector<float> data(w * h * 4);
  for (std::uint64_t i = 0; i < w * h; ++i) {
    // Colours that vary along both axes, so that every conversion branch is taken.
    data[i * 4 + 0] = static_cast<float>((i * 7) % 257) / 256.0f;
    data[i * 4 + 1] = static_cast<float>((i / w * 5) % 131) / 130.0f;
    data[i * 4 + 2] = static_cast<float>((i * 3 + i / w) % 67) / 66.0f;
    data[i * 4 + 3] = 1.0f;
  }
  auto colours = TextureHolder::Make(pool_queue(), desc, data.data());
  auto working = texture(w, h, TextureDesc::rgba16float);
  PassKernel(pool_queue(), colours, working).process();
  // Argument 3 set: the per-texel form through the generic window passes, for comparison.
  std::unique_ptr<MorphKernel> kernel;
  if (state.range(3) != 0) {
    kernel = std::make_unique<MorphKernel>(pool_queue(), "kernel_saturation_average", working, working,
                                           static_cast<int>(state.range(2)), 1);
  } else {
    kernel = std::make_unique<SaturationAverage>(pool_queue(), working, working, static_cast<int>(state.range(2)), 1);
  }
  MorphKernel& average = *kernel;
  average.process();
  finish();
  for (auto _ : state) {
    average.process();
    finish();
  }
}
BENCHMARK(BM_SaturationAverage)
    ->Args({1280, 720, 3, 0})
    ->Args({1280, 720, 4, 0})
    ->Args({1920, 1080, 3, 0})
    ->Args({1280, 720, 3, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

namespace {
void BM_PassBaseline(benchmark::State& state) {
  auto source = texture(1920, 1080, TextureDesc::rgba32float);
  auto destination = texture(1920, 1080, TextureDesc::rgba32float);
  PassKernel pass(pool_queue(), source, destination);
  pass.process();
  finish();
  for (auto _ : state) {
    pass.process();
    finish();
  }
}
BENCHMARK(BM_PassBaseline)->Unit(benchmark::kMillisecond);
}  // namespace

