// Input colour stages on frames of 1080 and 2160 lines: the stream transform through a built-in
// cube table (the heaviest colour-space case), the clipping display, the source boost and the
// chromatic-aberration reduction. Compare the stream transform with the pass kernel: both read
// and write every texel once, so the table read is what the difference costs.
#include <benchmark/benchmark.h>

#include <vector>

#include "framework/CAReduction.h"
#include "framework/ClippingColors.h"
#include "framework/SourceBoost.h"
#include "framework/StreamInput.h"
#include "framework/StreamTransform.h"
#include "bench/BenchQueue.h"
#include "gpu/DeviceCache.h"
#include "gpu/PassKernel.h"

namespace {

using namespace tessaran;

using bench::pool_queue;

std::shared_ptr<TextureHolder> frame(std::uint64_t height) {
  TextureDesc desc;
  desc.height = height;
  desc.width = height * 16 / 9;
  std::vector<float> pixels(desc.width * desc.height * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<float>(i % 997) / 997.0f;
  return TextureHolder::Make(pool_queue(), desc, pixels.data());
}

// A frame without edges or highlights: smooth ramps in the darker half of the range.
std::shared_ptr<TextureHolder> smooth_frame(std::uint64_t height) {
  TextureDesc desc;
  desc.height = height;
  desc.width = height * 16 / 9;
  std::vector<float> pixels(desc.width * desc.height * 4);
  for (std::uint64_t y = 0; y < desc.height; ++y)
    for (std::uint64_t x = 0; x < desc.width; ++x) {
      float* t = &pixels[4 * (y * desc.width + x)];
      t[0] = 0.4f * static_cast<float>(x) / static_cast<float>(desc.width);
      t[1] = 0.2f;
      t[2] = 0.4f * static_cast<float>(y) / static_cast<float>(desc.height);
      t[3] = 1.0f;
    }
  return TextureHolder::Make(pool_queue(), desc, pixels.data());
}

template <typename Make>
void run(benchmark::State& state, Make make, bool smooth = false) {
  const auto height = static_cast<std::uint64_t>(state.range(0));
  auto source = smooth ? smooth_frame(height) : frame(height);
  auto destination = frame(height);
  auto kernel = make(source, destination);
  kernel->process();  // first use builds the kernel and uploads tables
  for (auto _ : state) kernel->process();
  state.SetItemsProcessed(state.iterations() * source->get_width() * source->get_height());
}

void BM_PassKernel(benchmark::State& state) {
  run(state, [](auto source, auto destination) {
    return std::make_shared<PassKernel>(pool_queue(), source, destination, true);
  });
}

void BM_StreamTransformAcesCct(benchmark::State& state) {
  const auto space = processor::video::StreamInputPlugin(3, false, false).get(0);
  run(state, [&](auto source, auto destination) {
    return std::make_shared<StreamTransform>(pool_queue(), source, destination, space, 1, 1.0f, true);
  });
}

void BM_ClippingColors(benchmark::State& state) {
  run(state, [](auto source, auto destination) {
    return std::make_shared<ClippingColorsKernel>(pool_queue(), ClippingColorsKernel::Options{0.02f, 0.98f},
                                                  source, destination, true);
  });
}

void BM_SourceBoost(benchmark::State& state) {
  State settings = default_state();
  settings.input.developer.enabled = true;
  settings.input.developer.contrast.value = 40.0f;
  settings.input.developer.color_boost.value = 30.0f;
  run(state, [&](auto source, auto destination) {
    return std::make_shared<SourceBoost>(pool_queue(), settings, source, destination, true);
  });
}

// Argument 1: the busy frame (edges and highlights everywhere, the chroma average made in most
// tiles); 0: a smooth, dark frame (no fringe, the average skipped).
void BM_CAReduction(benchmark::State& state) {
  State settings = default_state();
  settings.input.ca_reduction.enabled = true;
  run(
      state,
      [&](auto source, auto destination) {
        return std::make_shared<CAReductionKernel>(pool_queue(), settings, source, destination, true);
      },
      state.range(1) == 0);
}

}  // namespace

BENCHMARK(BM_PassKernel)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamTransformAcesCct)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClippingColors)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SourceBoost)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CAReduction)
    ->ArgNames({"height", "busy"})
    ->Args({1080, 1})
    ->Args({2160, 1})
    ->Args({1080, 0})
    ->Args({2160, 0})
    ->Unit(benchmark::kMillisecond);
