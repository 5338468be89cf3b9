// The false-colour display as the post chain runs it: a new stage per frame (the chain is made
// per render), in place on the frame, with and without the legend, in milliseconds per frame
// (the GPU waited for). The legend images are decoded once, before the timed runs.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "framework/EngineSettings.h"
#include "framework/FalseColors.h"
#include "bench/BenchQueue.h"
#include "gpu/DeviceCache.h"

namespace {

using namespace tessaran;

using bench::pool_queue;

std::shared_ptr<TextureHolder> frame(std::uint64_t w, std::uint64_t h) {
  TextureDesc desc;
  desc.width = w;
  desc.height = h;
  std::vector<float> data(w * h * 4);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<float>(i % 1031) / 1031.0f;
  return TextureHolder::Make(pool_queue(), desc, data.data());
}

void BM_FalseColorsFrame(benchmark::State& state) {
  processor::set_false_color_type(1000);
  auto texture = frame(state.range(0), state.range(1));
  const FalseColorsKernel::Options options{state.range(2) != 0};
  FalseColorsKernel(pool_queue(), options, texture, texture, true).process();
  for (auto _ : state) {
    FalseColorsKernel stage(pool_queue(), options, nullptr, nullptr, true);
    stage.process(texture, texture);
  }
}
BENCHMARK(BM_FalseColorsFrame)
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Args({3840, 2160, 0})
    ->Args({3840, 2160, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
