// The light stages of the base chain at frame sizes: halation, bloom, both through their
// mixer, and the vignette, in milliseconds per run (the GPU waited for), default settings with
// the section switched on. The glow stages work at 1080 lines whatever the frame size, so a
// 2160-line frame costs them little more than the full-size passes at either end.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "framework/FilmBloom.h"
#include "framework/FilmHalation.h"
#include "framework/FilmHalationBloomMixer.h"
#include "framework/Vignette.h"
#include "bench/BenchQueue.h"
#include "gpu/DeviceCache.h"

namespace {

using namespace tessaran;

using bench::pool_queue;

// Soft gradients with a grid of small highlights above 1, so every mask and threshold has
// work on both sides.
std::shared_ptr<TextureHolder> frame(std::uint64_t w, std::uint64_t h) {
  std::vector<float> data(w * h * 4);
  for (std::uint64_t y = 0; y < h; ++y)
    for (std::uint64_t x = 0; x < w; ++x) {
      float* p = &data[(y * w + x) * 4];
      const float u = static_cast<float>(x) / static_cast<float>(w), v = static_cast<float>(y) / static_cast<float>(h);
      const bool light = (x % 97) < 4 && (y % 89) < 4;
      p[0] = light ? 3.0f : 0.2f + 0.6f * u;
      p[1] = light ? 2.5f : 0.2f + 0.5f * v;
      p[2] = light ? 2.0f : 0.3f + 0.3f * u * v;
      p[3] = 1.0f;
    }
  TextureDesc desc;
  desc.width = w;
  desc.height = h;
  return TextureHolder::Make(pool_queue(), desc, data.data());
}

std::shared_ptr<TextureHolder> empty(std::uint64_t w, std::uint64_t h) {
  TextureDesc desc;
  desc.width = w;
  desc.height = h;
  return TextureHolder::Make(pool_queue(), desc);
}

// CPU time of the whole process (the device's worker threads included), in milliseconds.
double process_cpu_ms() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

template <class Stage>
void run_stage(benchmark::State& bench, const State& state) {
  const auto w = static_cast<std::uint64_t>(bench.range(0)), h = static_cast<std::uint64_t>(bench.range(1));
  auto source = frame(w, h);
  auto destination = empty(w, h);
  Stage stage(pool_queue(), state);
  // The first run builds the kernels and maps the textures' memory.
  stage.process(source, destination);
  clFinish(pool_queue());
  const double cpu_start = process_cpu_ms();
  for (auto _ : bench) {
    stage.process(source, destination);
    clFinish(pool_queue());
  }
  // On a machine shared with other work the wall time measures the contention as well; the
  // device's CPU time per core is what the run would take with every core to itself.
  const double cores = std::max(1u, std::thread::hardware_concurrency());
  bench.counters["cpu_per_core_ms"] =
      benchmark::Counter((process_cpu_ms() - cpu_start) / cores / static_cast<double>(bench.iterations()));
}

void BM_Halation(benchmark::State& bench) {
  State state;
  state.halation_options.enabled = true;
  run_stage<HalationKernel>(bench, state);
}
BENCHMARK(BM_Halation)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

void BM_Bloom(benchmark::State& bench) {
  State state;
  state.bloom_options.enabled = true;
  run_stage<FilmBloomKernel>(bench, state);
}
BENCHMARK(BM_Bloom)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

// The bloom's emitter alone, at the working size the stage gives it at either frame size (the
// reduced frame in, the half-float lights out), default settings.
void BM_BloomEmitter(benchmark::State& bench) {
  const State state;
  const auto w = static_cast<std::uint64_t>(bench.range(0)), h = static_cast<std::uint64_t>(bench.range(1));
  auto source = frame(w, h);
  TextureDesc desc;
  desc.width = w;
  desc.height = h;
  desc.pixel_format = TextureDesc::rgba16float;
  auto lights = TextureHolder::Make(pool_queue(), desc);
  FilmBloomEmitterKernel emitter(pool_queue(), bloom_emitter_options(state.bloom_options), source, lights);
  emitter.process();
  clFinish(pool_queue());
  const double cpu_start = process_cpu_ms();
  for (auto _ : bench) {
    emitter.process();
    clFinish(pool_queue());
  }
  const double cores = std::max(1u, std::thread::hardware_concurrency());
  bench.counters["cpu_per_core_ms"] =
      benchmark::Counter((process_cpu_ms() - cpu_start) / cores / static_cast<double>(bench.iterations()));
}
BENCHMARK(BM_BloomEmitter)->Args({1920, 1080})->Unit(benchmark::kMillisecond);

void BM_HalationBloomMixer(benchmark::State& bench) {
  State state;
  state.halation_options.enabled = true;
  state.bloom_options.enabled = true;
  run_stage<HalationBloomMixer>(bench, state);
}
BENCHMARK(BM_HalationBloomMixer)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

void BM_Vignette(benchmark::State& bench) {
  State state;
  state.vignette_options.enabled = true;
  run_stage<VignetteKernel>(bench, state);
}
BENCHMARK(BM_Vignette)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

}  // namespace
