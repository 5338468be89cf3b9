// The overscan stage on a whole frame, in milliseconds per run (the GPU waited for): with the
// gate textures already in the cache (every frame after the first of a shot) and with an empty
// cache (the first frame, or every frame after a settings change), which decodes, fits and
// splits a 4096 x 2254 gate frame and two perforation strips.
#include <benchmark/benchmark.h>

#include <memory>
#include <ctime>
#include <vector>

#include "framework/Overscan.h"
#include "framework/Vignette.h"
#include "framework/gates/GateCache.h"
#include "bench/BenchQueue.h"
#include "gpu/DeviceCache.h"

namespace {

using namespace tessaran;

using bench::pool_queue;

std::shared_ptr<TextureHolder> frame(std::uint64_t w, std::uint64_t h, TextureDesc::PixelFormat format) {
  TextureDesc desc;
  desc.width = w;
  desc.height = h;
  desc.pixel_format = format;
  return TextureHolder::Make(pool_queue(), desc, nullptr);
}

double process_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

State overscan_state(bool vignette) {
  State state;
  state.overscan.enabled = true;
  state.vignette_options.available = vignette;
  state.vignette_options.enabled = vignette;
  return state;
}

// Arguments: width, height, 1 for a half-float frame (the default precision), 1 for a cold
// cache, 1 for the vignette on (the overscan then draws it on the placed picture, as in a
// chain with every section on).
void BM_Overscan(benchmark::State& state) {
  const auto format = state.range(2) ? TextureDesc::rgba16float : TextureDesc::rgba32float;
  auto source = frame(state.range(0), state.range(1), format);
  auto destination = frame(state.range(0), state.range(1), format);
  const bool cold = state.range(3) != 0;
  OverscanKernel stage(pool_queue(), overscan_state(state.range(4) != 0));
  stage.set_vignette([](const State& s, const std::shared_ptr<TextureHolder>& from,
                        const std::shared_ptr<TextureHolder>& to) {
    VignetteKernel(pool_queue(), s, from, to).process();
  });
  // Builds the program and fills the cache: the strips change with every frame, so a warm
  // cache holds all ten of them.
  for (int i = 0; i < 40; ++i) stage.process(source, destination);
  clFinish(pool_queue());
  const double cpu_start = process_cpu_ms();
  for (auto _ : state) {
    if (cold) gates_cache_instance()->clear();
    stage.process(source, destination);
    clFinish(pool_queue());
  }
  // CPU time of the whole process (the device's worker threads included) per frame: on a
  // shared machine a steadier measure of the work than the wall time.
  state.counters["process_cpu_ms"] = (process_cpu_ms() - cpu_start) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Overscan)
    ->ArgNames({"w", "h", "half", "cold", "vignette"})
    ->Args({1920, 1080, 1, 0, 0})
    ->Args({1920, 1080, 0, 0, 0})
    ->Args({3840, 2160, 1, 0, 0})
    ->Args({1920, 1080, 1, 1, 0})
    ->Args({3840, 2160, 1, 1, 0})
    ->Args({1920, 1080, 1, 0, 1})
    ->Args({3840, 2160, 1, 0, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
