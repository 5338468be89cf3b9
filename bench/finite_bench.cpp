// The finite copy of the host frame that every film-chain run starts with
// (framework/FiniteSource.h), in milliseconds per run (the GPU waited for), on float and
// half-float frames with a sprinkle of NaN and infinities.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "framework/FiniteSource.h"
#include "bench/BenchQueue.h"
#include "gpu/DeviceCache.h"

namespace {

using namespace tessaran;

using bench::pool_queue;

TextureDesc frame_desc(std::uint64_t w, std::uint64_t h, bool half) {
  TextureDesc desc;
  desc.width = w;
  desc.height = h;
  desc.pixel_format = half ? TextureDesc::rgba16float : TextureDesc::rgba32float;
  return desc;
}

std::shared_ptr<TextureHolder> frame(std::uint64_t w, std::uint64_t h, bool half) {
  std::vector<float> data(w * h * 4);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<float>(i % 1021) / 1021.0f;
  for (std::size_t i = 0; i < data.size(); i += 4099) data[i] = std::numeric_limits<float>::quiet_NaN();
  for (std::size_t i = 7; i < data.size(); i += 5003) data[i] = std::numeric_limits<float>::infinity();
  auto texture = TextureHolder::Make(pool_queue(), frame_desc(w, h, false), data.data());
  if (!half) return texture;
  auto converted = TextureHolder::Make(pool_queue(), frame_desc(w, h, true));
  FiniteSource(pool_queue(), texture, converted, true).process();
  return converted;
}

double process_cpu_ms() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

void BM_FiniteSource(benchmark::State& bench) {
  const auto w = static_cast<std::uint64_t>(bench.range(0)), h = static_cast<std::uint64_t>(bench.range(1));
  const bool half = bench.range(2) != 0;
  auto source = frame(w, h, half);
  auto destination = TextureHolder::Make(pool_queue(), frame_desc(w, h, half));
  FiniteSource stage(pool_queue());
  // The first run builds the kernel and maps the textures' memory.
  stage.process(source, destination);
  clFinish(pool_queue());
  const double cpu_start = process_cpu_ms();
  for (auto _ : bench) {
    stage.process(source, destination);
    clFinish(pool_queue());
  }
  // On a shared machine the wall time measures the contention as well; the device's CPU time
  // per core is what the run would take with every core to itself.
  const double cores = std::max(1u, std::thread::hardware_concurrency());
  bench.counters["cpu_per_core_ms"] =
      benchmark::Counter((process_cpu_ms() - cpu_start) / cores / static_cast<double>(bench.iterations()));
}
BENCHMARK(BM_FiniteSource)
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Args({3840, 2160, 0})
    ->Args({3840, 2160, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
