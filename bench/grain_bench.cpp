// The film-grain stage on full frames with the default settings (5200 x 3100 canvas): the whole
// stage, and its steps alone (softening blur, grain generator, grain resampler over an image and
// over the softening's row planes; at 1080p the resampler generates its boxes itself, and the
// generator alone shows what a stored canvas would cost).
// Reported per frame in milliseconds (wall time, and the CPU time of the whole process: the
// device's worker threads included, a steadier figure than wall time on a busy machine), with
// grain texels made per second.
#include <CL/cl.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "framework/FilmGrain.h"
#include "framework/GrainBlur.h"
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
  std::shared_ptr<MemoryHolder> grain;
  State state;
  float k = 1.0f;
  TextureDesc canvas;  // the grain canvas
  GrainCanvasSampling sampling;  // how the stage makes its grain of the canvas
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
  f.k = grain_canvas_factor(f.state.grain_options, w, h);
  f.canvas = film_grain_texture_desc(desc, f.k, {16384, 16384, 1});
  f.sampling = grain_canvas_sampling(f.canvas, w, h, f.state.grain_options.scale.mapped());
  f.grain = MemoryHolder::Make(queue(), nullptr, grain_canvas_length(f.sampling), 8);
  return f;
}

void finish() { clFinish(queue()); }

// Grain texels made per second: the region's for the canvas, nine a pixel for generated boxes.
void report(benchmark::State& bench, const Frame& f, bool boxes) {
  const double texels = boxes ? 9.0 * static_cast<double>(f.destination->get_width() * f.destination->get_height())
                              : static_cast<double>(f.sampling.region_width * f.sampling.region_height);
  bench.counters["grain_texels/s"] = benchmark::Counter(texels, benchmark::Counter::kIsIterationInvariantRate);
  bench.counters["grain_w"] = static_cast<double>(f.canvas.width);
  bench.counters["grain_h"] = static_cast<double>(f.canvas.height);
  bench.counters["boxes"] = boxes ? 1.0 : 0.0;
}

// The resampler as the stage runs it: over the canvas buffer, or generating the boxes.
impl::FilmGrainKernelImpl make_resampler(const Frame& f) {
  if (f.sampling.boxes)
    return impl::FilmGrainKernelImpl(queue(), f.state, f.source, f.destination,
                                     GrainBoxNoise{make_grain_generator_options(f.state.grain_options), 0.3f, f.source},
                                     f.sampling, nullptr);
  return impl::FilmGrainKernelImpl(queue(), f.state, f.source, f.destination, f.grain, f.sampling, nullptr);
}

void BM_FilmGrainStage(benchmark::State& bench) {
  Frame f = make_frame(static_cast<std::uint64_t>(bench.range(0)), static_cast<std::uint64_t>(bench.range(1)));
  FilmGrainKernel stage(queue(), f.state);
  stage.process(f.source, f.destination);  // warm-up: builds the kernels on first use
  finish();
  for (auto _ : bench) {
    stage.process(f.source, f.destination);
    finish();
  }
  report(bench, f, f.sampling.boxes);
}

void BM_GrainBlur(benchmark::State& bench) {
  Frame f = make_frame(static_cast<std::uint64_t>(bench.range(0)), static_cast<std::uint64_t>(bench.range(1)));
  const float radius = film_grain_blur_radius(f.state.grain_options, f.k);
  soften_for_grain(queue(), f.source, f.destination, radius, 0, false, "");
  finish();
  for (auto _ : bench) {
    soften_for_grain(queue(), f.source, f.destination, radius, 0, false, "");
    finish();
  }
  bench.counters["radius"] = radius;
}

void BM_GrainGenerator(benchmark::State& bench) {
  Frame f = make_frame(static_cast<std::uint64_t>(bench.range(0)), static_cast<std::uint64_t>(bench.range(1)));
  FilmGrainGenerator generator(queue(), make_grain_generator_options(f.state.grain_options), f.source, f.grain,
                               f.sampling);
  generator.process();
  finish();
  for (auto _ : bench) {
    generator.process();
    finish();
  }
  report(bench, f, false);
}

void BM_GrainResampler(benchmark::State& bench) {
  Frame f = make_frame(static_cast<std::uint64_t>(bench.range(0)), static_cast<std::uint64_t>(bench.range(1)));
  impl::FilmGrainKernelImpl resampler = make_resampler(f);
  resampler.process();
  finish();
  for (auto _ : bench) {
    resampler.process();
    finish();
  }
  report(bench, f, f.sampling.boxes);
}

// The resampler over the softening's row planes (the stage's path where the optical resolution
// softens the frame: 2160p at the defaults), the row pass run once before.
void BM_GrainResamplerRows(benchmark::State& bench) {
  Frame f = make_frame(static_cast<std::uint64_t>(bench.range(0)), static_cast<std::uint64_t>(bench.range(1)));
  const float radius = film_grain_blur_radius(f.state.grain_options, f.k);
  auto rows = grain_frame_rows(queue(), f.source, f.destination, radius, 0, false, "");
  if (!rows) {
    bench.SkipWithError("no softening at this size");
    return;
  }
  impl::FilmGrainKernelImpl resampler(queue(), f.state, *rows, f.destination, f.grain, f.sampling, nullptr);
  resampler.process();
  finish();
  for (auto _ : bench) {
    resampler.process();
    finish();
  }
  bench.counters["radius"] = radius;
}

}  // namespace

BENCHMARK(BM_FilmGrainStage)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_GrainBlur)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_GrainGenerator)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_GrainResampler)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_GrainResamplerRows)->Args({3840, 2160})->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

namespace {
// A grain texture made afresh for every frame, then filled: what reusing textures saves.
void BM_GrainTextureMake(benchmark::State& bench) {
  Frame f = make_frame(1920, 1080);
  const std::size_t length = f.grain->get_length();
  for (auto _ : bench) {
    auto t = MemoryHolder::Make(queue(), nullptr, length, 8);
    FilmGrainGenerator generator(queue(), make_grain_generator_options(f.state.grain_options), f.source, t,
                                 f.sampling);
    generator.process();
    finish();
  }
}
}  // namespace
BENCHMARK(BM_GrainTextureMake)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();


#include "framework/ScanGrain.h"

namespace {
// The noise grain (type 1) for comparison: one pass at frame resolution after its blur.
void BM_ScanGrainStage(benchmark::State& bench) {
  Frame f = make_frame(static_cast<std::uint64_t>(bench.range(0)), static_cast<std::uint64_t>(bench.range(1)));
  f.state.grain_options.type = 1;
  ScanGrainKernel stage(queue(), f.state);
  stage.process(f.source, f.destination);
  finish();
  for (auto _ : bench) {
    stage.process(f.source, f.destination);
    finish();
  }
}
}  // namespace
BENCHMARK(BM_ScanGrainStage)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
