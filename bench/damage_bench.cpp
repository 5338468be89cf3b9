// The film-damage stage on full frames with the default counts (dust 4, hairs 4, scratches 2,
// jittered per frame), made anew per frame as the chain makes it: with every patch texture
// already cached (warm) and with the texture cache emptied before each frame (cold: the chosen
// patches are decoded and uploaded within the frame). And the one costly step of the patch
// repository: decoding all 1600 embedded patches to file them by size.
#include <CL/cl.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "framework/FilmDamage.h"
#include "framework/assets/DamageKinds.h"
#include "framework/assets/PatchCache.h"
#include "framework/assets/PatchRepository.h"
#include "gpu/DeviceCache.h"
#include "gpu/opencl/BinaryCache.h"

namespace {

using namespace tessaran;

cl_command_queue queue() {
  static cl_command_queue q = [] {
    opencl::set_program_cache_folder(TESSARAN_BENCH_BINARY_DIR "/bench-opencl-cache");
    auto& pool = gpu_device_cache_instance();
    auto devices = pool.get_device_list(kDeviceKindGpu);
    if (devices.empty()) throw std::runtime_error("no OpenCL device");
    return pool.get_command_queue(device_id_of(devices.front()));
  }();
  return q;
}

struct Frame {
  std::shared_ptr<TextureHolder> source, destination;
  State state;
};

Frame make_frame(std::uint64_t w, std::uint64_t h) {
  Frame f;
  TextureDesc desc;
  desc.width = w;
  desc.height = h;
  std::vector<float> pixels(w * h * 4);
  for (std::uint64_t y = 0; y < h; ++y)
    for (std::uint64_t x = 0; x < w; ++x) {
      float* p = &pixels[(y * w + x) * 4];
      p[0] = static_cast<float>(x) / static_cast<float>(w);
      p[1] = static_cast<float>(y) / static_cast<float>(h);
      p[2] = 0.5f + 0.4f * std::sin(static_cast<float>(x + y) * 0.01f);
      p[3] = 1.0f;
    }
  f.source = TextureHolder::Make(queue(), desc, pixels.data());
  f.destination = TextureHolder::Make(queue(), desc);
  f.state.film_damage.enabled = true;
  return f;
}

// Every patch of every kind in the texture cache for this queue.
void warm_every_patch() {
  const patch_repo& repository = patch_repo_instance();
  for (std::uint64_t key : repository.list()) {
    const auto bundle = repository.get(key);
    for (std::uint64_t area : bundle->keys())
      for (std::uint64_t i = 0; i < bundle->count(area); ++i)
        patch_cache_instance().get(queue(), bundle->image_at(area, i), i);
  }
}

void run_stage(const Frame& f) {
  FilmDamageKernel stage(queue(), f.state);
  stage.process(f.source, f.destination);
  clFinish(queue());
}

void BM_FilmDamageWarm(benchmark::State& bench) {
  const Frame f = make_frame(static_cast<std::uint64_t>(bench.range(0)), static_cast<std::uint64_t>(bench.range(1)));
  warm_every_patch();
  run_stage(f);  // builds the kernels on first use
  for (auto _ : bench) run_stage(f);
}

void BM_FilmDamageCold(benchmark::State& bench) {
  const Frame f = make_frame(static_cast<std::uint64_t>(bench.range(0)), static_cast<std::uint64_t>(bench.range(1)));
  run_stage(f);
  for (auto _ : bench) {
    bench.PauseTiming();
    patch_cache_instance().clear();
    bench.ResumeTiming();
    run_stage(f);
  }
}

// A fresh bundle per kind over the embedded tables, filed at once: 1600 decodes.
void BM_DecodeAllPatches(benchmark::State& bench) {
  for (const DamageKind& kind : damage_kinds()) (void)kind.textures();  // the tables themselves are not timed
  for (auto _ : bench) {
    for (const DamageKind& kind : damage_kinds()) {
      const PatchBundle bundle(kind.state,
                               std::shared_ptr<const DamageTextureTable>(&kind.textures(), [](const auto*) {}),
                               kind.availability);
      bundle.prepare();
      benchmark::DoNotOptimize(bundle.max_count());
    }
  }
  bench.counters["images"] = 1600;
}

BENCHMARK(BM_FilmDamageWarm)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilmDamageCold)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeAllPatches)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
